// What the Player shares with the audio side: the playback options, the
// running transport, the commands for the render callback and the Player's
// ends of one engine's channels.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "channel/channel.h"
#include "playback/command_ring.h"
#include "playback/sequence/sequence.h"

namespace playback {

using sequence::BarMark;
using sequence::NoteEvent;
using sequence::Sequence;

// Tempo and switches, written by the UI thread and read by the render
// callback once per buffer. Switches are bytes so the transport bar's buttons
// can flip them with an exclusive-or.
struct PlaybackOptions {
  std::atomic<std::uint16_t> tempo{100};  // quarter notes per minute, 20..320 from the UI
  std::atomic<std::uint8_t> metronome{0};
  std::atomic<std::uint8_t> repeat{0};
  std::atomic<std::uint8_t> varovi{1};       // chord tones sound
  std::atomic<std::uint8_t> staff_notes{1};  // staff notes sound
};

// One running playback. The UI thread stores only the stop value; the render
// callback advances the playhead with a compare-and-swap that never replaces
// it, and stores it itself when the sequence ends without repeat. Once the
// stop value is in, the transport is finished for good.
struct Transport {
  static constexpr std::uint32_t kStop = std::numeric_limits<std::uint32_t>::max();

  explicit Transport(Sequence s) : sequence(std::move(s)) {}

  const Sequence sequence;
  std::atomic<std::uint32_t> playhead{0};
  std::atomic<std::uint8_t> paused{0};  // flipped by the Player only, with an exclusive-or

  std::uint32_t tick() const { return playhead.load(std::memory_order_acquire); }
  bool stopped() const { return tick() == kStop; }
  bool is_paused() const { return paused.load(std::memory_order_acquire) != 0; }
  void stop() { playhead.store(kStop, std::memory_order_release); }
  void toggle_pause() { paused.fetch_xor(1, std::memory_order_acq_rel); }
};

// A message to the render callback; fixed in size, so sending or receiving
// one allocates nothing.
struct AudioCommand {
  static constexpr std::size_t kMaxPreview = 32;

  struct Play {
    std::shared_ptr<Transport> transport;  // render it from its start
  };
  struct Preview {
    std::uint64_t count = 0;  // the first `count` pitches sound; the rest are 0
    std::array<std::uint8_t, kMaxPreview> pitches{};
  };

  std::variant<Play, Preview> value;
};

inline constexpr std::size_t kCommandSlots = 32;
using CommandSender = RingSender<AudioCommand, kCommandSlots>;
using CommandReceiver = RingReceiver<AudioCommand, kCommandSlots>;

// The Player's shares of every transport it sent to a render callback. The
// callback lets go of a transport on the audio library's real-time thread,
// where freeing one would take the allocator's lock; while a share stays
// here, letting go is only a count going down. The Player lets go of its
// shares on the UI thread once nobody else holds them, and each engine keeps
// the list until its stream is gone, so a Player dropped while sound plays
// does not leave the last share to the callback.
struct SentTransports {
  std::vector<std::shared_ptr<Transport>> list;
};

// Nothing is ever sent on the keep-alive channel: the engine waits until
// every sending end is gone.
struct KeepAlive {};

// The Player's ends of one engine's channels; dropping it closes the engine.
struct AudioLink {
  channel::Sender<KeepAlive> keep_alive;
  CommandSender commands;
  channel::Receiver<std::string> status;  // one slot: the engine's failure text
};

}  // namespace playback
