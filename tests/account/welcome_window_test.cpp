// The device start page and the sign-in screen in a real window on an X
// server of the test's own: the program's window loop in this process, real
// clicks and keys sent with xdotool at the places the diagnostics report
// gives. Screenshots "device_start_page.png" and "sign_in_screen.png" are
// left in the build folder.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "json/read.h"
#include "json/write.h"
#include "runtime/desktop.h"
#include "runtime/process.h"
#include "runtime/window_loop.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// A missing value, or one that is neither a float nor an unsigned integer, gives -1, so a wait on
// a number keeps polling instead of dereferencing a null pointer.
double number(const json::Value* v) {
  if (!v) return -1;
  if (v->is_float()) return v->as_float();
  if (v->is_unsigned()) return static_cast<double>(v->as_unsigned());
  return -1;
}

// The fixture runs the program inside the test's own thread. The program only moves on while
// loop_->step() is called, so each wait and each click has to keep drawing frames.
class WelcomeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ready()) << "Xvfb did not start";
    // A driver name inherited from the environment would override SDL's own choice, and there
    // might be no X window for xdotool to find. It has to go before the window loop opens.
    unsetenv("SDL_VIDEODRIVER");
    auto loop = runtime::WindowLoop::open(runtime::kAppName, runtime::desktop_window_options());
    ASSERT_TRUE(loop) << loop.error();
    loop_ = std::move(*loop);
    runtime::AppCreator creator = [&](runtime::CreationContext& c) {
      runtime::StartValues values{data_, report_, std::chrono::steady_clock::now(), app::session_files(), {}};
      auto app = runtime::create_app(std::move(values), c);
      // app_ is taken before ownership passes to the returned pointer. It does not own the app and
      // holds only while the app lives.
      app_ = app.get();
      return std::unique_ptr<runtime::App>(std::move(app));
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
  }

  // Reads the file afresh on each call. A report that is absent or only partly written does not
  // parse and gives nullopt, which frames_until() treats as "not yet".
  std::optional<json::Value> report() {
    std::ifstream in(report_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }
  // Frames until `done` holds of the report (at most 20 s).
  bool frames_until(const std::function<bool(const json::Value&)>& done) {
    const auto deadline = runtime_test::Clock::now() + 20s;
    while (runtime_test::Clock::now() < deadline) {
      loop_->step(0.02);
      // The window id is looked up between frames until a visible window appears, then kept. The
      // search may print several lines, and only the first is used.
      if (window_.empty()) {
        window_ = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
        window_ = window_.substr(0, window_.find('\n'));
      }
      auto r = report();
      // `done` is not asked until the window id is known, so a caller may click as soon as this
      // returns true.
      if (r && !window_.empty() && done(*r)) return true;
    }
    return false;
  }
  // The centre of the report's button or field whose label or text is `label`.
  std::optional<std::pair<int, int>> centre(const json::Value& r, const char* list, const char* key,
                                            std::string_view label) {
    const json::Value* items = r.find(list);
    if (!items) return std::nullopt;
    for (const json::Value& b : items->as_array()) {
      if (b.find(key)->as_string() != label) continue;
      // The middle is the position plus half the size, cut to whole pixels: x 100 and width 51
      // give 125. click_at() uses the result relative to the window.
      return std::pair{static_cast<int>(number(b.find("x")) + number(b.find("width")) / 2),
                       static_cast<int>(number(b.find("y")) + number(b.find("height")) / 2)};
    }
    return std::nullopt;
  }
  // Clicks at `at` while this thread keeps drawing frames.
  void click_at(std::pair<int, int> at) {
    // xdotool runs as a separate process and pauses 0.2 s between the move and the click. The loop
    // below draws for 700 ms, so the program can see the pointer arrive before the button goes
    // down.
    runtime_test::Child clicker({"xdotool", "mousemove", "--window", window_, std::to_string(at.first),
                                 std::to_string(at.second), "sleep", "0.2", "click", "1"});
    const auto until = runtime_test::Clock::now() + 700ms;
    while (runtime_test::Clock::now() < until) loop_->step(0.02);
  }
  bool click(std::string_view label) {
    std::optional<std::pair<int, int>> at;
    // The predicate stores the position as it finds the button, so the click uses the same report
    // that ended the wait.
    if (!frames_until([&](const json::Value& r) { return (at = centre(r, "buttons", "label", label)).has_value(); })) {
      return false;
    }
    click_at(*at);
    return true;
  }
  std::string screen(const json::Value& r) {
    const json::Value* gate = r.find("gate");
    return gate ? gate->find("screen")->as_string() : "editor";
  }
  std::vector<std::uint8_t> shot(const char* name, int& w, int& h) {
    // The extra steps let pending changes reach the screen before the frame that is read back. w
    // and h are set by read_pixels().
    for (int i = 0; i < 4; ++i) loop_->step(0.02);
    loop_->run_frame();
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), w, h, 4, rgba.data(), w * 4);
    return rgba;
  }

  // Members are destroyed in reverse order, so the window loop goes before the scratch directory
  // and the X server it depends on.
  runtime_test::Xvfb xvfb_;
  test_support::ScratchDir dir_;
  std::filesystem::path data_ = dir_ / "D", report_ = dir_ / "R.json";
  std::unique_ptr<runtime::WindowLoop> loop_;
  runtime::DesktopApp* app_ = nullptr;
  std::string window_;
};

TEST_F(WelcomeWindow, FromTheStartPageToTheSignInScreenAndBack) {
  ASSERT_TRUE(frames_until([&](const json::Value& r) { return screen(r) == "device_start_page"; }));
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba = shot("device_start_page.png", w, h);
  ASSERT_GT(w, 0);
  // Byte offset of column 4 in row h - 4, at four bytes a pixel: a 100 by 50 image gives (46 * 100
  // + 4) * 4 = 18416. Alpha is set to 255 below, so only the colour is compared.
  const std::size_t corner = (static_cast<std::size_t>(h - 4) * w + 4) * 4;
  EXPECT_EQ((ui::Color32{rgba[corner], rgba[corner + 1], rgba[corner + 2], 255}), ui::Color32::hex(0x090909))
      << "the page's dark fill";

  ASSERT_TRUE(click("Iniciar sesi\u00f3n para sincronizar"));
  ASSERT_TRUE(frames_until([&](const json::Value& r) { return screen(r) == "sign_in"; }));
  // Xvfb's screen is 800 high: the window grows to 700 and is centred.
  const bool grown =
      frames_until([&](const json::Value& r) { return number(&r.find("viewport")->as_array()[3]) == 700; });
  EXPECT_TRUE(grown) << json::to_pretty(report()->find("viewport") ? *report()->find("viewport") : json::Value());

  // The e-mail typed into its field, as a user types it.
  std::optional<std::pair<int, int>> field;
  // The e-mail field is found by its empty text, so this lookup has to come before the typing.
  ASSERT_TRUE(frames_until([&](const json::Value& r) { return (field = centre(r, "fields", "text", "")).has_value(); }));
  click_at(*field);
  // The keys arrive while frames_until() below draws frames. The address is then checked both in
  // the report and in the app's own form.
  runtime_test::Child typist({"xdotool", "type", "--window", window_, "--delay", "20", "ana@example.com"});
  EXPECT_TRUE(frames_until([&](const json::Value& r) { return r.find("gate")->find("email")->as_string() == "ana@example.com"; }));
  EXPECT_EQ(app_->gate().form.email, "ana@example.com");
  std::vector<std::uint8_t> signin = shot("sign_in_screen.png", w, h);
  EXPECT_EQ(h, 700);

  ASSERT_TRUE(click("\u2190 Usar sin cuenta"));
  EXPECT_TRUE(frames_until([&](const json::Value& r) { return screen(r) == "device_start_page"; }))
      << json::to_pretty(*report());
  // Going back leads to the start page without an editor having been created.
  EXPECT_EQ(app_->editor(), nullptr);
  EXPECT_EQ(app_->gate().form.email, "ana@example.com") << "the e-mail stays";
}

}  // namespace
