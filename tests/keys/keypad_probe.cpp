// A window program that shows the keypad strip and the typed-entry strip of
// an editor on a scratch profile, as the workspace lays them out, and saves a
// screenshot once the fonts and layout have settled.
//
//   keypad_probe <profile folder> <png> chart|staff|piano
#include <imgui.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "keys/keypad.h"
#include "runtime/window_loop.h"
#include "studio/chord_entry_panel.h"
#include "ui/panels.h"

namespace {

constexpr ui::Color32 kEntryStrip = ui::Color32::rgb(15, 15, 15);
constexpr ui::Color32 kSheet = ui::Color32::rgb(0, 0, 0);

// Owns one editor, prepared in the constructor, and draws the two strips from it on each frame.
// The central sheet comes last because it takes the space the top and bottom panels leave.
class Probe final : public runtime::App {
 public:
  Probe(ui::Context& ctx, storage::Store store, std::string layout) {
    app::Session session;
    model::Chart chart = model::Chart::make_default();
    // Any layout name other than "chart" shows the staff. "piano" is the staff view with the piano
    // keyboard switched on as well.
    chart.notation.visible = layout != "chart";
    session.chart = *model::Chart::normalize(std::move(chart));
    editor_ = std::make_unique<app::VaroviApp>(ctx, std::move(store), std::move(session), std::nullopt, false,
                                               app::EditorServices(app::session_files()));
    editor_->piano_keyboard = layout == "piano";
    editor_->selection.cursor = std::pair<std::size_t, std::size_t>{0, 0};
    // The dotted eighth and the sharp give the staff layout some selected keys to show: the value,
    // the dot and the accidental.
    editor_->score.duration = notation::NoteDuration::DottedEighth;
    editor_->entry_accidental = 1;
    editor_->chord_entry = "Dm7 G7 | Cmaj7 | A";
    editor_->text_entry_open = true;
  }

  void ui(ui::Context& ctx, runtime::Frame&) override {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("live_progression",
                 {.side = ui::Side::Top, .size = 20, .grows = true, .separator = true,
                  .frame = ui::PanelFrame::margin(6, kEntryStrip)},
                 [&] { studio::chord_entry_panel(*editor_, ctx); });
    panels.panel("varnok_keys",
                 {.side = ui::Side::Bottom, .size = 222, .separator = true, .frame = ui::PanelFrame{.fill = kEntryStrip}},
                 [&] { keys::keypad(*editor_, ctx); });
    panels.central(ui::PanelFrame{.fill = kSheet}, [] {});
  }

  void on_exit() override { editor_->on_exit(); }

 private:
  std::unique_ptr<app::VaroviApp> editor_;
};

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong arguments; 1 means the window or the picture failed.
  if (argc < 4) {
    std::fprintf(stderr, "usage: keypad_probe <profile folder> <png> chart|staff|piano\n");
    return 2;
  }
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {760, 420}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto loop = runtime::WindowLoop::open("Varnok", options);
  if (!loop) {
    std::fprintf(stderr, "Error: %s\n", loop.error().c_str());
    return 1;
  }
  storage::Store store{argv[1]};
  std::filesystem::create_directories(store.library_dir());
  const std::string layout = argv[3];
  // The creator captures the store and layout by reference, so both must stay alive until
  // create_app has run. The probe gets its own copies.
  runtime::AppCreator creator = [&](runtime::CreationContext& c) {
    return std::make_unique<Probe>(c.ui, store, layout);
  };
  (*loop)->create_app(creator);
  (*loop)->capture_frames(true);
  // Layout takes several frames to settle, so the pixels are read after the eighth one and not
  // after the first.
  for (int i = 0; i < 8; ++i) (*loop)->run_frame();
  int w = 0, h = 0;
  const std::vector<std::uint8_t> rgba = (*loop)->read_pixels(w, h);
  // Four bytes to a pixel and rows of w * 4 bytes without padding. stbi_write_png returns 0 on
  // failure, so an empty frame and a failed write end in the same message.
  if (w <= 0 || !stbi_write_png(argv[2], w, h, 4, rgba.data(), w * 4)) {
    std::fprintf(stderr, "Error: no frame to save\n");
    return 1;
  }
  return 0;
}
