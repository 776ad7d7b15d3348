#include "app/single_line.h"

#include <gtest/gtest.h>

#include "support/fixed_measurer.h"

namespace {

// Every character is 7 points wide at size 14 with the fixed metrics.
TEST(SingleLineJob, CutsWithAnEllipsisToTheWidth) {
  const test_support::FixedMeasurer fonts;
  const paint::TextFormat format{paint::FontFamily::Proportional, 14, paint::Color::rgb(0, 0, 0)};
  struct Case {
    std::string text;
    float width;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"Intro", 35, "Intro"},
           {"Intro", 34.9f, "Int\u2026"},
           {"Chorus two", 28, "Cho\u2026"},
           {"\u00c9t\u00e9 long", 21, "\u00c9t\u2026"},  // whole characters only
           {"Verse", 3, "\u2026"},
           {"Two\nlines", 70, "Two lines"},
       }) {
    const auto got = app::single_line_job(fonts, c.text, format, c.width);
    EXPECT_EQ(got->text, c.want) << c.text << " in " << c.width;
    EXPECT_EQ(got->rows.size(), 1u);
    if (c.want != "\u2026") EXPECT_LE(got->size.x, c.width);
  }
}

}  // namespace
