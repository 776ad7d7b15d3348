// The breadcrumb bar as the window manager sees it: the program on an X
// server of the test's own with a window manager (openbox). With the sheet
// scrolled until the title has floated into the bar, a drag on the bar moves
// the window, and a click on the floated title still puts the keyboard focus
// in the title field. What to click comes from the diagnostics report.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "json/read.h"
#include "runtime/process.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

class BreadcrumbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
    ASSERT_TRUE(eventually([] {
      return capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") != std::string::npos;
    })) << "the window manager did not start";

    // A chart long enough to scroll, on the profile opened at start.
    const std::filesystem::path data = dir_ / "D";
    storage::Session session;
    session.floating = false;
    session.sidebar_visible = false;
    session.chart.title = "Blue Bossa";
    std::string text;
    for (int i = 0; i < 64; ++i) text += "| C ";
    text += "|";
    auto bars = model::Chart::parse_text(text, 4);
    ASSERT_TRUE(bars) << bars.error();
    session.chart.bars = model::BarList(std::move(*bars));
    ASSERT_TRUE(storage::Store(test_support::program_local_access(data)).save(session));
    report_ = dir_ / "report.json";
    program_ = std::make_unique<Child>(
        std::vector<std::string>{kProgram, "--data-dir", data.string(), "--diagnostics", report_.string()});
    ASSERT_TRUE(eventually([&] {
      window_ = capture("xdotool search --classname com.quillet.editor 2>/dev/null | head -1");
      window_ = window_.substr(0, window_.find('\n'));
      return !window_.empty() && capture("xwininfo -id " + window_ + " 2>&1").find("IsViewable") != std::string::npos;
    })) << "no window";
  }

  template <class F>
  static bool eventually(F&& f) {
    for (int i = 0; i < 600; ++i) {  // up to 30 s on a loaded machine
      if (i > 0) std::this_thread::sleep_for(50ms);
      if (f()) return true;
    }
    return false;
  }
  // The same for at most `seconds`.
  template <class F>
  static bool eventually_within(int seconds, F&& f) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      if (f()) return true;
    }
    return false;
  }
  std::optional<json::Value> report() {
    auto parsed = json::parse(test_support::read_file(report_));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }
  // The window's top-left corner on the screen.
  std::pair<int, int> origin() {
    std::istringstream info(capture("xwininfo -id " + window_ + " 2>&1"));
    int x = -1, y = -1;
    for (std::string line; std::getline(info, line);) {
      if (auto at = line.find("Absolute upper-left X:"); at != std::string::npos) x = std::stoi(line.substr(at + 22));
      if (auto at = line.find("Absolute upper-left Y:"); at != std::string::npos) y = std::stoi(line.substr(at + 22));
    }
    return {x, y};
  }
  void xdotool(const std::string& args) { capture("xdotool " + args + " 2>&1"); }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> program_;
  std::filesystem::path report_;
  std::string window_;
};

TEST_F(BreadcrumbWindow, AFloatedTitleLeavesTheBarToMoveTheWindow) {
  // At rest the bar shows its regions.
  ASSERT_TRUE(eventually([&] {
    auto r = report();
    const json::Value* crumbs = r ? r->find("breadcrumb") : nullptr;
    return crumbs && crumbs->is_array() && !crumbs->as_array().empty();
  }));

  // Scroll the sheet down by the wheel until the bar publishes nothing.
  const auto [x0, y0] = origin();
  xdotool("mousemove " + std::to_string(x0 + 600) + " " + std::to_string(y0 + 400));
  ASSERT_TRUE(eventually([&] {
    xdotool("click 5");
    auto r = report();
    const json::Value* crumbs = r ? r->find("breadcrumb") : nullptr;
    return crumbs && crumbs->is_array() && crumbs->as_array().empty();
  })) << "the title floated into the bar";

  // A drag from the bar's left part, clear of the title, moves the window.
  // Under load the window manager can miss a quick drag: it is tried again
  // (up to three times) from where the window then stands.
  const auto start = origin();
  auto drag = [&] {
    const auto from = origin();
    xdotool("mousemove " + std::to_string(from.first + 40) + " " + std::to_string(from.second + 26 + 15));
    xdotool("mousedown 1");
    for (int step = 1; step <= 10; ++step) {
      xdotool("mousemove " + std::to_string(from.first + 40 + 12 * step) + " " +
              std::to_string(from.second + 41 + 6 * step));
      std::this_thread::sleep_for(20ms);
    }
    xdotool("mouseup 1");
  };
  auto moved_far = [&] {
    const auto now = origin();
    return now.first >= start.first + 60 && now.second >= start.second + 30;
  };
  bool moved_window = false;
  for (int attempt = 0; attempt < 3 && !moved_window; ++attempt) {
    drag();
    moved_window = eventually_within(10, moved_far);
  }
  EXPECT_TRUE(moved_window) << "the window moved: from " << start.first << "," << start.second << " to "
                            << origin().first << "," << origin().second;

  // The title field over the bar still takes a click.
  const auto moved = origin();
  xdotool("mousemove " + std::to_string(moved.first + 300) + " " + std::to_string(moved.second + 26 + 15));
  xdotool("click 1");
  EXPECT_TRUE(eventually([&] {
    auto r = report();
    const json::Value* editing = r ? r->find("title_editing") : nullptr;
    return editing && editing->is_bool() && editing->as_bool();
  })) << "the title field has the focus";
}

}  // namespace
