// A synthesizer rendered offline: the test sends commands as the Player
// would, renders buffers as the audio library would, and keeps a share of
// every transport it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/audio/synth.h"

namespace playback_test {

using playback::AudioCommand;
using playback::BarMark;
using playback::NoteEvent;
using playback::Sequence;
using playback::Transport;
using playback::audio::Synth;

// The first field tells the two kinds of event apart: a value here, nothing in chord_tone. Start
// and end are in ticks.
inline NoteEvent staff_note(std::uint8_t pitch, std::uint32_t start, std::uint32_t end, std::uint8_t velocity = 100) {
  return NoteEvent{0, start, end, pitch, velocity};
}
inline NoteEvent chord_tone(std::uint8_t pitch, std::uint32_t start, std::uint32_t end, std::uint8_t velocity = 58) {
  return NoteEvent{std::nullopt, start, end, pitch, velocity};
}

// Bars of 4/4 (1920 ticks, a beat every 480) holding the events.
inline Sequence four_four(std::size_t bars, std::vector<NoteEvent> events = {}) {
  // Bar i starts at i * 1920, so four bars start at 0, 1920, 3840 and 5760 and the length is 7680.
  // The events are taken as they are, with no check that they fit.
  Sequence s;
  for (std::size_t i = 0; i < bars; ++i) {
    s.bars.push_back(BarMark{i, static_cast<std::uint32_t>(i * 1920), 1920, 480});
  }
  s.length = static_cast<std::uint32_t>(bars * 1920);
  s.events = std::move(events);
  return s;
}

// Holds both ends of the command queue on one thread. play, preview and send only queue a command;
// the synth receives it when the next buffer begins, so a test must render before it looks for the
// effect.
class Rig {
 public:
  explicit Rig(float rate = 48000)
      : options(std::make_shared<playback::PlaybackOptions>()), synth(Synth::make(options, rate)) {
    auto [tx, rx] = playback::ring<AudioCommand, playback::kCommandSlots>();
    commands_tx_ = std::make_unique<playback::CommandSender>(std::move(tx));
    commands_rx_ = std::make_unique<playback::CommandReceiver>(std::move(rx));
  }

  // The share stored here outlives the synth's own, so a test can still read the tick after the
  // synth has let go.
  std::shared_ptr<Transport> play(Sequence sequence) {
    auto t = std::make_shared<Transport>(std::move(sequence));
    transports.push_back(t);
    send(AudioCommand{AudioCommand::Play{t}});
    return t;
  }
  // The list must fit into Preview::pitches, as the copy does not check its length.
  void preview(std::vector<std::uint8_t> pitches) {
    AudioCommand::Preview p;
    p.count = pitches.size();
    for (std::size_t i = 0; i < pitches.size(); ++i) p.pitches[i] = pitches[i];
    send(AudioCommand{p});
  }
  void send(AudioCommand command) { commands_tx_->try_send(std::move(command)); }

  // Mono frames, in buffers of `buffer` frames.
  std::vector<float> render(std::size_t frames, std::size_t buffer = 256) {
    // The last buffer takes what is left: 1000 frames in buffers of 256 give 256, 256, 256 and
    // 232. The buffer size must not be zero.
    std::vector<float> out(frames);
    for (std::size_t at = 0; at < frames; at += buffer) {
      const std::size_t n = std::min(buffer, frames - at);
      render_into(std::span<float>(out).subspan(at, n));
    }
    return out;
  }
  // The samples are interleaved, so 512 of them with two channels are 256 frames.
  template <class T>
  void render_into(std::span<T> samples, std::size_t channels = 1) {
    playback::audio::render_callback<T>(synth, *commands_rx_, channels, samples);
  }
  // For tests that begin a buffer by hand instead of rendering.
  playback::CommandReceiver& commands() { return *commands_rx_; }

  std::size_t count(playback::audio::VoiceKind kind) const {
    std::size_t n = 0;
    for (const auto& v : synth.voices) n += v.kind == kind;
    return n;
  }

  // Declared before synth because members are initialized in this order and Synth::make receives
  // the options. Tests write to them between buffers.
  std::shared_ptr<playback::PlaybackOptions> options;
  Synth synth;
  std::vector<std::shared_ptr<Transport>> transports;

 private:
  std::unique_ptr<playback::CommandSender> commands_tx_;
  std::unique_ptr<playback::CommandReceiver> commands_rx_;
};

}  // namespace playback_test
