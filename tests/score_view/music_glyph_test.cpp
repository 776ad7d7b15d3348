/*
 * Records what the glyph painters emit into a shape list and compares it with sizes and positions
 * worked out by hand. Fixed text metrics make those numbers exact, so no font is loaded. The first
 * tests cover fitting a glyph into a box; the later ones sort the recorded shapes by type to check
 * ledger lines, noteheads and rests. Each case paints into a fresh list, because the checks count
 * shapes.
 */
#include "score_view/music_glyph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "score_controls/note_glyph.h"
#include "support/fixed_measurer.h"

namespace {

using paint::Rect;
using test_support::FixedMeasurer;

constexpr paint::Color kInk = paint::Color::hex(0x232725);

// With the fixed metrics one glyph at 40 points inks 20 by 28.
TEST(MusicGlyph, FittedIntoTheBoxAndCentred) {
  const FixedMeasurer fonts;
  struct Case {
    const char* name;
    std::string text;
    Rect box;
    float size;  // the font size the glyph is painted at
  };
  // The size is 40 times the smaller of the width and height ratios. For the first box that is
  // min(200 / 20, 100 / 28), so the height decides; the second is 10 wide, and 10 / 20 gives 20.
  // Two glyphs ink 40 across, which fits a box 40 wide at full size.
  for (const Case& c : std::vector<Case>{
           {"twice as wide as high: scaled by the height", "\uE050", {{0, 0}, {200, 100}}, 40 * 100 / 28.f},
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
    // The layout's ink is relative to the text position, so it is moved there before it is
    // compared with the box.
    const Rect drawn = text.layout->ink.translate(text.pos);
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

// Dots and triplets do not change the glyph: a dotted quarter gets the quarter's, a triplet eighth
// the eighth's.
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
  // The 19 x 23 box: min(19 / 20, 23 / 28) of 40 points, the ink centred.
  EXPECT_FLOAT_EQ(text.layout->format.size, 40 * 23.0f / 28);
  const Rect ink = text.layout->ink.translate(text.pos);
  EXPECT_NEAR(ink.center().x, 50, 1e-4);
  EXPECT_NEAR(ink.center().y, 40, 1e-4);
  // The height is the side that fills the box; the width comes to 20 * 23 / 28, about 16.4 of the
  // 19 allowed.
  EXPECT_NEAR(ink.height(), 23, 1e-4);
}

}  // namespace

namespace {

using D = notation::NoteDuration;

// Copies out the shapes of one type in paint order and skips the others, so a count taken from the
// result says nothing about shapes of another type.
template <class T>
std::vector<T> of(const paint::ShapeList& shapes) {
  std::vector<T> out;
  for (const auto& s : shapes) {
    if (const auto* t = std::get_if<T>(&s.shape)) out.push_back(*t);
  }
  return out;
}

// Offsets count staff steps up from the bottom line, with the staff's own lines at 0 to 8. The
// spaces next to it, 9 and -1, need no ledger line, and a note at 11 sits above the line at 10.
// Lines are expected from low to high, as in -4, -2.
TEST(MusicGlyph, LedgerLinesAtEvenOffsetsOutsideTheStaff) {
  struct Case {
    int offset;
    std::vector<int> lines;
  };
  // Step 30 lies on the bottom line at y = 100, and one step is half of u, so 5 points. The line
  // at offset 10 is therefore at y = 50.
  score_view::MeasureFrame f;
  f.bottom = 100;
  f.u = 10;
  f.clef_offset = 30;
  for (const Case& c : std::vector<Case>{{9, {}}, {-1, {}}, {4, {}}, {10, {10}}, {11, {10}}, {12, {10, 12}},
                                          {-2, {-2}}, {-3, {-2}}, {-4, {-4, -2}}}) {
    paint::ShapeList shapes;
    paint::Painter p = paint::Painter::recording(shapes);
    score_view::ledger_lines(p, f, 30 + c.offset, kInk, 50);
    const auto lines = of<paint::LineSegment>(shapes);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.offset;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(lines[i].points[0].y, 100 - static_cast<float>(c.lines[i]) * 5) << c.offset;
      EXPECT_FLOAT_EQ(lines[i].points[0].x, 50 - 8.8f);
      EXPECT_FLOAT_EQ(lines[i].points[1].x, 50 + 8.8f);
      EXPECT_EQ(lines[i].stroke.width, 1);
    }
  }
}

TEST(MusicGlyph, NoteheadsAreTiltedPolygonsHollowForLongValues) {
  constexpr paint::Color kPaper = paint::Color::rgb(250, 251, 249);
  for (const D value : {D::Quarter, D::Half, D::Whole, D::DottedHalf, D::TripletEighth}) {
    paint::ShapeList shapes;
    paint::Painter p = paint::Painter::recording(shapes);
    score_view::paint_notehead(p, value, kInk, {100, 50}, 10, kPaper);
    const auto polys = of<paint::Path>(shapes);
    // The base value decides, without dot or triplet: a dotted half is hollow, a triplet eighth is
    // filled.
    const bool hollow = value.base() == D::Half || value.base() == D::Whole;
    ASSERT_EQ(polys.size(), hollow ? 2u : 1u) << value.name();
    // With 24 points round the outline they are 15 degrees apart, which makes point 6 the one at
    // 90 degrees.
    ASSERT_EQ(polys[0].points.size(), 24u);
    EXPECT_TRUE(polys[0].closed);
    EXPECT_EQ(polys[0].fill, kInk);
    EXPECT_FALSE(polys[0].stroke.is_visible());
    const float a = value.base() == D::Whole ? 7.4f : 6.1f;
    // Negative because y grows downwards: 6.1 * sin(-0.33) is about -2, which lifts the right end
    // to 48. A whole note is wider and not tilted.
    const float theta = value.base() == D::Whole ? 0 : -0.33f;
    EXPECT_NEAR(polys[0].points[0].x, 100 + a * std::cos(theta), 1e-4);
    EXPECT_NEAR(polys[0].points[0].y, 50 + a * std::sin(theta), 1e-4) << "the right end rises";
    EXPECT_NEAR(polys[0].points[6].y, 50 + 4 * std::cos(theta), 1e-4);  // phi = 90 degrees
    // The hole is a second polygon in the paper colour over the first, so paint order matters, and
    // so does passing the paper that is really behind the note.
    if (hollow) {
      EXPECT_EQ(polys[1].fill, kPaper);
      EXPECT_NEAR(polys[1].points[0].x, 100 + 0.57f * a * std::cos(theta), 1e-4);
    }
  }
}

TEST(MusicGlyph, RestsByValue) {
  const FixedMeasurer fonts;
  struct Case {
    D value;
    std::string glyph;  // empty: a block
    bool dot, three;
  };
  for (const Case& c : std::vector<Case>{{D::Quarter, "\uE4E5", false, false},
                                         {D::DottedQuarter, "\uE4E5", true, false},
                                         {D::TripletEighth, "\uE4E6", false, true},
                                         {D::ThirtySecond, "\uE4E8", false, false},
                                         {D::Whole, "", false, false},
                                         {D::DottedHalf, "", true, false}}) {
    paint::ShapeList shapes;
    paint::Painter p = paint::Painter::recording(shapes);
    score_view::draw_rest_symbol(p, fonts, c.value, kInk, {100, 50}, 25);
    std::vector<std::string> texts;
    // Texts come in paint order, so the rest glyph is expected before the triplet's 3.
    for (const auto& t : of<paint::Text>(shapes)) texts.push_back(t.layout->text);
    std::vector<std::string> want;
    if (!c.glyph.empty()) want.push_back(c.glyph);
    if (c.three) want.push_back("3");
    EXPECT_EQ(texts, want) << c.value.name();
    const auto dots = of<paint::Circle>(shapes);
    ASSERT_EQ(dots.size(), c.dot ? 1u : 0u) << c.value.name();
    if (c.dot) {
      // At size 25 the dot stands 11.25 right of the centre and 3 above it, with a radius of
      // 1.375.
      EXPECT_FLOAT_EQ(dots[0].center.x, 100 + 0.45f * 25);
      EXPECT_FLOAT_EQ(dots[0].center.y, 50 - 0.12f * 25);
      EXPECT_FLOAT_EQ(dots[0].radius, 0.055f * 25);
    }
    if (c.three) {
      const auto t = of<paint::Text>(shapes).back();
      EXPECT_FLOAT_EQ(t.layout->format.size, 0.45f * 25);
      EXPECT_FLOAT_EQ(t.pos.y + t.layout->size.y / 2, 50 - 0.7f * 25);
    }
  }
  // A whole rest hangs from its line, a half rest sits on it; nothing else differs.
  auto block_and_line = [&](D value) {
    paint::ShapeList shapes;
    paint::Painter p = paint::Painter::recording(shapes);
    score_view::draw_rest_symbol(p, fonts, value, kInk, {100, 50}, 25);
    return std::pair{of<paint::RectShape>(shapes), of<paint::LineSegment>(shapes)};
  };
  const auto [whole_block, whole_line] = block_and_line(D::Whole);
  const auto [half_block, half_line] = block_and_line(D::Half);
  ASSERT_EQ(whole_block.size(), 1u);
  // The block is the same for both; only the line moves. The block is 5.5 high, so its edges lie
  // 2.75 from the centre, which is 0.11 * 25: the whole rest's line touches the top edge, the half
  // rest's the bottom edge.
  EXPECT_EQ(whole_block, half_block);
  EXPECT_EQ(whole_block[0].rect, Rect::from_center_size({100, 50}, {15, 5.5f}));
  ASSERT_EQ(whole_line.size(), 1u);
  ASSERT_EQ(half_line.size(), 1u);
  EXPECT_FLOAT_EQ(whole_line[0].points[0].y, 50 - 0.11f * 25);
  EXPECT_FLOAT_EQ(half_line[0].points[0].y, 50 + 0.11f * 25);
  EXPECT_FLOAT_EQ(whole_line[0].points[0].x, 100 - 0.45f * 25);
  EXPECT_EQ(whole_line[0].stroke.width, 1);
}

}  // namespace
