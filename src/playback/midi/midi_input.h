// The Player's MIDI keyboard input. It stays off until switching it on
// from the sound popover connects the keyboards.
#pragma once

namespace playback {

struct MidiInput {
  bool on() const { return false; }
};

}  // namespace playback
