// Start-up time on an X server of its own, for four data folders: a fresh
// one, 32 tabs of 64 dense bars (about 25 MB of session), 8 tabs of the
// largest chart (512 bars, about 45 MB) and the same with a 64 MiB imported
// source in one more tab. For each, the program's "first_frame_ms" (from its
// start instant to the end of its first frame, with an editor or the start page, as the
// diagnostics report gives it) and, seen from outside in a run without the
// report, the time from the spawn until the window is mapped, which the
// window loop does right after the first frame's swap: the first frame on
// screen. Beside them a bare
// window with the same options that draws nothing (SDL, the OpenGL context
// and a UI context with the toolkit's own font: the floor under any
// start-up), measured the same two ways. The goal: the first frame under
// 300 ms whatever the session holds.
//
//   startup_bench            9 runs of each, medians
//   VARNOK_BENCH_SMOKE=1     1 run of each, small sessions
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "notation/base64.h"
#include "runtime/process.h"
#include "runtime/window_loop.h"
#include "storage/store.h"
#include "support/largest_chart.h"
#include "support/local_access.h"

// Last: its macros (Bool, None, Status) would reach the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

bool smoke() {
  const char* s = std::getenv("VARNOK_BENCH_SMOKE");
  return s && *s && std::string(s) != "0";
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bare window: writes its first frame's time since main began to `out`.
class Bare final : public runtime::App {
 public:
  Bare(Clock::time_point start, std::filesystem::path out) : start_(start), out_(std::move(out)) {}
  void ui(ui::Context&, runtime::Frame&) override {
    if (written_) return;
    written_ = true;
    std::ofstream(out_) << ms_since(start_);
  }

 private:
  Clock::time_point start_;
  std::filesystem::path out_;
  bool written_ = false;
};

int bare_window(Clock::time_point start, const char* out) {
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  auto result = runtime::run_window("Varnok", options, [&](runtime::CreationContext&) {
    return std::make_unique<Bare>(start, out);
  });
  return result ? 0 : 1;
}

struct Sample {
  double first_frame_ms = -1;  // as the program measured it
  double mapped_ms = -1;       // from the spawn until its window was mapped
};

// Watches the X server for top-level windows being mapped.
class MapWatch {
 public:
  MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~MapWatch() {
    if (display_) XCloseDisplay(display_);
  }
  // Forgets what was mapped so far.
  void drain() {
    while (display_ && XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
    }
  }
  // Whether a window was mapped since the last call.
  bool mapped() {
    bool seen = false;
    while (display_ && XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      seen = seen || e.type == MapNotify;
    }
    return seen;
  }

 private:
  Display* display_;
};

// Starts `argv`, waits for its window to be mapped and for `file`, reads the
// milliseconds in the file, stops the run.
Sample run_once(MapWatch& watch, std::vector<std::string> argv, const std::filesystem::path& file, bool report) {
  Sample s;
  watch.drain();
  const Clock::time_point spawned = Clock::now();
  runtime_test::Child child(std::move(argv));
  while (s.mapped_ms < 0 && ms_since(spawned) < 20000) {
    if (watch.mapped()) s.mapped_ms = ms_since(spawned);
    std::this_thread::sleep_for(200us);
  }
  while (!std::filesystem::exists(file) && ms_since(spawned) < 20000) std::this_thread::sleep_for(1ms);
  const std::string text = read_file(file);
  if (report) {
    auto value = json::parse(text);
    if (value && value->find("first_frame_ms")) s.first_frame_ms = value->find("first_frame_ms")->as_float();
  } else {
    s.first_frame_ms = std::atof(text.c_str());
  }
  kill(child.pid(), SIGTERM);
  waitpid(child.pid(), nullptr, 0);
  child.forget();
  return s;
}

// Milliseconds from the spawn until the program's window is mapped, run
// without a report; the run is stopped as soon as it is.
double mapped_without_report(MapWatch& watch, const std::filesystem::path& data) {
  watch.drain();
  const Clock::time_point spawned = Clock::now();
  runtime_test::Child child({kProgram, "--data-dir", data.string()});
  double mapped = -1;
  while (mapped < 0 && ms_since(spawned) < 20000) {
    if (watch.mapped()) mapped = ms_since(spawned);
    std::this_thread::sleep_for(200us);
  }
  kill(child.pid(), SIGTERM);
  waitpid(child.pid(), nullptr, 0);
  child.forget();
  return mapped;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// --- The data folders ---------------------------------------------------------------

// The largest chart's first `bars` bars, titled.
model::Chart dense_chart(std::size_t bars, const std::string& title) {
  static const model::Chart largest = bench::largest_chart();
  model::Chart c = largest;
  c.title = title;
  if (c.bars.size() > bars) c.bars.erase(c.bars.begin() + static_cast<std::ptrdiff_t>(bars), c.bars.end());
  return c;
}

model::Chart with_source(model::Chart c) {
  const std::size_t size = smoke() ? 64 * 1024 : notation::kMaxSourceBytes;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::base64::encode(bytes);
  c.notation.source = std::move(source);
  return c;
}

struct Folder {
  const char* name;
  std::size_t tabs;
  std::size_t bars;
  bool source;
};

// The profile that "local-access.json" opens at start, with a session of
// `f.tabs` tabs, its library already in place; the current tab is the first.
// A fresh data folder shows the device start page.
std::filesystem::path profile_of(const std::filesystem::path& data) {
  return data / "accounts" / std::string(test_support::kLocalAccessId);
}

bool write_profile(const std::filesystem::path& data, const Folder& f) {
  if (f.tabs == 0) return true;
  const storage::Store store(profile_of(data));
  std::filesystem::create_directories(store.library_dir());
  storage::Session s;
  s.workspace_root = store.library_dir();
  for (std::size_t i = 0; i < f.tabs; ++i) {
    const std::string name = "Song " + std::to_string(i + 1);
    s.tabs.push_back({dense_chart(f.bars, name), store.library_dir() / (name + ".json"), true});
  }
  if (f.source) s.tabs.push_back({with_source(dense_chart(4, "Scan")), std::nullopt, true});
  s.chart = s.tabs[0].chart;
  s.active_file = s.tabs[0].active_file;
  s.document_dirty = true;  // no file to read again at start-up
  auto saved = store.save(s);
  if (!saved) std::fprintf(stderr, "startup_bench: %s\n", saved.error().c_str());
  test_support::local_access(data);
  return saved.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  if (argc == 3 && std::string(argv[1]) == "--bare-window") return bare_window(start, argv[2]);

  runtime_test::Xvfb xvfb;
  if (!xvfb.ready()) {
    std::printf("startup_bench: Xvfb did not start; nothing measured\n");
    return 0;
  }
  unsetenv("SDL_VIDEODRIVER");
  MapWatch watch;
  const int runs = smoke() ? 1 : 9;
  const std::size_t long_bars = smoke() ? 8 : 512;
  const Folder folders[] = {
      {"fresh data folder", 0, 0, false},
      {"32 tabs of 64 bars", 32, smoke() ? 4 : 64, false},
      {"8 tabs of 512 bars", 8, long_bars, false},
      {"8 tabs of 512 bars + 64 MiB source", 8, long_bars, true},
  };
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  std::printf("start-up, median of %d runs under Xvfb (goal: the first frame under 300 ms)\n", runs);
  std::printf("  %-46s %16s %24s\n", "", "first_frame_ms", "spawn to window mapped");
  for (const Folder& f : folders) {
    char pattern[] = "/tmp/varnok-startup-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    if (!write_profile(dir / "data", f)) return 1;
    const auto session = profile_of(dir / "data") / "chart.json";
    const double mb = std::filesystem::exists(session) ? std::filesystem::file_size(session) / 1e6 : 0;
    std::vector<double> ours, ours_mapped;
    for (int i = 0; i < runs; ++i) {
      const auto report = dir / ("r" + std::to_string(i) + ".json");
      Sample o = run_once(watch, {kProgram, "--data-dir", (dir / "data").string(), "--diagnostics", report.string()},
                          report, true);
      ours.push_back(o.first_frame_ms);
      // On screen without the report, whose first writing (the chart's
      // text) comes before the first swap.
      ours_mapped.push_back(mapped_without_report(watch, dir / "data"));
    }
    char label[80];
    std::snprintf(label, sizeof label, "ours, %s (%.1f MB)", f.name, mb);
    std::printf("  %-46s %13.1f ms %21.1f ms\n", label, median(ours), median(ours_mapped));
    std::filesystem::remove_all(dir);
  }
  std::vector<double> bare, bare_mapped;
  for (int i = 0; i < runs; ++i) {
    char pattern[] = "/tmp/varnok-startup-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    Sample b = run_once(watch, {self.string(), "--bare-window", (dir / "bare").string()}, dir / "bare", false);
    bare.push_back(b.first_frame_ms);
    bare_mapped.push_back(b.mapped_ms);
    std::filesystem::remove_all(dir);
  }
  std::printf("  %-46s %13.1f ms %21.1f ms\n", "bare window", median(bare), median(bare_mapped));
  return 0;
}
