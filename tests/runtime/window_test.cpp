// Real windows: the SDL offscreen driver for a screenshot without any X
// server, and an X server of the test's own (Xvfb) for the window's options,
// idle cost and wake-ups, checked from outside with xprop and xwininfo.
#include <gtest/gtest.h>

#include <imgui.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <regex>

#include "process.h"
#include "runtime/window_loop.h"
#include "theme/ui_theme.h"

namespace {

using namespace std::chrono_literals;
using runtime_test::Child;
using runtime_test::capture;

const std::string kProbe = VARNOK_BINARY_DIR "/tests/runtime/window_probe";

// Paints two theme colours over the cleared window.
class Swatches final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame&) override {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    auto fill = [&](ImVec2 a, ImVec2 b, ui::Color32 design) {
      ui::Color32 c = theme::color(ctx, design);
      list->AddRectFilled(a, b, IM_COL32(c.r, c.g, c.b, c.a));
    };
    fill(ImVec2(100, 100), ImVec2(300, 200), ui::Color32::hex(0xd8bb7d));  // selection stroke
    fill(ImVec2(400, 100), ImVec2(600, 200), ui::Color32::hex(0x2a2d2b));  // window fill
    // Toolkit widgets, for the eye: text in the theme's text colour, a button.
    ImGui::SetNextWindowPos(ImVec2(100, 250));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Varnok");
    ImGui::Button("Apply");
    ImGui::End();
  }
};

ui::Color32 pixel(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void expect_near(ui::Color32 got, ui::Color32 want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1) << what;
  EXPECT_NEAR(got.g, want.g, 1) << what;
  EXPECT_NEAR(got.b, want.b, 1) << what;
}

// One frame of Swatches in a real window, read back and checked.
void expect_swatches(const char* png) {
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {640, 400}, ui::Vec2{360, 220}};
  auto loop = runtime::WindowLoop::open("Varnok", options);
  ASSERT_TRUE(loop) << loop.error();
  runtime::AppCreator creator = [](runtime::CreationContext& c) {
    theme::Theme(theme::Theme::Sepia).apply(c.ui);
    return std::make_unique<Swatches>();
  };
  (*loop)->create_app(creator);
  (*loop)->capture_frames(true);
  for (int i = 0; i < 10 && (*loop)->frames() < 2; ++i) (*loop)->step(0.05);
  ASSERT_GE((*loop)->frames(), 1u);

  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba = (*loop)->read_pixels(w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + png).c_str(), w, h, 4, rgba.data(), w * 4);
  expect_near(pixel(rgba, w, 10, 10), ui::Color32::hex(0xf4ead5), "clear colour: Sepia's panel fill");
  expect_near(pixel(rgba, w, 630, 390), ui::Color32::hex(0xf4ead5), "clear colour, far corner");
  expect_near(pixel(rgba, w, 200, 150), ui::Color32::hex(0x7f4f1a), "Sepia's selection stroke");
  expect_near(pixel(rgba, w, 500, 150), ui::Color32::hex(0xf0e5d0), "Sepia's window fill");
}

TEST(OffscreenWindow, OneFrameInTheThemesColours) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  expect_swatches("offscreen_window.png");
}

class XWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
  }
  std::unique_ptr<Child> start_probe(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{kProbe};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto child = std::make_unique<Child>(argv);
    EXPECT_TRUE(child->wait_for(is_frame, 0, 20s)) << "the window drew no frame";
    return child;
  }
  // The probe's window, found by its class.
  static std::string window_id() {
    std::string id = capture("xdotool search --classname com.quillet.editor | head -1");
    return id.substr(0, id.find('\n'));
  }
  static bool is_frame(const std::string& l) { return l.rfind("frame ", 0) == 0; }
  static std::size_t count_frames(const std::vector<Child::Line>& lines) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) { return is_frame(l.text); }));
  }

  runtime_test::Xvfb xvfb_;
};

TEST_F(XWindow, TitleClassAndSizeLimits) {
  auto probe = start_probe();
  std::string id = window_id();
  std::string props = capture("LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME _NET_WM_NAME WM_CLASS WM_NORMAL_HINTS 2>&1");
  EXPECT_TRUE(std::regex_search(props, std::regex("WM_NAME\\([A-Z0-9_-]+\\) = \"Varnok\""))) << props;
  EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Varnok\""), std::string::npos) << props;
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"com.quillet.editor\", \"com.quillet.editor\""), std::string::npos) << props;
  EXPECT_NE(props.find("program specified minimum size: 360 by 220"), std::string::npos) << props;

  // The window is mapped once its first frame is on screen.
  std::string info;
  for (int i = 0; i < 50 && info.find("IsViewable") == std::string::npos; ++i) {
    if (i > 0) std::this_thread::sleep_for(100ms);
    info = capture("xwininfo -id " + id + " 2>&1");
  }
  EXPECT_NE(info.find("Width: 1024"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 680"), std::string::npos) << info;
  // Centred on the 1280 x 800 screen.
  EXPECT_NE(info.find("Absolute upper-left X:  128"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  60"), std::string::npos) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
}

// The frame is read back before it is presented: after the swap Mesa under
// Xvfb gives nothing from the front buffer.
TEST_F(XWindow, ScreenshotHoldsTheFrame) { expect_swatches("x_window.png"); }

TEST_F(XWindow, IdleCostsNothing) {
  auto probe = start_probe();
  std::this_thread::sleep_for(1s);  // start-up frames settle
  // Two tries: a loaded machine may steal a tick from the measurement.
  double used = 1;
  std::size_t frames = 0;
  for (int attempt = 0; attempt < 2 && (used >= 0.05 || frames > 0); ++attempt) {
    std::size_t before_frames = count_frames(probe->lines());
    double before = probe->cpu_seconds();
    std::this_thread::sleep_for(5s);
    used = probe->cpu_seconds() - before;
    frames = count_frames(probe->lines()) - before_frames;
  }
  EXPECT_LT(used, 0.05) << "seconds of processor time over 5 s";
  EXPECT_EQ(frames, 0u) << "frames drawn without input";

  // Input still wakes it.
  std::size_t seen = probe->lines().size();
  capture("xdotool search --classname com.quillet.editor | head -1 | xargs -I{} xdotool mousemove --window {} 200 200");
  EXPECT_TRUE(probe->wait_for(is_frame, seen, 5s)) << "pointer movement drew no frame";
}

TEST_F(XWindow, RepaintFromAWorkerWakesTheLoopForTheNextFrame) {
  auto probe = start_probe({"--wake-after", "1.5"});
  auto requested = probe->wait_for([](const std::string& l) { return l.rfind("requested ", 0) == 0; }, 0, 20s);
  ASSERT_TRUE(requested);
  auto next = probe->wait_for(is_frame, *requested, 5s);
  ASSERT_TRUE(next) << "no frame after the request";
  auto lines = probe->lines();
  EXPECT_NE(lines[*next].text.find("worker finished"), std::string::npos) << lines[*next].text;
  EXPECT_NE(lines[*next].text.find("tests/runtime/window_probe.cpp:"), std::string::npos) << lines[*next].text;
  double asked = std::stod(lines[*requested].text.substr(10));
  double drawn = std::stod(lines[*next].text.substr(6));
  EXPECT_LT(drawn - asked, 0.5) << "seconds from the request to the frame";
}

TEST_F(XWindow, ViewportCommandsReachTheXWindow) {
  auto probe = start_probe({"--commands"});
  // xprop reads each property with a request of its own, so one reading can
  // straddle the probe's commands: poll until a whole reading shows them all.
  const char* title = "_NET_WM_NAME(UTF8_STRING) = \"Blues — Varnok\"";
  const char* wm_name = "WM_NAME(UTF-8) = \"Blues — Varnok\"";
  const char* min_size = "program specified minimum size: 400 by 300";
  auto applied = [&](const std::string& props, const std::string& info) {
    return props.find(title) != std::string::npos && props.find(wm_name) != std::string::npos &&
           props.find(min_size) != std::string::npos && info.find("Width: 800") != std::string::npos &&
           info.find("Height: 600") != std::string::npos;
  };
  std::string props, info;
  for (int i = 0; i < 50 && !applied(props, info); ++i) {
    if (i > 0) std::this_thread::sleep_for(100ms);
    std::string id = window_id();
    props = capture("LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME _NET_WM_NAME WM_NORMAL_HINTS 2>&1");
    info = capture("xwininfo -id " + id + " 2>&1");
  }
  EXPECT_NE(props.find(title), std::string::npos) << props;
  EXPECT_NE(props.find(wm_name), std::string::npos) << props;
  EXPECT_NE(props.find(min_size), std::string::npos) << props;
  EXPECT_NE(info.find("Width: 800"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
}

TEST_F(XWindow, CloseRequestCanBeCancelledThenCloses) {
  auto probe = start_probe({"--cancel-close-once"});
  std::size_t seen = probe->lines().size();
  kill(probe->pid(), SIGTERM);  // SDL turns it into a close request
  ASSERT_TRUE(probe->wait_for([](const std::string& l) { return l == "cancelled"; }, seen, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(waitpid(probe->pid(), nullptr, WNOHANG), 0) << "the window closed although the close was cancelled";
  kill(probe->pid(), SIGTERM);
  EXPECT_TRUE(probe->wait_for([](const std::string& l) { return l == "on_exit"; }, seen, 5s));
  int status = -1;
  for (int i = 0; i < 50 && waitpid(probe->pid(), &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  probe->forget();
}

// The loop keeps one system cursor per kind: asking for each of them, the
// last ones too, and closing must leave the process whole.
TEST_F(XWindow, EveryCursorKindShowsAndTheWindowClosesCleanly) {
  auto probe = start_probe({"--cursors"});
  ASSERT_TRUE(probe->wait_for([](const std::string& l) { return l == "cursors"; }, 0, 10s));
  kill(probe->pid(), SIGTERM);
  int status = -1;
  for (int i = 0; i < 50 && waitpid(probe->pid(), &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  probe->forget();
}

}  // namespace
