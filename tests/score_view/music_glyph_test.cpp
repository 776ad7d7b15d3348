#include "score_view/music_glyph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score_controls/note_glyph.h"
#include "support/fixed_measurer.h"

namespace {

using paint::Rect;
using test_support::FixedMeasurer;

constexpr paint::Color kInk = paint::Color::hex(0x232725);

// With the fixed metrics one glyph at 40 points measures 20 by 50.
TEST(MusicGlyph, FittedIntoTheBoxAndCentred) {
  const FixedMeasurer fonts;
  struct Case {
    const char* name;
    std::string text;
    Rect box;
    float size;  // the font size the glyph is painted at
  };
  for (const Case& c : std::vector<Case>{
           {"twice as wide as high: scaled by the height", "\uE050", {{0, 0}, {200, 100}}, 80},
           {"tall and narrow: scaled by the width", "\uE050", {{10, 10}, {20, 210}}, 20},
           {"two glyphs are twice as wide", "\uE050\uE050", {{0, 0}, {40, 500}}, 40},
           {"smaller than the probe", "\uE4E5", {{5, 5}, {15, 30}}, 20},
       }) {
    paint::ShapeList shapes;
    paint::Painter p = paint::Painter::recording(shapes);
    score_view::paint_music_glyph(p, fonts, c.text, c.box, kInk);
    ASSERT_EQ(shapes.size(), 1u) << c.name;
    const auto& text = std::get<paint::Text>(shapes[0].shape);
    EXPECT_EQ(text.layout->format.family, paint::FontFamily::Music) << c.name;
    EXPECT_FLOAT_EQ(text.layout->format.size, c.size) << c.name;
    EXPECT_EQ(text.color, kInk) << c.name;
    const Rect drawn = Rect::from_min_size(text.pos, text.layout->size);
    EXPECT_NEAR(drawn.center().x, c.box.center().x, 1e-4) << c.name;
    EXPECT_NEAR(drawn.center().y, c.box.center().y, 1e-4) << c.name;
    EXPECT_LE(drawn.width(), c.box.width() + 1e-3) << c.name;
    EXPECT_LE(drawn.height(), c.box.height() + 1e-3) << c.name;
  }
  paint::ShapeList none;
  paint::Painter p = paint::Painter::recording(none);
  score_view::paint_music_glyph(p, fonts, "", {{0, 0}, {50, 50}}, kInk);
  EXPECT_TRUE(none.empty()) << "an empty text paints nothing";
}

TEST(NoteGlyph, TheBaseValuesSingleNoteInItsBox) {
  using notation::NoteDuration;
  const std::vector<std::pair<NoteDuration, std::u32string>> cases = {
      {NoteDuration::Whole, U"\uE1D2"},        {NoteDuration::Half, U"\uE1D3"},
      {NoteDuration::Quarter, U"\uE1D5"},      {NoteDuration::Eighth, U"\uE1D7"},
      {NoteDuration::Sixteenth, U"\uE1D9"},    {NoteDuration::ThirtySecond, U"\uE1DB"},
      {NoteDuration::DottedQuarter, U"\uE1D5"}, {NoteDuration::TripletEighth, U"\uE1D7"},
      {NoteDuration::DottedWhole, U"\uE1D2"},  {NoteDuration::TripletThirtySecond, U"\uE1DB"},
  };
  const FixedMeasurer fonts;
  for (const auto& [value, glyph] : cases) {
    EXPECT_EQ(paint::decode_utf8(score_controls::note_glyph(value)), glyph) << int(value.code());
  }
  paint::ShapeList shapes;
  paint::Painter p = paint::Painter::recording(shapes);
  score_controls::paint_note_glyph(p, fonts, NoteDuration::Half, kInk, {50, 40});
  ASSERT_EQ(shapes.size(), 1u);
  const auto& text = std::get<paint::Text>(shapes[0].shape);
  // The 19 x 23 box: min(19 / 20, 23 / 50) of 40 points.
  EXPECT_FLOAT_EQ(text.layout->format.size, 40 * 23.0f / 50);
  EXPECT_NEAR(text.pos.x + text.layout->size.x / 2, 50, 1e-4);
  EXPECT_NEAR(text.pos.y + text.layout->size.y / 2, 40, 1e-4);
  EXPECT_NEAR(text.layout->size.y, 23, 1e-4);
}

}  // namespace
