#include "paint/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_measurer.h"

namespace {

using paint::FontFamily;
using paint::TextFormat;
using test_support::FixedMeasurer;

TEST(DecodeUtf8, ReplacesEveryInvalidSequence) {
  struct Case {
    std::string bytes;
    std::u32string want;
  };
  const std::vector<Case> cases = {
      {"C\xE2\x99\xAD" "7", U"C\u266D7"},
      {"\xF0\x9D\x84\x8B", U"\U0001D10B"},          // four bytes, above the BMP
      {"a\x80" "b", U"a\uFFFDb"},                   // stray continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                // overlong lead bytes are never valid
      {"\xE0\x80\xAF", U"\uFFFD"},                  // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD"},                  // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},              // above U+10FFFF
      {"\xE2\x99", U"\uFFFD"},                      // cut short at the end
      {"\xE2\x99" "A", U"\uFFFDA"},                 // cut short before a letter
  };
  for (const Case& c : cases) EXPECT_EQ(paint::decode_utf8(c.bytes), c.want) << c.bytes;
}

TEST(LayoutText, PlacesGlyphsOnTheBaselineWithTheirInk) {
  const FixedMeasurer m;
  const auto layout = paint::layout_text(m, "Ab c", {FontFamily::Jazz, 20, paint::Color::hex(0x232725)});
  ASSERT_EQ(layout.rows.size(), 1u);
  const paint::TextRow& row = layout.rows[0];
  EXPECT_FLOAT_EQ(row.baseline, 20);
  ASSERT_EQ(row.glyphs.size(), 4u);
  const float xs[] = {0, 10, 20, 25};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(row.glyphs[i].pos.x, xs[i]) << i;
    EXPECT_FLOAT_EQ(row.glyphs[i].pos.y, 20) << i;
  }
  EXPECT_FALSE(row.glyphs[2].has_ink);
  EXPECT_EQ(row.glyphs[3].ink, (paint::Rect{{25, 6}, {35, 20}}));
  EXPECT_EQ(layout.size, (paint::Vec2{35, 25}));
  EXPECT_EQ(layout.ink, (paint::Rect{{0, 6}, {35, 20}}));
  EXPECT_EQ(layout.format.color, paint::Color::hex(0x232725));
}

TEST(LayoutText, EmptyTextHasNoRowsAndNoInk) {
  const FixedMeasurer m;
  const auto layout = paint::layout_text(m, "", {});
  EXPECT_TRUE(layout.rows.empty());
  EXPECT_EQ(layout.size, (paint::Vec2{0, 0}));
  EXPECT_FALSE(layout.ink.is_finite());
}

// Each row's text, joined with "|", and the layout's width, at size 10: a
// letter is 5 wide, a space 2.5.
TEST(LayoutText, BreaksRowsAtLineFeedsAndWrapsAtBlanks) {
  struct Case {
    std::string text;
    float wrap;
    std::string rows;
    float width;
  };
  const std::vector<Case> cases = {
      {"ab\ncd", 0, "ab|cd", 10},
      {"ab\n", 0, "ab|", 10},
      {"a\r\nb", 0, "a|b", 5},
      {"a\tb", 0, "a\tb", 20},              // a tab advances four spaces
      {"aaa bbb", 0, "aaa bbb", 32.5f},     // no wrap width: one row
      {"aaa bbb", 20, "aaa|bbb", 15},       // the blank at the break is dropped
      {"aaa bbb", 32.5f, "aaa bbb", 32.5f}, // exactly the width fits
      {"aaa   bbb", 20, "aaa|bbb", 15},     // blanks around a break go
      {"aaaaaa", 20, "aaaa|aa", 20},        // a word wider than the row breaks anywhere
      {"a", 1, "a", 5},                     // every row holds at least one character
      {"aa bb cc", 30, "aa bb|cc", 22.5f},
      {"a bbbb", 17.5f, "a|bbb|b", 15},     // the word that moved down is still too wide
      {"ab  ", 10, "ab", 10},               // blanks that overflow at the end vanish
  };
  const FixedMeasurer m;
  for (const Case& c : cases) {
    const auto layout = paint::layout_text(m, c.text, {FontFamily::Proportional, 10, {}}, c.wrap);
    std::u32string joined;
    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
      if (r > 0) joined.push_back('|');
      for (const paint::Glyph& g : layout.rows[r].glyphs) joined.push_back(g.ch);
    }
    EXPECT_EQ(joined, paint::decode_utf8(c.rows)) << c.text << " wrap " << c.wrap;
    EXPECT_FLOAT_EQ(layout.size.x, c.width) << c.text;
    EXPECT_FLOAT_EQ(layout.size.y, 12.5f * static_cast<float>(layout.rows.size())) << c.text;
    for (std::size_t r = 0; r < layout.rows.size(); ++r) {
      EXPECT_FLOAT_EQ(layout.rows[r].rect.min.y, 12.5f * r) << c.text;
      EXPECT_FLOAT_EQ(layout.rows[r].baseline, 12.5f * r + 10) << c.text;
    }
  }
}

}  // namespace
