// The drawn menu bar in a real window, on an X server of the test's own,
// driven with xdotool: a click on an item and its key equivalent each deliver
// the command exactly once, keys the menu does not take reach the editor, the
// keypad's keys and the tab items work, and Quit closes the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "runtime/process.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProbe = VARNOK_BINARY_DIR "/tests/native_menu/menu_probe";

struct Point {
  int x = 0, y = 0;
};

class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    probe_ = std::make_unique<Child>(std::vector<std::string>{kProbe});
    ASSERT_TRUE(probe_->wait_for([](const std::string& l) { return l.starts_with("row menu "); }, 0, 20s))
        << "the window drew no menu bar";
    window_ = capture("xdotool search --classname com.quillet.editor | head -1");
    window_ = window_.substr(0, window_.find('\n'));
    ASSERT_FALSE(window_.empty());
    // Focus can be given only once the window is mapped.
    bool viewable = false;
    for (int i = 0; i < 100 && !viewable; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      viewable = capture("xwininfo -id " + window_ + " 2>&1").find("IsViewable") != std::string::npos;
    }
    ASSERT_TRUE(viewable);
  }

  // Where the menu or item titled `title` was drawn, reported after line `from`.
  std::optional<Point> row(const std::string& kind, const std::string& title, std::size_t from = 0) {
    const std::string prefix = "row " + kind + " ";
    auto matches = [&](const std::string& l) {
      return l.starts_with(prefix) && l.ends_with(" " + title) &&
             std::count(l.begin(), l.end(), ' ') == 4 + std::count(title.begin(), title.end(), ' ');
    };
    auto at = probe_->wait_for(matches, from, 10s);
    if (!at) return std::nullopt;
    std::istringstream in(probe_->lines()[*at].text.substr(prefix.size()));
    Point p;
    in >> p.x >> p.y;
    return p;
  }
  void click(const std::optional<Point>& p) {
    ASSERT_TRUE(p);
    capture("xdotool mousemove --window " + window_ + " " + std::to_string(p->x) + " " + std::to_string(p->y) +
            " click 1");
  }
  void key(const std::string& combo) { capture("xdotool windowfocus --sync " + window_ + " key " + combo); }

  std::size_t seen() { return probe_->lines().size(); }
  std::optional<std::size_t> wait_line(const std::string& text, std::size_t from) {
    return probe_->wait_for([&](const std::string& l) { return l == text; }, from, 10s);
  }
  std::size_t count(const std::string& text) {
    auto lines = probe_->lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; }));
  }

  runtime_test::Xvfb xvfb_;
  std::unique_ptr<Child> probe_;
  std::string window_;
};

TEST_F(MenuWindow, AClickAndTheShortcutEachDeliverTheCommandOnce) {
  std::size_t from = seen();
  click(row("menu", "File"));
  click(row("item", "Save", from));
  auto first = wait_line("command Save", from);
  ASSERT_TRUE(first) << "the click delivered nothing";

  key("ctrl+s");
  ASSERT_TRUE(wait_line("command Save", *first + 1)) << "the shortcut delivered nothing";
  // Whatever the two would have delivered twice comes before this marker.
  key("ctrl+b");
  ASSERT_TRUE(wait_line("command ShowFileExplorer", from));
  EXPECT_EQ(count("command Save"), 2u);
  EXPECT_EQ(count("editor Ctrl+S"), 0u) << "the editor saw the menu's key as well";
}

TEST_F(MenuWindow, KeysTheMenuDoesNotTakeReachTheEditor) {
  std::size_t from = seen();
  key("ctrl+z");      // Undo is disabled
  key("ctrl+alt+h");  // "Hide Others" is not drawn
  key("ctrl+b");
  ASSERT_TRUE(wait_line("command ShowFileExplorer", from));
  EXPECT_TRUE(wait_line("editor Ctrl+Z", from));
  EXPECT_TRUE(wait_line("editor Ctrl+H", from));
  EXPECT_EQ(count("command Undo"), 0u);
}

TEST_F(MenuWindow, KeypadKeysAndTabItems) {
  std::size_t from = seen();
  key("ctrl+KP_Add ctrl+KP_Subtract ctrl+KP_0 ctrl+shift+bracketright");
  auto enlarge = wait_line("command EnlargeVarovi", from);
  ASSERT_TRUE(enlarge);
  auto shrink = wait_line("command ShrinkVarovi", *enlarge);
  ASSERT_TRUE(shrink);
  auto reset = wait_line("command ResetZoom", *shrink);
  ASSERT_TRUE(reset);
  EXPECT_TRUE(wait_line("command NextTab", *reset));

  from = seen();
  click(row("menu", "Window"));
  click(row("item", "Autumn Leaves •", from));
  EXPECT_TRUE(wait_line("command SelectTab(1)", from));
}

TEST_F(MenuWindow, QuitClosesTheWindow) {
  std::size_t from = seen();
  key("ctrl+q");
  ASSERT_TRUE(wait_line("on_exit", from));
  int status = -1;
  for (int i = 0; i < 50 && waitpid(probe_->pid(), &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  probe_->forget();
}

}  // namespace
