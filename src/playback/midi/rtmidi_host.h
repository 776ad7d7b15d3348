// The MIDI host on RtMidi: one RtMidiIn named after the client per client,
// on the ALSA sequencer by default (JACK for the tests that run a JACK
// server). A client the system refuses is RtMidi's error text; opening the
// port on a source connects it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "playback/midi/midi_host.h"

namespace playback::midi {

enum class RtMidiApi { Alsa, Jack };

std::shared_ptr<MidiHost> rtmidi_host(RtMidiApi api = RtMidiApi::Alsa);

// A source's display name: RtMidi's port name without the trailing
// "client:port" numbers that ALSA appends ("Keystation:Keystation MIDI 1 20:0"
// gives "Keystation:Keystation MIDI 1").
std::string display_name(std::string_view port_name);
// The client part of RtMidi's port name: the text before the first ":".
std::string client_name(std::string_view port_name);

}  // namespace playback::midi
