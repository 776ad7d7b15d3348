// The score in a real window (SDL's offscreen driver, Mesa) with the embedded
// fonts, written out as screenshots in Dark, Light and Sepia: two staves, a
// key and a time change, endings, repeats, sections and chords. The paper,
// the staff lines and the marks are sampled where the regions say they are.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <string>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "runtime/window_loop.h"
#include "score_view/colors.h"
#include "score_view/layout.h"
#include "score_view/notation_sheet.h"
#include "theme/theme.h"
#include "ui/panels.h"

namespace {

using paint::Rect;
using paint::Vec2;

class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame&) override {
    theme.apply(ctx);
    const auto colors = score_view::score_colors(theme);
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.central(ui::PanelFrame{.fill = ui::Color32::from_premultiplied(colors.paper)}, [&] {
      score_view::notation_sheet(ctx, chart, edit, selection, std::nullopt, false, 0);
    });
    regions = chart_view::chart_hit_regions(ctx);
    layout = score_view::kept_layout(ctx.memory());
  }

  theme::Theme theme;
  model::Chart chart;
  score_view::ScoreEditState edit;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  std::vector<chart_view::HitRegion> regions;
  std::shared_ptr<const score_view::ScoreLayout> layout;
};

model::Chart score_chart() {
  model::Chart c = model::Chart::make_default();
  c.title = "Two staves";
  c.meter = "4/4";
  c.fixedBarsPerRow = true;
  c.barsPerRow = 4;
  c.notation.visible = true;
  c.notation.key.fifths = 2;
  c.notation.staves = {notation::Staff{notation::Clef::Treble}, notation::Staff{notation::Clef::Bass}};
  const model::BarList example = c.bars;
  c.bars.clear();
  for (std::size_t i = 0; i < 12; ++i) {
    model::Bar bar = example[i % example.size()];
    bar.notation = {};
    c.bars.push_back(std::move(bar));
  }
  c.bars[0].section = "Intro";
  c.bars[4].section = "Verse with a rather long name";
  c.bars[2].notation.signatures.key = notation::KeySignature{-3};
  c.bars[2].notation.signatures.meter = notation::TimeSignature{3, 4};
  c.bars[5].notation.signatures.meter = notation::TimeSignature{6, 8};
  c.bars[6].notation.signatures.clefs[1] = notation::Clef{notation::Clef::Alto};
  c.bars[1].notation.repeatStart = true;
  c.bars[3].notation.repeatEnd = true;
  c.bars[3].notation.ending = 1;
  c.bars[4].notation.ending = 2;
  c.bars[7].barline = model::Barline::Double;
  c.bars[9].notation.review = {"Check the rhythm"};
  return c;
}

struct Rgb {
  int r, g, b;
};

class ScoreWindow : public ::testing::Test {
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
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), width_, height_, 4, pixels_.data(), width_ * 4);
  }
  Rgb at(Vec2 p) const {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const std::uint8_t* px = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {px[0], px[1], px[2]};
  }
  std::optional<Rect> region(chart_view::RegionKind kind, std::size_t bar, std::optional<std::size_t> index = {}) const {
    for (const auto& r : host_->regions) {
      if (r.kind == kind && r.bar == bar && r.chord == index) return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    return std::nullopt;
  }
  void expect_colour(Vec2 p, paint::Color want, const std::string& what, int tolerance = 2) const {
    const Rgb got = at(p);
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " at " << p.x << "," << p.y;
  }
  // Whether any pixel of the rectangle differs from the paper.
  bool inked(const Rect& r, paint::Color paper) const {
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
      for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
        const Rgb c = at({static_cast<float>(x), static_cast<float>(y)});
        if (std::abs(c.r - paper.r) + std::abs(c.g - paper.g) + std::abs(c.b - paper.b) > 60) return true;
      }
    }
    return false;
  }

  std::unique_ptr<runtime::WindowLoop> loop_;
  Host* host_ = nullptr;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

TEST_F(ScoreWindow, TwoStavesInEachTheme) {
  const std::vector<std::pair<const char*, theme::Theme>> themes = {
      {"dark", theme::Theme::Dark}, {"light", theme::Theme::Light}, {"sepia", theme::Theme::Sepia}};
  for (const auto& [theme_name, theme] : themes) {
    const std::string name = std::string("score_sheet_") + theme_name + ".png";
    SCOPED_TRACE(name);
    host_->theme = theme;
    host_->chart = score_chart();
    host_->selection = {{1, 0}};
    settle();
    shot(name);
    ASSERT_EQ(width_, 1024);
    ASSERT_TRUE(host_->layout);
    const auto colors = score_view::score_colors(theme);
    const float u = host_->layout->u;

    // Paper in the middle of an empty measure's first staff space, the staff
    // line just above it.
    const Rect bar = *region(chart_view::RegionKind::Bar, 1);
    const float top_line = bar.min.y + host_->layout->systems[0].staff_tops[0];
    const float x = bar.center().x;
    expect_colour({x, top_line + 0.5f * u}, colors.paper, "paper");
    expect_colour({x, top_line}, colors.staff_line, "staff line", 40);
    // The marks stand inside their boxes: clef, key and time each put ink there.
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_TRUE(inked(*region(chart_view::RegionKind::Clef, 0, k), colors.paper)) << "clef " << k;
      EXPECT_TRUE(inked(*region(chart_view::RegionKind::KeySignature, 0, k), colors.paper)) << "key " << k;
      EXPECT_TRUE(inked(*region(chart_view::RegionKind::TimeSignature, 0, k), colors.paper)) << "time " << k;
      EXPECT_TRUE(inked(*region(chart_view::RegionKind::KeySignature, 2, k), colors.paper)) << "key change " << k;
    }
    EXPECT_TRUE(inked(*region(chart_view::RegionKind::Clef, 6, 1), colors.paper)) << "alto clef";
    EXPECT_FALSE(region(chart_view::RegionKind::Clef, 6, 0));
  }
}

}  // namespace
