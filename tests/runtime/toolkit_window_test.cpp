// The toolkit in a real window on an X server of the test's own, with a
// window manager (openbox), driven with xdotool: a drag that starts on a
// drag region moves the window, one that starts on a button drawn over the
// region does not, and Ctrl+Tab and Tab never reach the toolkit's own window
// switcher and tabbing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "process.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProbe = VARNOK_BINARY_DIR "/tests/runtime/toolkit_probe";
const std::string kShot = VARNOK_BINARY_DIR "/toolkit_ctrl_tab.png";

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

class ToolkitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
    bool managed = false;
    for (int i = 0; i < 600 && !managed; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      managed = capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") != std::string::npos;
    }
    ASSERT_TRUE(managed) << "the window manager did not start";
  }
  void start(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{kProbe};
    argv.insert(argv.end(), extra.begin(), extra.end());
    probe_ = std::make_unique<Child>(argv);
    auto at = probe_->wait_for([](const std::string& l) { return l.starts_with("button "); }, 0, 20s);
    ASSERT_TRUE(at) << "the probe drew no frame";
    std::istringstream in(probe_->lines()[*at].text.substr(7));
    in >> button_.x >> button_.y;
    window_ = capture("xdotool search --classname com.quillet.editor | head -1");
    window_ = window_.substr(0, window_.find('\n'));
    ASSERT_FALSE(window_.empty());
    bool viewable = false;
    for (int i = 0; i < 100 && !viewable; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      viewable = capture("xwininfo -id " + window_ + " 2>&1").find("IsViewable") != std::string::npos;
    }
    ASSERT_TRUE(viewable);
  }
  Point position() {
    const std::string info = capture("xwininfo -id " + window_ + " 2>&1");
    std::smatch x, y;
    std::regex_search(info, x, std::regex("Absolute upper-left X: +(-?[0-9]+)"));
    std::regex_search(info, y, std::regex("Absolute upper-left Y: +(-?[0-9]+)"));
    return {x.empty() ? -9999 : std::stoi(x[1]), y.empty() ? -9999 : std::stoi(y[1])};
  }
  // Presses at (x, y) of the window, moves by (dx, dy) and lets go.
  void drag(Point from, Point by) {
    capture("xdotool mousemove --window " + window_ + " " + std::to_string(from.x) + " " + std::to_string(from.y) +
            " sleep 0.3 mousedown 1 sleep 0.3 mousemove_relative --sync -- " + std::to_string(by.x / 2) + " " +
            std::to_string(by.y / 2) + " sleep 0.2 mousemove_relative --sync -- " + std::to_string(by.x - by.x / 2) +
            " " + std::to_string(by.y - by.y / 2) + " sleep 0.3 mouseup 1");
  }
  // Where the window comes to rest once it has left `before`: the same
  // position read three times in a row (a loaded window manager may still be
  // on its way); none when it has not moved within 20 s.
  std::optional<Point> moved_from(Point before) {
    std::optional<Point> last;
    int same = 0;
    for (int i = 0; i < 400; ++i) {
      const Point now = position();
      if (!(now == before)) {
        same = last && *last == now ? same + 1 : 0;
        last = now;
        if (same >= 2) return now;
      }
      std::this_thread::sleep_for(50ms);
    }
    return last;
  }

  runtime_test::Xvfb xvfb_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> probe_;
  std::string window_;
  Point button_;
};

TEST_F(ToolkitWindow, DragOnADragRegionMovesTheWindowButNotOnAButtonAboveIt) {
  start();
  // Up and to the left, so that the window stays clear of the screen's
  // edges: the window manager's edge resistance would hold it back there.
  const Point before = position();
  drag({150, 40}, {-100, -50});
  const std::optional<Point> after = moved_from(before);
  ASSERT_TRUE(after) << "the window did not move";
  EXPECT_NEAR(after->x - before.x, -100, 4);
  EXPECT_NEAR(after->y - before.y, -50, 4);

  const std::size_t lines = probe_->lines().size();
  drag(button_, {-100, -50});
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(position(), *after) << "a drag from the button moved the window";
  EXPECT_TRUE(probe_->wait_for([](const std::string& l) { return l.starts_with("frame "); }, lines, 30s))
      << "the press on the button reached the window";
}

TEST_F(ToolkitWindow, CtrlTabAndTabNeverReachTheToolkitsSwitcher) {
  std::remove(kShot.c_str());
  start({"--png", kShot});
  capture("xdotool windowfocus --sync " + window_);
  const std::size_t from = probe_->lines().size();
  capture("xdotool keydown ctrl sleep 0.2 key Tab sleep 0.5");
  // The window keeps drawing frames while Ctrl is held; none shows the switcher.
  ASSERT_TRUE(probe_->wait_for([](const std::string& l) { return l.starts_with("frame "); }, from, 30s));
  std::this_thread::sleep_for(300ms);
  capture("xdotool keyup ctrl key Tab sleep 0.3");
  std::this_thread::sleep_for(300ms);
  const auto lines = probe_->lines();
  std::size_t frames = 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!lines[i].text.starts_with("frame ")) continue;
    ++frames;
    EXPECT_NE(lines[i].text.find("switcher 0 focus 0"), std::string::npos) << lines[i].text;
  }
  EXPECT_GT(frames, 0u);
  for (int i = 0; i < 300 && !std::filesystem::exists(kShot); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(std::filesystem::exists(kShot)) << "the screenshot " << kShot;
}

}  // namespace
