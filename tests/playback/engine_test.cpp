/*
 * Runs the playback engine's audio thread against NullAudio, an in-memory device whose stream
 * callback the tests drive by hand. A test keeps the Player's ends of the channels and moves the
 * matching inputs into the engine, then sends commands, renders buffers, raises stream errors and
 * reads the status text. Closing the keep-alive channel ends a running engine, and the closing of
 * the status channel shows that it has let go. Where the engine has a thread of its own, its
 * progress is polled with a deadline. The last test puts a real Player in front, to follow who
 * owns a transport.
 */
#include "playback/engine.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "playback/audio/null_host.h"
#include "playback/charts.h"
#include "playback/player.h"

namespace {

using namespace std::chrono_literals;
using playback::AudioCommand;
using playback::SendResult;
using playback::audio::NullAudio;
using playback::audio::NullHost;
using playback::audio::OutputConfig;
using playback::audio::SampleFormat;
using playback::audio::StreamErrorKind;

// How many threads of this process carry the name.
int threads_named(const std::string& name) {
  // Linux lists each thread of the process as a directory under /proc/self/task, with the thread's
  // name in its `comm` file. A thread that exits between the listing and the read gives no line
  // and is not counted. The result is -1 when the listing itself cannot be opened.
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

// Polls every millisecond and gives up after 20 seconds, so the generous limit costs time only
// when a test fails. The condition is tested before the clock, which means one that already holds
// succeeds at once.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The Player's ends of one engine, and the inputs for its thread.
struct Ends {
  playback::CommandSender commands;
  channel::Receiver<std::string> status;
  channel::Sender<playback::KeepAlive> alive;
  playback::EngineInputs inputs;
};

// The status channel has a single slot, so a report that arrives while an earlier one is unread
// has nowhere to go. Nothing is ever sent on the keep-alive channel here; its closing is the
// signal. The options are shared, which lets a test keep a copy and watch through its use count
// when the engine releases them.
Ends make_ends() {
  auto [commands_tx, commands_rx] = playback::ring<AudioCommand, playback::kCommandSlots>();
  auto [status_tx, status_rx] = channel::bounded<std::string>(1);
  auto [alive_tx, alive_rx] = channel::channel<playback::KeepAlive>();
  return Ends{std::move(commands_tx), std::move(status_rx), std::move(alive_tx),
              {std::move(commands_rx), std::move(status_tx), std::move(alive_rx),
               std::make_shared<playback::PlaybackOptions>(), std::make_shared<playback::SentTransports>()}};
}

AudioCommand preview_of(std::uint8_t pitch) {
  AudioCommand::Preview p;
  p.count = 1;
  p.pitches[0] = pitch;
  return AudioCommand{p};
}

// Here audio_thread runs on the test's own thread, which works because every case makes it fail
// and return. The two expectations tell how far it got: 0 builds means it stopped before asking
// for a stream, 1 build with `built` false means the stream was refused, and 1 with `built` true
// means the stream existed but would not start.
TEST(AudioThread, EachFailureIsOneTextBeforeTheStatusChannelCloses) {
  struct Case {
    const char* what;
    std::function<void(NullAudio&)> script;
    std::string text;
    int builds;   // attempts to build a stream
    bool built;   // a stream existed, and was dropped
  };
  // The inner lambda captures by value because it runs long after the parameters of `config` are
  // gone.
  auto config = [](std::uint32_t rate, std::uint16_t channels, SampleFormat format) {
    return [=](NullAudio& a) { a.config = OutputConfig{rate, channels, format}; };
  };
  const std::vector<Case> cases = {
      {"no device", [](NullAudio& a) { a.has_device = false; }, "Sin dispositivo de audio", 0, false},
      {"no configuration", [](NullAudio& a) { a.config = std::unexpected("device is gone"); },
       "Salida de audio no disponible \u00b7 device is gone", 0, false},
      {"24-bit", config(48000, 2, SampleFormat::I24), "Formato de audio no compatible \u00b7 I24", 0, false},
      {"unsigned 8-bit", config(48000, 2, SampleFormat::U8), "Formato de audio no compatible \u00b7 U8", 0, false},
      {"DSD", config(48000, 2, SampleFormat::DsdU16), "Formato de audio no compatible \u00b7 DsdU16", 0, false},
      {"no channels", config(48000, 0, SampleFormat::F32),
       "No se pudo abrir la salida de audio \u00b7 The stream configuration has no channels.", 1, false},
      {"rate 0", config(0, 2, SampleFormat::I16),
       "No se pudo abrir la salida de audio \u00b7 The stream configuration has a sample rate of 0.", 1, false},
      {"a refused start", [](NullAudio& a) { a.start_failure = "device busy"; },
       "No se pudo iniciar el audio \u00b7 device busy", 1, true},
  };
  for (const Case& c : cases) {
    auto audio = std::make_shared<NullAudio>();
    c.script(*audio);
    NullHost host(audio);
    Ends ends = make_ends();
    // This copy is taken before the inputs are moved away, so a use count of 1 afterwards proves
    // that the engine kept no share.
    const auto options = ends.inputs.options;
    playback::audio_thread(host, std::move(ends.inputs));  // returns: nothing keeps it

    EXPECT_EQ(ends.status.try_recv(), c.text) << c.what;
    EXPECT_TRUE(ends.status.disconnected()) << c.what << ": the text comes before the close";
    EXPECT_EQ(ends.commands.try_send(preview_of(60)), SendResult::Closed) << c.what;
    EXPECT_EQ(audio->builds(), c.builds) << c.what;
    EXPECT_FALSE(audio->started()) << c.what;
    EXPECT_EQ(options.use_count(), 1) << c.what << ": the options went with the attempt";
    EXPECT_EQ(audio->dropped(), c.built) << c.what;
  }
}

TEST(AudioThread, AKeepAliveClosedWhileOpeningDropsTheStreamUnstartedAndSilently) {
  auto audio = std::make_shared<NullAudio>();
  NullHost host(audio);
  Ends ends = make_ends();
  // The channel is closed before the engine even begins, yet one build is expected: the keep-alive
  // is consulted between building the stream and starting it.
  ends.alive.close();
  playback::audio_thread(host, std::move(ends.inputs));
  EXPECT_EQ(audio->builds(), 1);
  EXPECT_FALSE(audio->started());
  EXPECT_TRUE(audio->dropped());
  EXPECT_EQ(ends.status.try_recv(), std::nullopt);
  EXPECT_TRUE(ends.status.disconnected());
}

// Plays the part of the audio library by running the stream's callback once. `samples` counts
// every channel, so 8 samples on a stereo stream are 4 frames.
template <class T>
std::vector<T> render(NullAudio& audio, std::size_t samples) {
  std::vector<T> buffer(samples);
  EXPECT_TRUE(audio.render(std::span<T>(buffer)));
  return buffer;
}

TEST(AudioThread, ARunningStreamReportsTheFirstErrorNotIgnoredAndEndsWhenLetGo) {
  for (SampleFormat format :
       {SampleFormat::F32, SampleFormat::F64, SampleFormat::I32, SampleFormat::I16, SampleFormat::U16}) {
    auto audio = std::make_shared<NullAudio>();
    audio->config = OutputConfig{44100, 2, format};
    Ends ends = make_ends();
    // audio_thread does not return while the stream runs, so it needs a thread of its own. The
    // lambda borrows `audio` and `ends`, which stay alive until the join at the end of the pass.
    std::thread engine([&] {
      NullHost host(audio);
      playback::audio_thread(host, std::move(ends.inputs));
    });
    ASSERT_TRUE(eventually([&] { return audio->started(); }));
    EXPECT_EQ(audio->built_config(), (OutputConfig{44100, 2, format})) << "the device's own configuration";

    // The render callback of the device's type, on the command ring.
    const std::string name(playback::audio::format_name(format));
    // No command has been sent yet, so the last sample must be silence. For unsigned 16-bit
    // samples that is the midpoint, 32768, and for the other formats it is 0.
    switch (format) {
      case SampleFormat::U16: EXPECT_EQ(render<std::uint16_t>(*audio, 8)[7], 32768) << name; break;
      case SampleFormat::I16: EXPECT_EQ(render<std::int16_t>(*audio, 8)[7], 0) << name; break;
      case SampleFormat::I32: EXPECT_EQ(render<std::int32_t>(*audio, 8)[7], 0) << name; break;
      case SampleFormat::F64: EXPECT_EQ(render<double>(*audio, 8)[7], 0.0) << name; break;
      default: EXPECT_EQ(render<float>(*audio, 8)[7], 0.0f) << name; break;
    }
    ASSERT_EQ(ends.commands.try_send(preview_of(69)), SendResult::Sent);
    // Widening to double lets one pair of checks serve all five formats. The 64 samples are 32
    // stereo frames, and indexes 62 and 63 are the left and right samples of the last one.
    const std::vector<double> wide = [&] {
      switch (format) {
        case SampleFormat::F64: {
          auto v = render<double>(*audio, 64);
          return std::vector<double>(v.begin(), v.end());
        }
        case SampleFormat::F32: {
          auto v = render<float>(*audio, 64);
          return std::vector<double>(v.begin(), v.end());
        }
        case SampleFormat::I32: {
          auto v = render<std::int32_t>(*audio, 64);
          return std::vector<double>(v.begin(), v.end());
        }
        case SampleFormat::I16: {
          auto v = render<std::int16_t>(*audio, 64);
          return std::vector<double>(v.begin(), v.end());
        }
        default: {
          auto v = render<std::uint16_t>(*audio, 64);
          std::vector<double> out;
          // Moves the unsigned midpoint to 0, so that a positive value means the same as in the
          // signed formats.
          for (auto s : v) out.push_back(s - 32768.0);
          return out;
        }
      }
    }();
    EXPECT_GT(wide[63], 0) << name << ": the preview sounds";
    EXPECT_EQ(wide[62], wide[63]) << name << ": on both channels";

    // These are raised while the status slot is empty, so a report from any of them would show up
    // in the read that follows.
    for (StreamErrorKind ignored : {StreamErrorKind::RouteChanged, StreamErrorKind::RealtimeDenied,
                                    StreamErrorKind::Xrun}) {
      ASSERT_TRUE(audio->raise(ignored, "ignored"));
    }
    EXPECT_EQ(ends.status.try_recv(), std::nullopt) << name << ": route changes, priority and underruns say nothing";
    // Both errors are raised before anything is read: the first fills the only slot and the second
    // is lost. The first carries no message, so the text comes from the error kind.
    audio->raise(StreamErrorKind::DeviceNotAvailable);
    audio->raise(StreamErrorKind::Backend, "second");
    EXPECT_EQ(ends.status.try_recv(),
              "Error de salida de audio \u00b7 The requested device is no longer available.") << name;
    EXPECT_EQ(ends.status.try_recv(), std::nullopt) << name << ": one slot, the second error is dropped";
    // The reads above emptied the slot, so a later error gets through again.
    audio->raise(StreamErrorKind::PermissionDenied, "not allowed");
    EXPECT_EQ(ends.status.try_recv(), "Error de salida de audio \u00b7 not allowed") << name << ": its own message";
    EXPECT_TRUE(audio->started()) << name << ": the stream keeps running";

    // The close has to come before the join, which would otherwise wait for an engine that has no
    // reason to stop.
    ends.alive.close();
    engine.join();
    EXPECT_TRUE(audio->dropped()) << name;
    EXPECT_TRUE(ends.status.disconnected()) << name;
    EXPECT_EQ(ends.commands.try_send(preview_of(60)), SendResult::Closed) << name;
  }
}

TEST(AudioThread, RunsDetachedAsVarnokAudioUntilEveryKeepAliveSenderIsGone) {
  auto audio = std::make_shared<NullAudio>();
  Ends ends = make_ends();
  const auto options = ends.inputs.options;
  // Linux keeps at most 15 characters of a thread name; this one has 12, so it can be compared
  // whole.
  const int before = threads_named("varnok-audio");
  ASSERT_TRUE(playback::spawn_audio_thread_on(std::move(ends.inputs),
                                              [audio] { return std::make_unique<NullHost>(audio); }));
  ASSERT_TRUE(eventually([&] { return audio->started(); }));
  EXPECT_EQ(threads_named("varnok-audio"), before + 1);
  EXPECT_FALSE(ends.status.disconnected());

  ends.alive.close();
  EXPECT_TRUE(eventually([&] { return ends.status.disconnected(); }));
  // Checked without polling, because the stream has to be dropped before the status channel
  // closes.
  EXPECT_TRUE(audio->dropped());
  EXPECT_EQ(ends.status.try_recv(), std::nullopt) << "nothing to report";
  // The thread may still be finishing after the status channel has closed, so its end and the
  // release of the options are polled.
  EXPECT_TRUE(eventually([&] { return threads_named("varnok-audio") == before; }));
  EXPECT_TRUE(eventually([&] { return options.use_count() == 1; }));
}

// The render callback drops a transport when its sequence ends. Were its share
// the last one (the Player already gone), the free would happen on the audio
// library's thread; the engine keeps the Player's shares until the stream is
// closed.
TEST(AudioThread, APlayerDroppedWhileSoundPlaysLeavesNoTransportToBeFreedByTheCallback) {
  auto audio = std::make_shared<NullAudio>();
  // A weak pointer adds no share of its own, so it expires exactly when the last real owner lets
  // go.
  std::weak_ptr<playback::Transport> played;
  {
    playback::PlayerSeams seams;
    seams.start_engine = [audio](playback::EngineInputs inputs) {
      return playback::spawn_audio_thread_on(std::move(inputs), [audio] { return std::make_unique<NullHost>(audio); });
    };
    playback::Player player(seams);
    // At 320 beats a minute the single 4/4 bar lasts 4 × 60 / 320 = 0.75 seconds, which keeps the
    // number of renders small.
    player.options->tempo = 320;
    model::Chart chart = playback_test::chart_of(1);
    chart.bars[0].notation.notes = {playback_test::note(60, 0)};
    player.play(chart, std::nullopt);
    ASSERT_TRUE(player.transport);
    played = player.transport;
    ASSERT_TRUE(eventually([&] { return audio->started(); }));
    std::vector<float> buffer(512);
    ASSERT_TRUE(audio->render(std::span<float>(buffer)));  // the callback takes the transport
    // Must be set while the Player still exists. Its destruction at the end of this scope lets the
    // engine finish, and the stream could then be gone before the renders below.
    audio->hold_drops(true);
  }
  // The Player is gone; the engine is waiting to drop its stream. The callback
  // plays the sequence to its end and lets go of the transport.
  auto ended = [&] {
    // Locking holds a share while `stopped` is read. If the transport has already been freed this
    // gives false, so an early release fails the assertion below instead of passing as an end.
    auto t = played.lock();
    return t && t->stopped();
  };
  std::vector<float> buffer(512);
  // The bound keeps a sequence that never ends from hanging the test.
  for (int i = 0; i < 200 && !ended(); ++i) audio->render(std::span<float>(buffer));
  ASSERT_TRUE(ended()) << "the sequence ended in the callback";
  EXPECT_FALSE(played.expired()) << "the callback did not hold the last share";
  // Only now can the engine drop its stream and, after that, the shares it kept for the callback's
  // sake.
  audio->hold_drops(false);
  EXPECT_TRUE(eventually([&] { return audio->dropped(); }));
  EXPECT_TRUE(eventually([&] { return played.expired(); })) << "let go once the stream is closed";
}

}  // namespace
