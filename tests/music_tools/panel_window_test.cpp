// The music tools panel in a real window (SDL's offscreen driver, Mesa) with
// the embedded fonts, over an editor showing a score with a note selected,
// written out as a screenshot. The note's caption must be painted where the
// panel says it is.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "music_tools/panel_frame.h"
#include "runtime/window_loop.h"
#include "score_fixture.h"
#include "support/scratch_dir.h"

namespace {

// In a window 1024 wide, the popup's left edge lands at 1024 - 308 - 30 = 686.
constexpr float kPanelWidth = 308;

class Host final : public runtime::App {
 public:
  Host(ui::Context& ctx, const std::filesystem::path& profile) {
    app::Session session = app_test::scored_session();
    session.active_file.reset();
    std::filesystem::create_directories(profile / "Vazarediri");
    editor = std::make_unique<app::VaroviApp>(ctx, storage::Store(profile), session, std::nullopt, false,
                                              app::EditorServices{});
    // The caption that ui() looks for describes this selection; with another note selected its
    // text could differ and `caption` would stay empty.
    editor->score.selected_note = score_view::NotationRef{1, 2};
    editor->score.duration = notation::NoteDuration::DottedQuarter;
  }

  void ui(ui::Context& ctx, runtime::Frame& frame) override {
    editor->ui(ctx, ctx.screen_rect(), frame);
    // Where the studio toolbar's popup would stand.
    ImGui::SetNextWindowPos(ImVec2(ctx.screen_rect().width() - kPanelWidth - 30, 40));
    // Equal minimum and maximum widths pin the width, while the height follows the content up to
    // 600. Like the position, this applies to the next Begin only.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kPanelWidth, 0), ImVec2(kPanelWidth, 600));
    ImGui::Begin("music_tools_host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    music_tools::panel_frame(*editor, ui::Id::key("music_popup"), kPanelWidth, 600, ctx);
    ImGui::End();
    // Read after the panel has been drawn, so its nodes are in the list. `caption` is not cleared
    // between frames and keeps the last match.
    for (const ui::AccessNode& n : ctx.accessibility()) {
      if (n.label == "Nota \u00b7 comp\u00e1s 2 \u00b7 voz 1") caption = n.rect;
    }
  }

  std::unique_ptr<app::VaroviApp> editor;
  std::optional<ui::Rect> caption;
};

TEST(MusicToolsWindow, StaffViewWithANoteSelected) {
  // Both variables have to be set before the window loop opens, because the video driver and the
  // GL renderer are picked then.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  test_support::ScratchDir dir;
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto loop = runtime::WindowLoop::open("Varnok", options);
  ASSERT_TRUE(loop) << loop.error();
  // Borrowed: the creator hands ownership of the host to the loop, so this pointer is good only
  // while `loop` lives.
  Host* host = nullptr;
  runtime::AppCreator creator = [&](runtime::CreationContext& c) {
    auto made = std::make_unique<Host>(c.ui, dir / "guest");
    host = made.get();
    return made;
  };
  (*loop)->create_app(creator);
  (*loop)->capture_frames(true);
  for (int i = 0; i < 30; ++i) (*loop)->step(0.02);
  (*loop)->run_frame();
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = (*loop)->read_pixels(width, height);
  // Also shows that one layout unit is one pixel across, which lets the caption's rectangle index
  // the pixels directly below.
  ASSERT_EQ(width, 1024);
  // The last argument is the length of a row in bytes: 1024 * 4 = 4096.
  stbi_write_png(VARNOK_BINARY_DIR "/music_tools_panel.png", width, height, 4, pixels.data(), width * 4);

  ASSERT_TRUE(host->caption);
  // Text in the caption's box: more than one shade in it.
  int lo = 255, hi = 0;
  for (int y = static_cast<int>(host->caption->min.y); y < static_cast<int>(host->caption->max.y); ++y) {
    for (int x = static_cast<int>(host->caption->min.x); x < static_cast<int>(host->caption->max.x); ++x) {
      // Compares the first of each pixel's four bytes only. At x 10, y 2 that is byte (2 * 1024 +
      // 10) * 4 = 8232.
      const int v = pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // A box of one flat colour gives 0, and a box without pixels leaves the starting values, 0 - 255
  // = -255, so both fail.
  EXPECT_GT(hi - lo, 60) << "the caption is painted";
  host->editor->on_exit();
}

}  // namespace
