// Zen Mode as the window manager sees it: the program on an X server of the
// test's own with a window manager (openbox), toggled by its key equivalent
// (Ctrl+M). The window stays above the others while its session floats, and
// loses its decorations in Zen Mode until Zen Mode ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "json/read.h"
#include "runtime/process.h"
#include "storage/store.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

class ZenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
    bool managed = false;
    for (int i = 0; i < 600 && !managed; ++i) {  // up to 30 s on a loaded machine
      if (i > 0) std::this_thread::sleep_for(50ms);
      managed = capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") != std::string::npos;
    }
    ASSERT_TRUE(managed) << "the window manager did not start";
  }
  // Starts the program on a guest profile whose session floats or not, and
  // waits for its window to show.
  void start(bool floating) {
    const std::filesystem::path data = dir_ / "D";
    storage::Session session;
    session.floating = floating;
    std::filesystem::create_directories(data / "guest");
    ASSERT_TRUE(storage::Store(data / "guest").save(session));
    program_ = std::make_unique<Child>(
        std::vector<std::string>{kProgram, "--data-dir", data.string(), "--diagnostics", report_.string()});
    for (int i = 0; i < 600 && window_.empty(); ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      window_ = capture("xdotool search --classname com.quillet.editor 2>/dev/null | head -1");
      window_ = window_.substr(0, window_.find('\n'));
    }
    ASSERT_FALSE(window_.empty()) << "no window";
    ASSERT_TRUE(eventually([&] { return capture("xwininfo -id " + window_ + " 2>&1").find("IsViewable") != std::string::npos; }));
    ASSERT_TRUE(eventually([&] { return zen().has_value(); })) << "no report";
  }
  // Zen Mode as the program's report tells it; none before the first report.
  std::optional<bool> zen() {
    std::ifstream in(report_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto report = json::parse(text);
    if (!report || !report->find("app") || !report->find("app")->find("zen")) return std::nullopt;
    return report->find("app")->find("zen")->as_bool();
  }
  bool above() { return capture("xprop -id " + window_ + " _NET_WM_STATE 2>&1").find("_NET_WM_STATE_ABOVE") != std::string::npos; }
  // The client asked for no decorations, and the manager drew no frame.
  bool undecorated() {
    const std::string hints = capture("xprop -id " + window_ + " _MOTIF_WM_HINTS 2>&1");
    std::smatch m;
    const bool asked = std::regex_search(hints, m, std::regex("= 0x[0-9a-f]+, 0x[0-9a-f]+, 0x0\\b"));
    const std::string extents = capture("xprop -id " + window_ + " _NET_FRAME_EXTENTS 2>&1");
    return asked && extents.find("= 0, 0, 0, 0") != std::string::npos;
  }
  // Presses Ctrl+M until the program is in (or out of) Zen Mode: on a loaded
  // machine a key sent while the window is still taking focus can be lost.
  bool zen_key(bool want) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      capture("xdotool windowfocus --sync " + window_ + " key ctrl+m 2>&1");
      if (eventually([&] { return zen() == want; })) return true;
    }
    return false;
  }
  // Up to 10 s: the program and the window manager share a loaded machine.
  template <class F>
  static bool eventually(F&& f) {
    for (int i = 0; i < 200; ++i) {
      if (i > 0) std::this_thread::sleep_for(50ms);
      if (f()) return true;
    }
    return false;
  }

  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::unique_ptr<Child> wm_;
  std::unique_ptr<Child> program_;
  std::string window_;
  std::filesystem::path report_ = dir_ / "R.json";
};

TEST_F(ZenWindow, AboveOthersAndUndecoratedInZenModeThenDecoratedAgain) {
  start(true);
  EXPECT_TRUE(eventually([&] { return above(); })) << "a floating session's window stays on top";
  EXPECT_FALSE(undecorated());

  ASSERT_TRUE(zen_key(true));
  EXPECT_TRUE(eventually([&] { return undecorated(); })) << capture("xprop -id " + window_ + " 2>&1");
  EXPECT_TRUE(above());

  ASSERT_TRUE(zen_key(false));
  EXPECT_TRUE(eventually([&] { return !undecorated(); })) << "decorations back";
  EXPECT_TRUE(above());
}

TEST_F(ZenWindow, ANormalLevelStaysNormalInZenMode) {
  start(false);
  ASSERT_TRUE(zen_key(true));
  EXPECT_TRUE(eventually([&] { return undecorated(); }));
  EXPECT_FALSE(above());
}

}  // namespace
