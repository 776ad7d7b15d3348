// The MIDI host on RtMidi: display names, and the ALSA sequencer missing (as
// on machines without sound hardware).
#include "playback/midi/rtmidi_host.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "playback/player.h"

namespace {

namespace midi = playback::midi;

TEST(RtMidiHost, DisplayNameLeavesOutTheClientAndPortNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"Keystation:Keystation MIDI 1 20:0", "Keystation:Keystation MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"Keyboard:keys", "Keyboard:keys"},                // JACK names carry no numbers
      {"Synth2:0", "Synth2:0"},                          // no space before the client number
      {"Digital Piano:Port 1 128:12", "Digital Piano:Port 1"},
      {"Weird 20:", "Weird 20:"},
      {"", ""},
  };
  for (auto [port, shown] : cases) EXPECT_EQ(midi::display_name(port), shown) << port;
  EXPECT_EQ(midi::client_name("Midi Through:Midi Through Port-0 14:0"), "Midi Through");
  EXPECT_EQ(midi::client_name("lonely"), "lonely");
}

TEST(RtMidiHost, WithoutTheAlsaSequencerSwitchingOnFailsAndStaysOff) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
  playback::Player player{{.midi_host = midi::rtmidi_host(midi::RtMidiApi::Alsa)}};
  player.switch_midi_input(true, {});
  EXPECT_EQ(player.error, std::string(midi::kUnavailable));
  EXPECT_FALSE(player.midi.on());
}

}  // namespace
