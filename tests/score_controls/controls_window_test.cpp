// The score controls in a real window on an X server of the test's own,
// clicked with xdotool: "Partitura" switches the view and brings out the
// preview, a note-value button opens the strip. The probe writes a
// screenshot of the palette, the toggle and the signature popover.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "runtime/process.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::capture;
using runtime_test::Child;

const std::string kProbe = VARNOK_BINARY_DIR "/tests/score_controls/controls_probe";
const std::string kShot = VARNOK_BINARY_DIR "/score_controls.png";

TEST(ScoreControlsWindow, ClicksReachTheToggleAndTheNoteValueStrip) {
  runtime_test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
  unsetenv("SDL_VIDEODRIVER");
  std::filesystem::remove(kShot);
  Child probe({kProbe, "--png", kShot});
  std::map<std::string, std::pair<int, int>> at;
  for (const char* what : {"partitura", "quarter"}) {
    const std::string prefix = std::string("at ") + what + " ";
    auto line = probe.wait_for([&](const std::string& l) { return l.starts_with(prefix); }, 0, 20s);
    ASSERT_TRUE(line) << "the probe did not report " << what;
    std::istringstream in(probe.lines()[*line].text.substr(prefix.size()));
    in >> at[what].first >> at[what].second;
  }
  std::string window = capture("xdotool search --classname com.quillet.editor | head -1");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  auto click = [&](std::pair<int, int> p) {
    capture("xdotool mousemove --window " + window + " " + std::to_string(p.first) + " " + std::to_string(p.second) +
            " sleep 0.2 click 1");
  };
  const std::size_t from = probe.lines().size();
  click(at["partitura"]);
  EXPECT_TRUE(probe.wait_for([](const std::string& l) { return l == "staff 1"; }, from, 10s)) << "no switch";
  click(at["quarter"]);
  EXPECT_TRUE(probe.wait_for([](const std::string& l) { return l == "strip 1"; }, from, 10s)) << "no strip";
  std::this_thread::sleep_for(250ms);
  // The strip stays while the pointer rests on it; the screenshot shows it with the popover.
  capture("xdotool mousemove --window " + window + " " + std::to_string(at["quarter"].first + 60) + " " +
          std::to_string(at["quarter"].second));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(std::filesystem::exists(kShot)) << "the screenshot " << kShot;
}

}  // namespace
