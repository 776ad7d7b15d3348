// Notes played on a virtual keyboard reach the MIDI channel through the
// RtMidi host, on a JACK server of the test's own (where jackd can run; the
// test is skipped elsewhere).
#include <RtMidi.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "playback/midi/rtmidi_host.h"
#include "playback/player.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace midi = playback::midi;

// A JACK server of this test's own, with the dummy driver and no realtime.
class JackServer {
 public:
  JackServer() : name_("varnok-test-" + std::to_string(getpid())) {
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"jackd", "-n", name_, "--no-realtime", "-d", "dummy"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "jackd", &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~JackServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Whether a client can join the server within a few seconds.
  bool ready() const {
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;  // it gave up
      jack_status_t status;
      if (jack_client_t* probe = jack_client_open("varnok-probe", JackNoStartServer, &status)) {
        jack_client_close(probe);
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::string name_;
  pid_t pid_ = 0;
};

TEST(RtMidiHost, NotesFromAVirtualKeyboardOnJackReachTheChannel) {
  JackServer server;
  if (!server.ready()) GTEST_SKIP() << "no JACK server could be started here";
  RtMidiOut keyboard(RtMidi::UNIX_JACK, "Keyboard");
  keyboard.openVirtualPort("keys");

  playback::Player player{{.midi_host = midi::rtmidi_host(midi::RtMidiApi::Jack)}};
  player.switch_midi_input(true, {});
  ASSERT_EQ(player.error, std::nullopt);
  ASSERT_TRUE(player.midi.on());
  EXPECT_EQ(player.midi.names(), "Keyboard:keys");

  // The connection may take a moment: play until the first note arrives.
  std::vector<unsigned char> note_off{0x80, 59, 0}, note_on{0x90, 60, 100}, quiet{0x9F, 61, 0};
  std::optional<playback::MidiInputEvent> first;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!first && std::chrono::steady_clock::now() < deadline) {
    keyboard.sendMessage(&note_off);
    keyboard.sendMessage(&quiet);
    keyboard.sendMessage(&note_on);
    for (int i = 0; i < 50 && !first; ++i) {
      first = player.midi.try_recv();
      if (!first) std::this_thread::sleep_for(2ms);
    }
  }
  ASSERT_TRUE(first.has_value()) << "no note-on arrived";
  EXPECT_EQ(first->pitch, 60) << "note-offs and silent note-ons are not entered";

  player.switch_midi_input(false, {});
  EXPECT_FALSE(player.midi.on());
}

}  // namespace
