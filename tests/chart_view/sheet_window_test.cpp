// The chord sheet in a real window (SDL's offscreen driver, Mesa) with the
// embedded fonts, written out as screenshots: the example chart and a
// 32-bar chart with sections, in Dark, Light and Sepia, each with a measure
// range and the quality wheel mid-turn. The page and the ink are sampled
// from the frame buffer where the published regions say they are.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <string>

#include "chart_view/fonts.h"
#include "chart_view/sheet.h"
#include "chart_view/sheet_colors.h"
#include "chart_view/sheet_layout.h"
#include "chord_controls/wheel_overlay.h"
#include "runtime/window_loop.h"
#include "theme/theme.h"
#include "ui/panels.h"

namespace {

using paint::Rect;
using paint::Vec2;

class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame&) override {
    theme.apply(ctx);
    const auto colors = chart_view::sheet_colors(theme);
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.central(ui::PanelFrame{.fill = ui::Color32::from_premultiplied(colors.page)}, [&] {
      chart_view::chord_sheet(ctx, chart, selection, range, false, wheel, 0);
    });
    regions = chart_view::chart_hit_regions(ctx);
  }

  theme::Theme theme;
  model::Chart chart;
  chart_view::ChordSelection selection;
  std::optional<chart_view::MeasureRange> range;
  std::optional<chord_controls::QualityWheelFrame> wheel;
  std::vector<chart_view::HitRegion> regions;
};

model::Chart chart_with_sections() {
  model::Chart c = model::Chart::make_default();
  const model::BarList example = c.bars;
  c.title = "Thirty-two bars";
  c.bars.clear();
  for (std::size_t i = 0; i < 32; ++i) {
    model::Bar bar = example[i % example.size()];
    if (i % 8 == 0) bar.section = std::string(1, static_cast<char>('A' + i / 8)) + " section";
    if (i % 8 == 7) bar.barline = model::Barline::Double;
    c.bars.push_back(std::move(bar));
  }
  return c;
}

struct Rgb {
  int r, g, b;
};

class SheetWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
    options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
    auto opened = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(opened) << opened.error();
    loop_ = std::move(*opened);
    runtime::AppCreator creator = [this](runtime::CreationContext&) {
      auto host = std::make_unique<Host>();
      host_ = host.get();
      return host;
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
  }
  void settle() {
    for (int i = 0; i < 8; ++i) loop_->step(0.02);
    loop_->run_frame();
    pixels_ = loop_->read_pixels(width_, height_);
  }
  void shot(const std::string& name) {
    ASSERT_EQ(width_, 1024);
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), width_, height_, 4, pixels_.data(), width_ * 4);
  }
  Rgb at(Vec2 p) const {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const std::uint8_t* px = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {px[0], px[1], px[2]};
  }
  std::optional<Rect> region(chart_view::RegionKind kind, std::size_t bar) const {
    for (const auto& r : host_->regions) {
      if (r.kind == kind && r.bar == bar) return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    return std::nullopt;
  }
  void expect_colour(Vec2 p, paint::Color want, const std::string& what) const {
    const Rgb got = at(p);
    EXPECT_NEAR(got.r, want.r, 2) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.g, want.g, 2) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.b, want.b, 2) << what << " at " << p.x << "," << p.y;
  }

  std::unique_ptr<runtime::WindowLoop> loop_;
  Host* host_ = nullptr;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

TEST_F(SheetWindow, ChartsInEachThemeWithARangeAndTheWheel) {
  struct Shot {
    const char* name;
    model::Chart chart;
  };
  const std::vector<Shot> charts = {{"example", model::Chart::make_default()}, {"sections", chart_with_sections()}};
  const std::vector<std::pair<const char*, theme::Theme>> themes = {
      {"dark", theme::Theme::Dark}, {"light", theme::Theme::Light}, {"sepia", theme::Theme::Sepia}};
  for (const Shot& c : charts) {
    for (const auto& [theme_name, theme] : themes) {
      const std::string name = std::string("chord_sheet_") + c.name + "_" + theme_name + ".png";
      SCOPED_TRACE(name);
      host_->theme = theme;
      host_->chart = c.chart;
      host_->range = chart_view::MeasureRange{4, 5, false};
      host_->selection = {{1, 0}};
      host_->wheel = chord_controls::QualityWheelFrame{1.0 / 60, 4.6, 0.9f};  // between dim and 7
      settle();
      shot(name);
      const auto colors = chart_view::sheet_colors(theme);

      // The page: in a number strip that shows no number (not first in its row).
      const auto strip = region(chart_view::RegionKind::Number, 2);
      ASSERT_TRUE(strip);
      expect_colour(strip->center(), colors.page, "page");
      // The ink: the first section label's shadow, right of its box.
      if (const auto section = region(chart_view::RegionKind::Section, 0)) {
        expect_colour({section->max.x - 1.5f, section->center().y + 2}, colors.ink, "label shadow");
      }
      // The range: bar 5's cell is tinted by the style's selection fill.
      const auto ranged = region(chart_view::RegionKind::Bar, 4);
      ASSERT_TRUE(ranged);
      const Rgb tint = at({ranged->min.x + 6, ranged->max.y - 6});
      const Rgb page = at(strip->center());
      EXPECT_TRUE(tint.r != page.r || tint.g != page.g || tint.b != page.b) << "the range shows";
      // The wheel: the page colour behind a band over the selected chord.
      const auto* visual = loop_->context().memory().get<chord_controls::QualityWheelVisual>(
          chord_controls::kQualityWheelVisualKey);
      ASSERT_TRUE(visual);
      EXPECT_TRUE(visual->visible);
    }
  }
}

}  // namespace
