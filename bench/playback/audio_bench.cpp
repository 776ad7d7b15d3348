// The synthesizer and the audio engine, each beside its yardstick in one run:
//
//   render_60s ... 64 sounding voices for 60 s of 48 kHz stereo audio, in
//                  256-frame buffers, beside a naive mixer of 64 sine-table
//                  phases; the goal is under 3 % of one core.
//   first_play ... play_selection on a closed engine to the first non-zero
//                  sample in the "dummy" driver's callback, beside a bare SDL
//                  open and start to its first callback; the goal is within
//                  20 ms of it.
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "playback/audio/sdl_host.h"
#include "playback/audio/synth.h"
#include "playback/charts.h"
#include "playback/player.h"
#include "support/compare.h"

namespace {

using Clock = std::chrono::steady_clock;
using playback::AudioCommand;
using playback::NoteEvent;
using playback::Sequence;
using playback::Transport;
using playback::audio::Synth;

constexpr float kRate = 48000;
constexpr std::size_t kFrames = 256;

double seconds_of_audio() { return bench::smoke() ? 1.0 : 60.0; }

// --- render_60s ------------------------------------------------------------------------

// Tempo 100: 800 ticks a second. 64 notes from the start, and 8 more every
// 240 ticks, all held to the end, so the voice list stays full and each new
// note steals the quietest.
Sequence busy_sequence(double seconds) {
  // The length is first padded by one 1920-tick bar, then rounded up to whole bars, so the music
  // outlasts the rendered time. For 60 s, 48000 + 1920 = 49920 ticks make 26 bars, which is 62.4 s
  // of music; for 1 s, 2720 ticks round up to two bars, 3840 ticks.
  Sequence s;
  s.length = static_cast<std::uint32_t>(seconds * 800) + 1920;
  for (std::uint32_t start = 0; start < s.length; start += 1920) s.bars.push_back({0, start, 1920, 480});
  s.length = static_cast<std::uint32_t>(s.bars.size() * 1920);
  for (std::uint8_t i = 0; i < 64; ++i) s.events.push_back(NoteEvent{0, 0, s.length, static_cast<std::uint8_t>(36 + i), 90});
  // k is not reset between batches, so the pitches keep moving: 7 and 60 share no factor, and all
  // 60 pitches from 36 to 95 come up before one repeats. The first batch is 36, 43, 50 and so on
  // up to 85; the next starts at 92 and then wraps to 39.
  for (std::uint32_t t = 240, k = 0; t < s.length; t += 240) {
    for (int j = 0; j < 8; ++j, ++k) {
      s.events.push_back(NoteEvent{j % 2 ? std::optional<std::uint64_t>(0) : std::nullopt, t, s.length,
                                   static_cast<std::uint8_t>(36 + (k * 7) % 60), 80});
    }
  }
  return s;
}

// Counts only the processor time of the calling thread, so time spent preempted or in other
// threads does not enter core_pct. Both readings must be taken on the thread that renders.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void render_60s_ours(benchmark::State& state) {
  const double seconds = seconds_of_audio();
  const auto total = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> buffer(kFrames * 2);
  double voices = 0, buffers = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto options = std::make_shared<playback::PlaybackOptions>();
    // Each iteration gets a new synth, ring and transport, so no voice or play position carries
    // over, and building them stays outside the timing. The Play command is queued before the
    // first buffer is rendered.
    Synth synth = Synth::make(options, kRate);
    auto [tx, rx] = playback::ring<AudioCommand, playback::kCommandSlots>();
    auto transport = std::make_shared<Transport>(busy_sequence(seconds));
    tx.try_send(AudioCommand{AudioCommand::Play{transport}});
    state.ResumeTiming();
    const double cpu_start = thread_cpu_seconds();
    // Whole buffers are rendered, so the last may run past the total: 60 s is exactly 11250
    // buffers, while 1 s takes 188 for 187.5.
    for (std::size_t done = 0; done < total; done += kFrames) {
      playback::audio::render_callback<float>(synth, rx, 2, std::span<float>(buffer));
      voices += static_cast<double>(synth.voices.size());
      buffers += 1;
    }
    cpu += thread_cpu_seconds() - cpu_start;
    benchmark::DoNotOptimize(buffer.data());
  }
  // Mean size of the voice list, sampled after each buffer. A value well under 64 would mean that
  // the load is not the one intended.
  state.counters["voices"] = voices / buffers;
  // Processor time per second of sound, as a share of one core.
  state.counters["core_pct"] = 100 * cpu / (static_cast<double>(state.iterations()) * seconds);
}

// 64 phases walking one sine table, summed and scaled, written to both channels.
void render_60s_naive_sine_mixer(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(seconds_of_audio() * kRate);
  std::vector<float> table(4096);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::sin(static_cast<float>(i) * 6.2831855f / 4096.0f);
  std::vector<float> buffer(kFrames * 2);
  for (auto _ : state) {
    float phase[64], step[64];
    for (int v = 0; v < 64; ++v) {
      phase[v] = 0;
      // Cycles per sample for pitches 36 to 99, the same as the opening notes of busy_sequence.
      // Pitch 69 gives 440 / 48000, about 0.0092.
      step[v] = 440.0f * std::exp2((static_cast<float>(36 + v) - 69.0f) / 12.0f) / kRate;
    }
    for (std::size_t done = 0; done < total; done += kFrames) {
      for (std::size_t f = 0; f < kFrames; ++f) {
        float sum = 0;
        for (int v = 0; v < 64; ++v) {
          sum += table[static_cast<std::uint32_t>(phase[v] * 4096.0f) % 4096];
          phase[v] += step[v];
          // One subtraction is enough because the largest step is about 0.052. It keeps the phase
          // in [0, 1), so the table index stays below 4096; phase 0.25 reads entry 1024, the crest
          // of the sine.
          if (phase[v] >= 1.0f) phase[v] -= 1.0f;
        }
        buffer[2 * f] = buffer[2 * f + 1] = sum * (1.0f / 64.0f);
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
}

// --- first_play ------------------------------------------------------------------------------

// Notes when the wrapped host's callback first wrote a sound, and when the
// host (with SDL's audio) is gone.
struct Probe {
  std::atomic<bool> sounded{false};
  std::atomic<bool> gone{false};
  // A plain field, written once by the audio callback before it sets sounded with release order.
  // Read it only after an acquire load has seen sounded true.
  Clock::time_point at;
};

class ProbeHost final : public playback::audio::AudioHost {
 public:
  explicit ProbeHost(std::shared_ptr<Probe> probe) : probe_(std::move(probe)) {}
  ~ProbeHost() override {
    // The inner host must be destroyed before gone is set. Left to the normal member destruction,
    // it would go after this body, and the waiting benchmark would move on with SDL's audio still
    // open.
    inner_.reset();
    probe_->gone = true;
  }
  std::optional<playback::audio::OutputDevice> default_output_device() override {
    return inner_->default_output_device();
  }
  std::expected<playback::audio::OutputConfig, std::string> default_output_config(
      const playback::audio::OutputDevice& d) override {
    return inner_->default_output_config(d);
  }
  std::expected<std::unique_ptr<playback::audio::OutputStream>, std::string> build_output_stream(
      const playback::audio::OutputDevice& d, const playback::audio::OutputConfig& c,
      playback::audio::DataCallback data, playback::audio::ErrorCallback error) override {
    // The lambda holds its own share of the probe, so it does not depend on the ProbeHost's
    // lifetime.
    auto probed = [data = std::move(data), probe = probe_](std::span<std::byte> bytes) mutable {
      // The real callback fills the buffer first, then the bytes are searched for sound. After the
      // first hit the search is skipped, and the recorded time is that of the callback, not of the
      // sample's place in the buffer.
      data(bytes);
      if (probe->sounded.load(std::memory_order_relaxed)) return;
      for (std::byte b : bytes) {
        if (b != std::byte{0}) {
          probe->at = Clock::now();
          probe->sounded.store(true, std::memory_order_release);
          return;
        }
      }
    };
    return inner_->build_output_stream(d, c, std::move(probed), std::move(error));
  }

 private:
  std::shared_ptr<Probe> probe_;
  std::unique_ptr<playback::audio::SdlHost> inner_ = std::make_unique<playback::audio::SdlHost>();
};

// Spinning does not blur the results, since the end times are taken inside the audio callbacks and
// not when this loop notices them.
template <class Condition>
void wait_for(Condition c) {
  while (!c()) std::this_thread::yield();
}

// Mean seconds per iteration, kept for the summary line in main. Each stays 0 until its benchmark
// has run to the end.
double g_first_ours = 0, g_first_bare = 0;

void first_play_ours(benchmark::State& state) {
  model::Chart chart = playback_test::chart_of(1);
  // The note starts at tick 0, so no musical rest is counted as start-up time.
  chart.bars[0].notation.notes = {playback_test::note(69, 0)};
  double sum = 0;
  for (auto _ : state) {
    auto probe = std::make_shared<Probe>();
    playback::PlayerSeams seams;
    seams.start_engine = [probe](playback::EngineInputs inputs) {
      return playback::spawn_audio_thread_on(std::move(inputs),
                                             [probe] { return std::make_unique<ProbeHost>(probe); });
    };
    auto player = std::make_unique<playback::Player>(seams);
    const auto start = Clock::now();
    player->play_selection(chart, std::nullopt);
    // An error also ends the wait, since a failed start would never produce a sound.
    wait_for([&] { return probe->sounded.load(std::memory_order_acquire) || player->error; });
    if (player->error) {
      state.SkipWithError(player->error->c_str());
      return;
    }
    const double elapsed = std::chrono::duration<double>(probe->at - start).count();
    state.SetIterationTime(elapsed);
    sum += elapsed;
    // The teardown is outside the measured time, but it has to finish before the next iteration so
    // that each one starts with the audio closed.
    player.reset();
    wait_for([&] { return probe->gone.load(); });
  }
  g_first_ours = sum / static_cast<double>(state.iterations());
}

std::atomic<bool> g_called{false};
Clock::time_point g_called_at;

void SDLCALL first_callback(void*, Uint8* stream, int len) {
  // SDL2 leaves filling the buffer to the callback; zero is silence for float samples.
  SDL_memset(stream, 0, len);
  if (!g_called.load(std::memory_order_relaxed)) {
    g_called_at = Clock::now();
    g_called.store(true, std::memory_order_release);
  }
}

void first_play_bare_sdl(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    // No device is open at this point, so no callback can race with the reset.
    g_called = false;
    // The clock starts before the subsystem is initialised, so the yardstick includes that cost as
    // well as the open and the start.
    const auto start = Clock::now();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      state.SkipWithError(SDL_GetError());
      return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = first_callback;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    // SDL opens devices paused; the callback first runs after this call.
    SDL_PauseAudioDevice(id, 0);
    wait_for([] { return g_called.load(std::memory_order_acquire); });
    const double elapsed = std::chrono::duration<double>(g_called_at - start).count();
    state.SetIterationTime(elapsed);
    sum += elapsed;
    SDL_CloseAudioDevice(id);
    // Shutting the subsystem down makes the next iteration pay for the full initialisation again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_first_bare = sum / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a driver already set in the environment. This must come before SDL audio is
  // first initialised, which reads the variable.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  bench::add("render_60s/ours", render_60s_ours);
  bench::add("render_60s/naive_sine_mixer", render_60s_naive_sine_mixer);
  // Each open waits for the device's first buffer and each close for its
  // thread: a fixed count keeps the run short.
  const int opens = bench::smoke() ? 1 : 200;
  benchmark::RegisterBenchmark("first_play/ours", first_play_ours)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(opens);
  benchmark::RegisterBenchmark("first_play/bare_sdl", first_play_bare_sdl)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(opens);
  const int rc = bench::run_and_compare(argc, argv);
  // Printed after the run because the benchmarks fill in both means. The 20 ms goal is only
  // reported here; the exit code comes from run_and_compare.
  std::printf("first_play: ours %.2f ms, bare SDL %.2f ms, %.2f ms more (goal: within 20 ms)\n", g_first_ours * 1e3,
              g_first_bare * 1e3, (g_first_ours - g_first_bare) * 1e3);
  return rc;
}
