// The open and save panels in a real window (SDL's offscreen driver, Mesa),
// with the embedded fonts and the program's base look, written out as
// screenshots: the open panel, the save panel, and its replace question.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include <fstream>

#include "chart_view/fonts.h"
#include "dialog/file_panel.h"
#include "runtime/window_loop.h"
#include "support/scratch_dir.h"
#include "theme/theme.h"

namespace {

namespace fs = std::filesystem;

// Runs the panel inside a real window loop and saves what it draws as PNG files. The test pushes a
// request into questions, and the next ui() call moves it into the dialog, clears the list so that
// it is asked once, and draws the panel. The fixture opens the loop, keeps a plain pointer to this
// app and provides settling, screenshots and key presses.
class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame&) override {
    for (auto& q : questions) dialog::ask(ctx, "shot", std::move(q));
    questions.clear();
    dialog::show_file_panel(ctx);
  }
  std::vector<dialog::FilePanelRequest> questions;
};

class FilePanelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL and Mesa read these from the environment while the window and its GL context are made,
    // so they must be set before open().
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    fs::create_directories(dir_ / "Vazarediri" / "Standards");
    fs::create_directories(dir_ / "Vazarediri" / "Setlists");
    for (const char* name : {"Autumn Leaves.json", "Blue Bossa.json", "So What.quillet", "notes.txt"}) {
      std::ofstream(dir_ / "Vazarediri" / name) << "{}";
    }
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
    options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
    auto opened = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(opened) << opened.error();
    loop_ = std::move(*opened);
    runtime::AppCreator creator = [this](runtime::CreationContext& c) {
      theme::Theme(theme::Theme::Dark).apply(c.ui);
      auto host = std::make_unique<Host>();
      // Borrowed: ownership leaves with the returned pointer, and host_ is there just so the test
      // can reach questions.
      host_ = host.get();
      return host;
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
  }
  void settle() {
    // Twelve steps of 0.02 add up to 0.24, time for the panel to come to rest before the last
    // frame is drawn for the screenshot.
    for (int i = 0; i < 12; ++i) loop_->step(0.02);
    loop_->run_frame();
  }
  void shot(const std::string& name) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    // A failed ASSERT leaves shot() alone; the test body carries on with its next step.
    ASSERT_EQ(w, 1024);
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), w, h, 4, rgba.data(), w * 4);
  }
  void press(SDL_Keycode key) {
    // Settling after each event puts key down and key up into separate frames.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.keysym.sym = key;
      SDL_PushEvent(&e);
      settle();
    }
  }

  test_support::ScratchDir dir_;
  std::unique_ptr<runtime::WindowLoop> loop_;
  Host* host_ = nullptr;
};

TEST_F(FilePanelWindow, OpenAndSavePanelsAndTheReplaceQuestion) {
  const dialog::FileFilter charts{"Quillet chart", {"json", "quillet"}};
  host_->questions.push_back({.title = "Open chart", .folder = dir_ / "Vazarediri", .filter = charts});
  settle();
  shot("file_panel_open.png");
  // The open panel was not answered, so this request replaces it.
  host_->questions.push_back({.kind = dialog::FilePanelRequest::Kind::Save, .title = "Save chart",
                              .folder = dir_ / "Vazarediri", .filter = dialog::FileFilter{"Quillet chart", {"json"}},
                              .suggested_name = "Blue Bossa.json"});
  settle();
  shot("file_panel_save.png");
  press(SDLK_RETURN);  // the name field has the focus: Enter saves, onto a file that is there
  shot("file_panel_replace.png");
}

}  // namespace
