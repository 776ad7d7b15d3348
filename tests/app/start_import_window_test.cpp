// The start dialog, its templates page, the import dialog with results and
// the drop overlay, drawn by the editor in a real window (SDL's offscreen
// driver, Mesa) with the embedded fonts, written out as screenshots.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "chart_view/fonts.h"
#include "runtime/window_loop.h"
#include "support/scratch_dir.h"
#include "theme/theme.h"

#include "app/varovi_app.h"

namespace {

namespace fs = std::filesystem;

// Runs the editor inside a real window loop and drives it by setting its public fields, so no
// mouse or keyboard input takes part. The host owns the editor and passes it every frame over the
// whole screen; it is itself handed to the loop, and the fixture keeps a plain pointer to reach
// the editor. The one test changes a field, lets frames run until the picture is settled, then
// takes a screenshot. The dialogs are checked through their open flags, the drop overlay through
// the summed pixel brightness before, during and after it.
class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame& frame) override { editor->ui(ctx, ctx.screen_rect(), frame); }
  std::unique_ptr<app::VaroviApp> editor;
};

class StartImportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables must be set before the window opens, because SDL and Mesa read them while
    // they start. The last argument replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    storage::Store store(dir_ / "guest");
    fs::create_directories(store.library_dir());
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
    options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
    auto opened = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(opened) << opened.error();
    loop_ = std::move(*opened);
    // Captures the local store by reference, so it must run before SetUp returns.
    runtime::AppCreator creator = [&](runtime::CreationContext& c) {
      theme::Theme(theme::Theme::Dark).apply(c.ui);
      auto host = std::make_unique<Host>();
      app::Session session;
      session.workspace_root = store.library_dir();
      host->editor = std::make_unique<app::VaroviApp>(c.ui, store, session, std::nullopt, false,
                                                      app::EditorServices(app::session_files()));
      host_ = host.get();
      return host;
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
    library_ = store.library_dir();
  }
  void TearDown() override {
    // TearDown also runs when an assertion ended SetUp early, and then there is no host.
    if (host_) host_->editor->on_exit();
  }
  void settle() {
    // Twelve steps of 0.02 add up to 0.24. Each screenshot and brightness reading in the test
    // comes after such a wait.
    for (int i = 0; i < 12; ++i) loop_->step(0.02);
    loop_->run_frame();
  }
  void shot(const std::string& name) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    ASSERT_EQ(w, 1024);
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), w, h, 4, rgba.data(), w * 4);
  }

  // Sums red, green and blue and skips alpha. A white pixel adds 765, a black one 0, so two sums
  // compare only at the same window size.
  double brightness() {
    int w = 0, h = 0;
    double sum = 0;
    const std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
    return sum;
  }

  test_support::ScratchDir dir_;
  std::unique_ptr<runtime::WindowLoop> loop_;
  Host* host_ = nullptr;
  fs::path library_;
};

TEST_F(StartImportWindow, StartDialogImportDialogAndDropOverlay) {
  app::VaroviApp& e = *host_->editor;
  e.start_dialog_open = true;
  settle();
  shot("start_dialog_main.png");
  e.start_templates_page = true;
  settle();
  shot("start_dialog_templates.png");
  ASSERT_TRUE(e.start_dialog_open);

  e.start_dialog_open = false;
  e.import.dialog_open = true;
  e.import.destination = library_;
  e.import.rows = {
      {"/home/ana/Scores/Autumn Leaves.musicxml", "32 measures \u00b7 96 notes \u00b7 1 staves",
       {"Bar 12: a grace note was dropped.", "Bar 30: the fermata was dropped."}, library_ / "Autumn Leaves.json"},
      {"/home/ana/Scores/Blue Bossa.mid", "16 measures \u00b7 64 notes \u00b7 2 staves", {},
       library_ / "Blue Bossa.json"},
      {"/home/ana/Scores/Broken.mxl", "Import failed", {"The archive holds no score."}, std::nullopt},
  };
  settle();
  shot("import_dialog_results.png");
  ASSERT_TRUE(e.import.dialog_open);

  // The dialog has to be gone before the reference brightness is taken.
  e.close_import_dialog();
  settle();
  const double before = brightness();
  e.hovered_files = {"/home/ana/Scores/Song.mid"};
  settle();
  shot("file_drop_overlay.png");
  // The overlay darkens the chart under it to well under half.
  EXPECT_LT(brightness(), before / 2);
  e.hovered_files.clear();
  settle();
  // A twentieth is a tolerance of 5 percent either way.
  EXPECT_NEAR(brightness(), before, before / 20) << "gone with the drag";
}

}  // namespace
