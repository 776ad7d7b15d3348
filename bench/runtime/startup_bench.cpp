// Start-up time: the program's "first_frame_ms" (from the start instant to the
// end of the first frame with an editor, as its diagnostics report gives it)
// on an X server of its own, against a bare window with the same options that
// draws nothing (SDL, the OpenGL context and a UI context with the toolkit's
// own font: the floor under any start-up). The goal is under 300 ms.
//
//   startup_bench            9 runs of each, medians
//   VARNOK_BENCH_SMOKE=1     1 run of each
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
#include "runtime/process.h"
#include "runtime/window_loop.h"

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
  double wall_ms = -1;         // from the spawn until the file appeared
};

// Starts `argv`, waits for `file`, reads the milliseconds in it, stops the run.
Sample run_once(std::vector<std::string> argv, const std::filesystem::path& file, bool report) {
  Sample s;
  const Clock::time_point spawned = Clock::now();
  runtime_test::Child child(std::move(argv));
  while (!std::filesystem::exists(file) && ms_since(spawned) < 20000) std::this_thread::sleep_for(1ms);
  s.wall_ms = ms_since(spawned);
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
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
  const int runs = smoke() ? 1 : 9;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  std::vector<double> ours, ours_wall, bare, bare_wall;
  for (int i = 0; i < runs; ++i) {
    char pattern[] = "/tmp/varnok-startup-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    Sample o = run_once({kProgram, "--data-dir", (dir / "data").string(), "--diagnostics", (dir / "r.json").string()},
                        dir / "r.json", true);
    Sample b = run_once({self.string(), "--bare-window", (dir / "bare").string()}, dir / "bare", false);
    ours.push_back(o.first_frame_ms);
    ours_wall.push_back(o.wall_ms);
    bare.push_back(b.first_frame_ms);
    bare_wall.push_back(b.wall_ms);
    std::filesystem::remove_all(dir);
  }
  std::printf("start-up, median of %d runs under Xvfb (goal: first_frame_ms under 300 ms)\n", runs);
  std::printf("  ours         first_frame_ms %7.1f   spawn to first report %7.1f ms\n", median(ours),
              median(ours_wall));
  std::printf("  bare window  first frame    %7.1f   spawn to first frame  %7.1f ms\n", median(bare),
              median(bare_wall));
  return 0;
}
