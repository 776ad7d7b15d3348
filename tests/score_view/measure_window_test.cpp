// Dense measures in a real window (SDL's offscreen driver, Mesa) with the
// embedded fonts, written out as a screenshot: chords with seconds, beams,
// accidentals, ties across the bar line, two voices, lyrics, dynamics,
// articulations and triplets. Every note region holds ink.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <string>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "runtime/window_loop.h"
#include "score_view/colors.h"
#include "score_view/measure.h"
#include "score_view/notation_sheet.h"
#include "theme/theme.h"
#include "ui/panels.h"

namespace {

using notation::NoteDuration;

// Runs the sheet alone on a chart the test fills in before the first frame. The paper behind it
// has the colour the ink check later compares pixels with.
class Host final : public runtime::App {
 public:
  void ui(ui::Context& ctx, runtime::Frame&) override {
    theme::Theme(theme::Theme::Light).apply(ctx);
    const auto colors = score_view::score_colors(theme::Theme::Light);
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.central(ui::PanelFrame{.fill = ui::Color32::from_premultiplied(colors.paper)}, [&] {
      score_view::notation_sheet(ctx, chart, edit, std::nullopt, std::nullopt, false, 0);
    });
    // Read after the sheet has run in this pass, because the sheet publishes the regions. The list
    // is replaced each frame, so after the loop it matches the last picture.
    regions = chart_view::chart_hit_regions(ctx);
  }
  model::Chart chart;
  score_view::ScoreEditState edit;
  std::vector<chart_view::HitRegion> regions;
};

// Derives the pitch from the staff step plus the alteration, so spelling and sound agree: step 31
// with alteration 1 sounds a semitone above the natural of step 31.
notation::MidiNote n(std::uint32_t start, std::int16_t step, NoteDuration d, int alteration = 0, std::uint8_t voice = 0) {
  notation::MidiNote m;
  m.start = start;
  m.spelling = step;
  m.pitch = static_cast<std::uint8_t>(score_view::natural_pitch(step) + alteration);
  m.duration = d;
  m.voice = voice;
  return m;
}

model::Chart dense_chart() {
  model::Chart c = model::Chart::make_default();
  c.meter = "4/4";
  c.fixedBarsPerRow = true;
  c.barsPerRow = 2;
  c.notation.visible = true;
  c.bars.assign(4, model::Bar{});
  using D = NoteDuration;
  auto& a = c.bars[0].notation.notes;
  a = {n(0, 28, D::Quarter), n(0, 29, D::Quarter), n(0, 30, D::Quarter),  // C-D-E: a second
       n(480, 31, D::Eighth, 1), n(720, 33, D::Eighth), n(960, 35, D::Sixteenth), n(1080, 36, D::Sixteenth),
       n(1200, 38, D::Sixteenth, 1), n(1320, 37, D::Sixteenth), n(1440, 34, D::Quarter)};
  a[0].lyric = "Hel";
  a[3].lyric = "lo";
  a[4].dynamic = "mf";
  a[5].articulation = "staccato";
  a[6].articulation = "accent";
  // This note, step 34 at tick 1440, lasts 480 ticks and ends on the bar line at 1920; the next
  // measure opens with step 34, so the tie has a partner.
  a.back().tie = true;
  auto& b = c.bars[1].notation.notes;
  b = {n(0, 34, D::Quarter), n(480, 40, D::TripletEighth), n(640, 41, D::TripletEighth), n(800, 39, D::TripletEighth),
       n(960, 31, D::DottedQuarter, -1), n(1440, 31, D::Eighth), n(1680, 31, D::Eighth, 1),
       n(0, 24, D::Half, 0, 1), n(960, 26, D::Half, 0, 1)};
  b[0].dynamic = "p";
  b[4].slur = true;
  b[4].lyric = "a very long syllable";
  return c;
}

TEST(MeasureWindow, DenseMeasures) {
  // Set before the window opens, since SDL and Mesa read these when they start; the final 1
  // replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  auto opened = runtime::WindowLoop::open("Varnok", options);
  ASSERT_TRUE(opened) << opened.error();
  auto loop = std::move(*opened);
  // Points into the app the creator hands over to the loop, so it can be used only while the loop
  // lives.
  Host* host = nullptr;
  runtime::AppCreator creator = [&](runtime::CreationContext&) {
    auto made = std::make_unique<Host>();
    made->chart = dense_chart();
    host = made.get();
    return made;
  };
  loop->create_app(creator);
  loop->capture_frames(true);
  for (int i = 0; i < 8; ++i) loop->step(0.02);
  loop->run_frame();
  int w = 0, h = 0;
  const auto pixels = loop->read_pixels(w, h);
  // Written before the checks, so a failed one still leaves a picture to look at.
  stbi_write_png(VARNOK_BINARY_DIR "/score_dense_measures.png", w, h, 4, pixels.data(), w * 4);

  const auto paper = score_view::score_colors(theme::Theme::Light).paper;
  std::size_t notes = 0;
  for (const auto& r : host->regions) {
    if (r.kind != chart_view::RegionKind::Note) continue;
    ++notes;
    bool ink = false;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height) && !ink; ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width) && !ink; ++x) {
        const std::uint8_t* px = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        // Sums the distance from the paper over three channels: 40 in each gives 120 and is not
        // yet ink, 41 in each is. The first inked pixel ends both loops.
        ink = std::abs(px[0] - paper.r) + std::abs(px[1] - paper.g) + std::abs(px[2] - paper.b) > 120;
      }
    }
    EXPECT_TRUE(ink) << "note " << *r.chord << " of measure " << r.bar + 1;
  }
  // Ten notes in the first measure and nine in the second; without this count the loop would also
  // pass with no note regions.
  EXPECT_EQ(notes, 19u);
}

}  // namespace
