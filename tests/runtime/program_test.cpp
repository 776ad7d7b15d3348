// The program as a user starts it: "--help" without a window, the error of a
// window loop that cannot start, and a run on an X server of the test's own
// that shows the device start page, opens the guest profile at a click and
// writes the diagnostics report.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "process.h"
#include "runtime/command_line.h"
#include "runtime/desktop.h"
#include "storage/store.h"
#include "support/fake_profiles.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

using runtime_test::Outcome;

Outcome run_program(std::vector<std::string> args, const std::vector<std::string>& set = {},
                    const std::vector<std::string>& unset = {}) {
  args.insert(args.begin(), kProgram);
  return runtime_test::run(args, set, unset);
}

// No display at all, as on a machine without a desktop: SDL is left to choose
// its video driver, and only those that draw nowhere remain.
const std::vector<std::string> kNoDisplayUnset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

TEST(Program, HelpPrintsTheUsageAndOpensNoWindow) {
  test_support::ScratchDir dir;
  const std::vector<std::string> kNoDisplaySet = {"XDG_RUNTIME_DIR=" + dir.path().string()};
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"alone", {"--help"}},
      {"after a data folder", {"--data-dir", (dir / "d").string(), "--help"}},
      {"after a report path", {"--diagnostics", (dir / "r.json").string(), "--help"}},
  };
  for (const auto& [what, args] : cases) {
    Outcome r = run_program(args, kNoDisplaySet, kNoDisplayUnset);
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(r.out, runtime::kUsage) << what;
    EXPECT_EQ(r.out.size(), 100u) << what;
    EXPECT_EQ(r.err, "") << what;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "d"));
  EXPECT_FALSE(std::filesystem::exists(dir / "r.json"));
}

// Without a display SDL would fall back to its "offscreen" driver, and the
// program would run on with a window no one sees.
TEST(Program, WithoutADisplayTheProgramSaysSoAndEnds) {
  test_support::ScratchDir dir;
  // A runtime folder of its own: no Wayland socket to find there either.
  const std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + dir.path().string()};
  const auto start = std::chrono::steady_clock::now();
  Outcome r = run_program({"--data-dir", (dir / "d").string(), "--diagnostics", (dir / "r.json").string()}, set,
                          kNoDisplayUnset);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(took, 10.0) << "it must end, not run on without a window";
  const std::size_t line = r.err.rfind("Error: ");
  ASSERT_NE(line, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No display to show the window on", line), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "r.json"));

  // Asked for by name, as tests do, the driver is used.
  EXPECT_TRUE(runtime::usable_video_driver("offscreen", "offscreen"));
  EXPECT_TRUE(runtime::usable_video_driver("offscreen", "x11,Offscreen"));
  EXPECT_FALSE(runtime::usable_video_driver("offscreen", "x11"));
  EXPECT_FALSE(runtime::usable_video_driver("dummy", nullptr));
  EXPECT_FALSE(runtime::usable_video_driver("evdev", ""));
  EXPECT_TRUE(runtime::usable_video_driver("x11", nullptr));
  EXPECT_TRUE(runtime::usable_video_driver("wayland", "x11"));
}

// Checks a report with Debian's Python: it parses, every object's keys are in
// ascending order, and the frame counter is the given one.
const char* kCheckReport = R"PY(
import json, sys
def pairs(items):
    keys = [k for k, _ in items]
    if keys != sorted(keys, key=lambda k: k.encode()):
        sys.exit("keys out of order: %s" % keys)
    return dict(items)
with open(sys.argv[1], encoding="utf-8") as f:
    report = json.load(f, object_pairs_hook=pairs)
want = {"app", "audio_output", "breadcrumb", "buttons", "explorer", "first_frame_ms", "frames", "layout", "live_controls",
        "notation_toggle", "quality_wheel", "repaint_causes", "settings_bars_per_row", "title_editing", "viewport"}
if "gate" in report:  # no editor yet: the start page or the sign-in screen
    want = {"buttons", "fields", "first_frame_ms", "frames", "gate", "repaint_causes", "viewport"}
if set(report) != want:
    sys.exit("top-level keys: %s" % sorted(report))
if sys.argv[2] != "any" and report["frames"] != int(sys.argv[2]):
    sys.exit("frames: %s" % report["frames"])
if not isinstance(report["first_frame_ms"], float) or report["first_frame_ms"] <= 0:
    sys.exit("first_frame_ms: %r" % report["first_frame_ms"])
print("%.1f" % report["first_frame_ms"])
)PY";

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    std::ofstream(dir_ / "check.py") << kCheckReport;
  }
  // The script's output: the report's first_frame_ms, or what is wrong.
  std::string check(const std::filesystem::path& report, const std::string& frames) {
    return runtime_test::capture("/usr/bin/python3 " + (dir_ / "check.py").string() + " " + report.string() + " " +
                                 frames + " 2>&1");
  }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
};

TEST_F(ProgramWindow, TheFirstFrameShowsTheStartPageAndAClickOpensTheGuestProfile) {
  const std::filesystem::path data = dir_ / "D";
  const std::filesystem::path report = dir_ / "R.json";
  // The first report is caught as it is renamed into place: the open file
  // keeps it readable when later frames replace it.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_MOVED_TO), 0);

  runtime_test::Child program({kProgram, "--data-dir", data.string(), "--diagnostics", report.string()});
  int first = -1;
  const auto deadline = runtime_test::Clock::now() + 20s;
  while (first < 0 && runtime_test::Clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && std::string(e->name) == "R.json" && first < 0) first = open(report.c_str(), O_RDONLY);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(watch);
  ASSERT_GE(first, 0) << "no report within 20 s";
  const std::string first_report = runtime_test::drain(first);
  std::ofstream(dir_ / "first.json", std::ios::binary) << first_report;

  const std::string checked = check(dir_ / "first.json", "1");
  EXPECT_TRUE(!checked.empty() && std::isdigit(static_cast<unsigned char>(checked[0]))) << checked;
  std::printf("first_frame_ms %s", checked.c_str());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "R.writing"));

  // The device start page: no profile is opened before a choice.
  auto first_parsed = json::parse(first_report);
  ASSERT_TRUE(first_parsed);
  ASSERT_NE(first_parsed->find("gate"), nullptr);
  EXPECT_EQ(first_parsed->find("gate")->find("screen")->as_string(), "device_start_page");
  EXPECT_FALSE(std::filesystem::exists(data / "guest" / "chart.json"));

  std::string id = runtime_test::capture("xdotool search --classname com.quillet.editor | head -1");
  id = id.substr(0, id.find('\n'));
  ASSERT_FALSE(id.empty());
  // "Nuevo cifrado", clicked where the report shows it, opens the guest
  // profile with the new chart.
  bool opened = false;
  for (int i = 0; i < 100 && !opened; ++i) {
    auto r = json::parse(runtime_test::drain(open(report.c_str(), O_RDONLY)));
    if (r && r->find("app")) {
      opened = true;
      break;
    }
    if (r && r->find("buttons")) {
      for (const json::Value& b : r->find("buttons")->as_array()) {
        if (b.find("label")->as_string() != "Nuevo cifrado") continue;
        auto num = [&](const char* k) {
          const json::Value* v = b.find(k);
          return v->is_float() ? v->as_float() : v->is_unsigned() ? static_cast<double>(v->as_unsigned()) : 0.0;
        };
        const int x = static_cast<int>(num("x") + num("width") / 2), y = static_cast<int>(num("y") + num("height") / 2);
        runtime_test::capture("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1 2>&1");
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(opened) << "no editor after clicking \"Nuevo cifrado\"";
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "guest" / "chart.json"));
  EXPECT_TRUE(std::filesystem::is_directory(data / "guest" / "Vazarediri"));

  // The window was "Varnok" and takes the chart's title on a later frame.
  const std::string titled = "\"Nuevo cifrado \xE2\x80\x94 Varnok\"";
  std::string name;
  for (int i = 0; i < 50 && name.find(titled) == std::string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(100ms);
    name = runtime_test::capture("LC_ALL=C.UTF-8 xprop -id " + id + " _NET_WM_NAME 2>&1");
  }
  EXPECT_NE(name.find(titled), std::string::npos) << name;

  kill(program.pid(), SIGTERM);
  int status = 0;
  waitpid(program.pid(), &status, 0);
  program.forget();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The editor saved its session as the window closed, with the window's size.
  auto session = storage::Store(data / "guest").load();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->window_size, (std::array<float, 2>{1024, 680}));
  const std::string last = check(report, "any");
  EXPECT_TRUE(!last.empty() && std::isdigit(static_cast<unsigned char>(last[0]))) << last;
}

// The shell in a window of this process, for a look at what it draws: the
// menu bar across the top, the chart's title over the chord sheet in the
// centred column, the width grip at its right edge, the sheet's colour around.
TEST_F(ProgramWindow, Screenshot) {
  test_support::FakeProfiles profiles;
  auto loop = runtime::WindowLoop::open(runtime::kAppName, runtime::desktop_window_options());
  ASSERT_TRUE(loop) << loop.error();
  test_support::local_access(dir_.path());
  runtime::AppCreator creator = [&](runtime::CreationContext& c) {
    runtime::StartValues values{dir_.path(), std::nullopt, std::chrono::steady_clock::now(), profiles.files(), {}};
    return std::unique_ptr<runtime::App>(runtime::create_app(std::move(values), c));
  };
  (*loop)->create_app(creator);
  (*loop)->capture_frames(true);
  for (int i = 0; i < 4; ++i) (*loop)->run_frame();
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba = (*loop)->read_pixels(w, h);
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 680);
  stbi_write_png(VARNOK_BINARY_DIR "/desktop_window.png", w, h, 4, rgba.data(), w * 4);
  auto at = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return ui::Color32{rgba[i], rgba[i + 1], rgba[i + 2], 255};
  };
  auto any_in = [&](int x0, int y0, int x1, int y1, auto&& pred) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (pred(at(x, y))) return true;
      }
    }
    return false;
  };
  // The editor applied its session's theme, Dark, whose sheet is black (the
  // base style's #141615 lasts until then).
  const ui::Color32 sheet = ui::Color32::hex(0x000000);
  auto inked = [&](ui::Color32 c) { return !(c == sheet); };
  EXPECT_EQ(at(1000, 600), sheet) << "the Dark theme's sheet";
  EXPECT_TRUE(any_in(0, 4, 300, 5, inked)) << "the menu bar covers the top of the window";
  // Under the menu bar (26), the breadcrumb bar (30) and the toolbar (44), the
  // sheet lies right of the navigation bar (60) and the file tree (220): 744
  // points, 720 beside the grip, so the column of 794 is 720 wide, from 292
  // to 1012.
  EXPECT_FALSE(any_in(282, 110, 290, 630, inked)) << "nothing left of the column";
  EXPECT_TRUE(any_in(298, 105, 500, 145, inked)) << "the chart's title at the column's top left";
  EXPECT_TRUE(any_in(292, 150, 1012, 330, [](ui::Color32 c) { return c == ui::Color32::hex(0xcdcdcd); }))
      << "chords in the sheet's ink";
  EXPECT_TRUE(any_in(1012, 340, 1024, 400, [](ui::Color32 c) { return c.r > 20 && c.r == c.g && c.g == c.b; }))
      << "the grip's grey lines";
}

// The clipboard of the X server: measures put there with xclip paste with
// Ctrl+V in place of the first bar, and the pasted measures, which the paste
// leaves selected, copy back with Ctrl+C for xclip to read.
TEST_F(ProgramWindow, MeasuresTravelThroughTheSystemClipboard) {
  const std::filesystem::path data = dir_ / "D";
  const std::filesystem::path profile = test_support::program_local_access(data);
  runtime_test::Child program({kProgram, "--data-dir", data.string()});
  std::string id;
  for (int i = 0; i < 200 && id.empty(); ++i) {
    if (i > 0) std::this_thread::sleep_for(100ms);
    id = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
    id = id.substr(0, id.find('\n'));
  }
  ASSERT_FALSE(id.empty()) << "no window";

  model::Chart two = model::Chart::make_default();
  two.bars = model::BarList(*model::Chart::parse_text("| Dm7 | G7 |", 4));
  const std::string copied = "varnok-measures:" + *two.to_json();
  std::ofstream(dir_ / "clip.txt", std::ios::binary) << copied;
  // xclip stays in the background and serves the text until the program
  // takes the clipboard over.
  runtime_test::capture("xclip -selection clipboard -i " + (dir_ / "clip.txt").string() + " >/dev/null 2>&1");

  auto first_bars = [&]() -> std::string {
    auto session = storage::Store(profile).load();
    if (!session || session->chart.bars.size() < 2) return "";
    const auto& bars = session->chart.bars;
    return model::Chart::to_text(std::ranges::subrange(bars.begin(), bars.begin() + 2));
  };
  const std::string pasted = "| D\u22127 | G7 |";
  for (int attempt = 0; attempt < 20 && first_bars() != pasted; ++attempt) {
    runtime_test::capture("xdotool windowfocus --sync " + id + " key ctrl+v 2>&1");
    for (int i = 0; i < 10 && first_bars() != pasted; ++i) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(first_bars(), pasted);

  std::string read;
  for (int attempt = 0; attempt < 20 && !read.starts_with("varnok-measures:"); ++attempt) {
    runtime_test::capture("xdotool windowfocus --sync " + id + " key ctrl+c 2>&1");
    std::this_thread::sleep_for(200ms);
    read = runtime_test::capture("timeout 5 xclip -selection clipboard -o 2>/dev/null");
  }
  ASSERT_TRUE(read.starts_with("varnok-measures:")) << read;
  auto fragment = model::Chart::from_json(std::string_view(read).substr(16));
  ASSERT_TRUE(fragment) << fragment.error();
  EXPECT_EQ(model::Chart::to_text(fragment->bars), pasted);

  kill(program.pid(), SIGTERM);
  int status = 0;
  waitpid(program.pid(), &status, 0);
  program.forget();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
