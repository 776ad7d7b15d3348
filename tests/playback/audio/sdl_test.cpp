// The Player over the real engine and SDL2's audio drivers that need no sound
// card: "disk" writes the stream to a file as fast as it can, "dummy" runs
// the callback in real time and throws the sound away.
#include <SDL2/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "playback/audio/rig.h"
#include "playback/audio/sdl_host.h"
#include "playback/charts.h"
#include "playback/player.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using playback::Player;
using playback::audio::granted_output;

int threads_named(const std::string& name) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  closedir(tasks);
  return count;
}

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool output_open() {
  auto g = granted_output();
  return g && g->open;
}

// The engine is gone: no thread, no stream, SDL's audio stopped.
void expect_engine_gone() {
  EXPECT_TRUE(eventually([] { return threads_named("varnok-audio") == 0; }));
  EXPECT_FALSE(output_open());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the subsystem start was balanced";
}

model::Chart short_chart() {
  model::Chart c = playback_test::chart_of(1);
  c.bars[0].varovi = {playback_test::chord("A", "minor7")};
  c.bars[0].notation.notes = {playback_test::note(76, 0), playback_test::note(72, 480),
                              playback_test::note(69, 960, notation::NoteDuration::Half)};
  return c;
}

// The disk driver's "file" is a pipe read on a thread of its own: the driver
// writes only as fast as it is read (with no delay it would fill the disk
// with silence), and the reader goes on draining it until the device closes.
class PipeReader {
 public:
  explicit PipeReader(const std::filesystem::path& path) {
    signal(SIGPIPE, SIG_IGN);  // a writer left behind by a failed test gets an error, not the signal
    if (mkfifo(path.c_str(), 0600) != 0) std::abort();
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] { drain(); });
  }
  ~PipeReader() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  // What was read so far, as floats.
  std::vector<float> floats() {
    std::lock_guard lock(mutex_);
    std::vector<float> out(bytes_.size() / sizeof(float));
    std::memcpy(out.data(), bytes_.data(), out.size() * sizeof(float));
    return out;
  }
  // The writer has closed its end.
  bool closed() const { return closed_; }

 private:
  void drain() {
    static constexpr std::size_t kKeep = 64 << 20;
    std::vector<char> chunk(1 << 16);
    bool connected = false;
    while (!stop_ && !closed_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = read(fd_, chunk.data(), chunk.size());
      if (n > 0) {
        connected = true;
        std::lock_guard lock(mutex_);
        if (bytes_.size() < kKeep) bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + n);
      } else if (n == 0) {
        if (connected) closed_ = true;  // before the first write it only means no writer yet
        else std::this_thread::sleep_for(1ms);
      }
    }
  }

  int fd_ = -1;
  std::mutex mutex_;
  std::vector<char> bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

TEST(SdlAudio, TheDiskDriverWritesTheOfflineRenderBitForBit) {
  test_support::ScratchDir dir;
  const auto file = dir / "out.raw";
  PipeReader reader(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  const model::Chart chart = short_chart();

  auto player = std::make_unique<Player>();
  player->options->tempo = 240;
  player->options->metronome = 1;
  player->play(chart, std::nullopt);
  ASSERT_FALSE(player->error) << *player->error;
  ASSERT_TRUE(eventually(output_open));
  const playback::audio::GrantedOutput granted = *granted_output();
  EXPECT_EQ(granted.sample_rate, 48000u) << "the disk driver cannot say: 48 kHz stereo float";
  EXPECT_EQ(granted.channels, 2u);
  EXPECT_EQ(granted.format, playback::audio::SampleFormat::F32);
  EXPECT_EQ(granted.buffer_frames, 256u);

  // The same sequence rendered offline in buffers of the granted size.
  playback_test::Rig rig(48000);
  rig.options->tempo = 240;
  rig.options->metronome = 1;
  rig.play(playback::Sequence::from_chart(chart, std::nullopt));
  std::vector<float> expected;
  std::vector<float> buffer(granted.buffer_frames * 2);
  do {
    rig.render_into(std::span<float>(buffer), 2);
    expected.insert(expected.end(), buffer.begin(), buffer.end());
  } while (rig.synth.transport || !rig.synth.voices.empty());
  const auto first_sound = [](const std::vector<float>& v) {
    return std::find_if(v.begin(), v.end(), [](float s) { return s != 0; }) - v.begin();
  };
  expected.erase(expected.begin(), expected.begin() + first_sound(expected));
  ASSERT_GT(expected.size(), 48000u);

  std::vector<float> written;
  std::ptrdiff_t lead = 0;
  const bool enough = eventually([&] {
    written = reader.floats();
    lead = first_sound(written);
    return lead < static_cast<std::ptrdiff_t>(written.size()) &&
           written.size() - static_cast<std::size_t>(lead) >= expected.size();
  });
  player.reset();
  ASSERT_TRUE(enough) << written.size() << " samples written";
  EXPECT_EQ(std::memcmp(written.data() + lead, expected.data(), expected.size() * sizeof(float)), 0)
      << "after its leading silence the file holds the offline render";
  EXPECT_TRUE(eventually([&] { return reader.closed(); })) << "the device closed its file";
  expect_engine_gone();
}

TEST(SdlAudio, TheDummyEngineClosesTwoSecondsAfterAPreview) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Player player;
  const auto start = std::chrono::steady_clock::now();
  player.preview_notes(std::vector<std::uint8_t>{64, 67});
  ASSERT_TRUE(player.link);
  ASSERT_TRUE(eventually(output_open));
  // SDL's own audio thread carries its parent's name until it names itself.
  EXPECT_TRUE(eventually([] { return threads_named("varnok-audio") == 1; }));
  EXPECT_EQ(granted_output()->buffer_frames, 256u) << "a small buffer, not SDL's 4096 frames";
  ASSERT_TRUE(eventually([&] {
    player.poll(ui::Repainter());
    return !player.link;
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(player.error);
  expect_engine_gone();
}

TEST(SdlAudio, TheDummyEnginePlaysAndAnUnpluggedDeviceStopsIt) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Player player;
  player.play(short_chart(), std::nullopt);
  ASSERT_TRUE(player.transport);
  ASSERT_TRUE(eventually([&] { return player.transport->tick() > 0; })) << "the callback runs";
  ASSERT_TRUE(output_open());
  const std::uint32_t device = granted_output()->device_id;

  auto removed = [](std::uint32_t which, bool capture) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = which;
    e.adevice.iscapture = capture;
    SDL_PushEvent(&e);
  };
  removed(device + 1, false);
  removed(device, true);
  player.poll(ui::Repainter());
  EXPECT_FALSE(player.error) << "another device, or a capture device";
  EXPECT_TRUE(player.transport);

  removed(device, false);
  player.poll(ui::Repainter());
  EXPECT_EQ(player.error, "Error de salida de audio \u00b7 The requested device is no longer available.");
  EXPECT_FALSE(player.transport);
  EXPECT_FALSE(player.link);
  EXPECT_FALSE(player.hear_while_typing);
  expect_engine_gone();
}

TEST(SdlAudio, AnUnknownDriverHasNoDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Player player;
  player.play(short_chart(), std::nullopt);
  ASSERT_TRUE(eventually([&] {
    player.poll(ui::Repainter());
    return player.error.has_value();
  }));
  EXPECT_EQ(player.error, "Sin dispositivo de audio");
  EXPECT_FALSE(player.link);
  expect_engine_gone();
}

}  // namespace
