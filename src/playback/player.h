// playback::Player: the UI-side controller of playback. The editor owns one
// and calls it on the UI thread only: play, pause, resume and stop the chart
// or a range of its bars, preview pitches and chords while typing, open the
// audio engine on first use and close it 2 s after the last sound request
// once nothing plays. Every send to the audio side is a non-blocking attempt;
// failures become one line of text in `error`.
//
//   editor, every frame:  player.poll(ctx.repainter());
//   Space:                player.play_selection(chart, range);
//   stop button:          if (auto t = std::exchange(player.transport, nullptr)) t->stop();
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"
#include "playback/engine.h"
#include "playback/midi/midi_input.h"
#include "playback/transport.h"
#include "ui/repaint.h"

namespace ui {
class Context;
}

namespace playback {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// What the Player uses from outside: how it starts an engine, what time it
// is, and the MIDI system. The defaults spawn "varnok-audio", read the steady
// clock and use the system's MIDI host.
struct PlayerSeams {
  EngineStarter start_engine = spawn_audio_thread;
  Clock clock = [] { return std::chrono::steady_clock::now(); };
  std::shared_ptr<midi::MidiHost> midi_host = midi::system_host();
};

class Player {
 public:
  using Range = std::optional<sequence::BarRange>;
  using Instant = std::chrono::steady_clock::time_point;

  static constexpr auto kIdleClose = std::chrono::seconds(2);

  explicit Player(PlayerSeams seams = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Starts the chart over the range from its beginning, replacing any playback.
  void play(const model::Chart& chart, Range range);
  // Space: pauses a running playback; resumes a paused one when the range and
  // the sequence are unchanged; otherwise plays.
  void play_selection(const model::Chart& chart, Range range);
  // Sounds the first 32 pitches briefly, unless hear-while-typing is off.
  void preview_notes(std::span<const std::uint8_t> pitches);
  void preview_chord(const model::Chord& chord);
  // The open engine, started first if needed, or the failure text.
  std::expected<AudioLink*, std::string> ensure_engine();
  // Once per frame: reads the engine's status, drops a finished transport,
  // schedules repaints and closes an idle engine.
  void poll(const ui::Repainter& repaint);
  // The sound popover's MIDI check box: clears `error` and switches the MIDI
  // input off; switching on then connects the keyboards, or leaves the input
  // off with the reason in `error`.
  void switch_midi_input(bool on, const ui::Repainter& repaint);

  // The transport bar in the current row: polls, then lays out play or
  // pause, stop, tempo, metronome, repeat and the sound button
  // (playback/transport_bar.h). `selection` is the bar selection, first bar
  // at or before the last.
  void transport_ui(ui::Context& ctx, const model::Chart& chart, Range selection);

  // --- State (the editor and the transport bar read and set these) ---
  Range range;                               // of the last play; none = whole chart
  std::optional<AudioLink> link;             // the open engine
  Instant last_activity{};                   // read only while `link` is present
  MidiInput midi;
  std::optional<std::string> error;          // the last playback failure
  std::shared_ptr<PlaybackOptions> options;  // shared with every render callback
  std::shared_ptr<Transport> transport;      // the current playback
  std::optional<ui::Repainter> repaint;      // from the first poll
  bool popover_open = false;
  bool hear_while_typing = true;

 private:
  void stop_playback();
  void read_status();
  void check_transport_and_idle();
  void release_sent_transports();
  void repaint_after(std::chrono::duration<double> delay, std::string_view reason,
                     std::source_location loc = std::source_location::current()) const;

  PlayerSeams seams_;
  // A share of every transport sent to a render callback; every engine holds
  // the list too, until its stream is gone.
  std::shared_ptr<SentTransports> sent_ = std::make_shared<SentTransports>();
};

}  // namespace playback
