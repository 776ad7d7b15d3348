// The Player's MIDI keyboard input. It is off until the user switches it on
// from the sound popover; switching on connects every source the system lists
// at that moment (a keyboard plugged in later plays nothing until the input
// is switched off and on again). Each note-on is reduced to its pitch and
// put on the MIDI channel without waiting; every frame the editor takes the
// waiting pitches and enters each one as a note. Nothing is sent to devices.
//
//   player.switch_midi_input(true, ctx.repainter());     // the popover's check box
//   while (auto e = player.midi.try_recv()) ...e->pitch   // the editor, every frame
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playback/midi/midi_host.h"
#include "playback/midi/pitch_channel.h"
#include "ui/repaint.h"

namespace playback {

namespace midi {

inline constexpr std::string_view kClientName = "Varnok";
inline constexpr std::string_view kPortName = "Varnok \u00b7 Notas";
inline constexpr std::string_view kUnavailable = "MIDI support could not be initialized";
inline constexpr std::string_view kNoKeyboard = "Conecta un teclado MIDI y vuelve a activar la entrada.";
// The kernel's loopback client, listed on nearly every Linux desktop; it is
// no keyboard, so it is never connected.
inline constexpr std::string_view kLoopbackClient = "Midi Through";

// What one connection's port calls: its own sending end of the MIDI channel
// and a handle through which it asks the UI for a frame.
struct InputCallback {
  PitchSender sender;
  ui::Repainter repaint;
};

// The input callback, once for each incoming message: a note-on (exactly 3
// bytes, status 0x9n on any channel, pitch below 128, velocity 1 to 127) puts
// its pitch on the channel without waiting; only when it went in is a
// repaint asked for. Everything else is ignored.
void on_midi_input(InputCallback& callback, double timestamp, std::span<const std::uint8_t> message);
// The same, as a callback called once and then dropped: the sending end and
// the repaint handle are released when it returns.
void input_callback(InputCallback callback, double timestamp, std::span<const std::uint8_t> message);

}  // namespace midi

class MidiInput {
 public:
  // One connected source: its own client, and the port on it with the input
  // callback. The port is released before its client.
  struct Connection {
    std::unique_ptr<midi::MidiClient> client;
    std::unique_ptr<midi::MidiPort> port;
  };
  struct On {
    midi::PitchReceiver receiver;
    std::string names;                    // the connected sources' names, joined with ", "
    std::vector<Connection> connections;  // closed first when the state is dropped
  };

  bool on() const { return state.has_value(); }
  // The connected sources' names; empty while off.
  const std::string& names() const;
  // The next waiting pitch, without waiting; nothing while off.
  std::optional<MidiInputEvent> try_recv();

  std::optional<On> state;
};

namespace midi {

// Switching on, in the order of its steps: the channel, a first client to
// list the sources, then for each source its own client and port. The on
// state, or the text for the Player's `error` (the input stays off).
std::expected<MidiInput::On, std::string> switch_on(MidiHost& host, const ui::Repainter& repaint);

// The host of this system: RtMidi on the ALSA sequencer.
std::shared_ptr<MidiHost> system_host();

}  // namespace midi

}  // namespace playback
