/*
 * Checks the order in which play_order plays a chart's bars once repeats and endings are unfolded.
 * Each chart is written as one short text per bar, which marked turns into repeat and ending
 * marks, and the result is compared as bar indices counted from 0. A second test covers ending
 * numbers at and beyond the limits.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playback/charts.h"
#include "playback/sequence/sequence.h"

namespace {

using playback::sequence::play_order;

// One text per bar: "[" a repeat start, "]" a repeat end, digits an ending.
model::Chart marked(const std::vector<std::string>& bars) {
  model::Chart c = playback_test::chart_of(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    notation::MeasureNotation& m = c.bars[i].notation;
    const std::string& text = bars[i];
    m.repeatStart = text.find('[') != std::string::npos;
    m.repeatEnd = text.find(']') != std::string::npos;
    if (const auto digit = text.find_first_of("0123456789"); digit != std::string::npos) {
      // Reads the whole number from the first digit on, so "17" is ending 17, and "]1" or "[2" set
      // a repeat mark and an ending on the same bar.
      m.ending = static_cast<std::uint8_t>(std::stoi(text.substr(digit)));
    }
  }
  return c;
}

struct OrderCase {
  const char* name;
  std::vector<std::string> bars;
  std::vector<std::uint64_t> order;
};

// With {"", "[", "]1", "2", ""} the first pass plays bars 1 and 2, the second goes back to bar 1,
// skips ending 1 and plays bar 3: 0, 1, 2, 1, 3, 4.
TEST(PlayOrder, UnfoldsRepeatsAndEndings) {
  const OrderCase cases[] = {
      {"no marks", {"", "", ""}, {0, 1, 2}},
      {"no bars", {}, {}},
      {"repeat end without a start repeats from bar 0", {"", "]", "", ""}, {0, 1, 0, 1, 2, 3}},
      {"first and second ending", {"", "[", "]1", "2", ""}, {0, 1, 2, 1, 3, 4}},
      {"two start-less repeat ends in a row", {"", "]", "]", ""}, {0, 1, 0, 1, 2, 2, 3}},
      {"endings 1 to 3 play in their own passes", {"[", "", "1]", "2]", "3", ""}, {0, 1, 2, 0, 1, 3, 0, 1, 4, 5}},
      {"an ending 1 after a plain repeat end never plays", {"", "]", "1", ""}, {0, 1, 0, 1, 3}},
      {"a stray ending 2 outside any section never plays", {"", "2", "", ""}, {0, 2, 3}},
      {"a repeat start ends the ending bars", {"[", "]", "2", "[2", "]"}, {0, 1, 0, 1, 2, 4, 3, 4}},
      {"sections follow one another", {"[", "]", "[", "", "]"}, {0, 1, 0, 1, 2, 3, 4, 2, 3, 4}},
      {"a repeat end on the last bar", {"", "]"}, {0, 1, 0, 1}},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(play_order(marked(c.bars).bars), c.order) << c.name;
  }
}

TEST(PlayOrder, EndingsTheModelRefusesAreClamped) {
  // Ending 0 is an ending that is not 1: it never plays. Ending 17 asks for
  // more passes than the 16 a section may have.
  EXPECT_EQ(play_order(marked({"", "0", ""}).bars), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(play_order(marked({"[", "]", "0"}).bars), (std::vector<std::uint64_t>{0, 1, 0, 1}));
  const auto order = play_order(marked({"[", "]", "17"}).bars);
  // The first pass gives 2 bars and the 15 others 2 each, 32 in all.
  EXPECT_EQ(order.size(), 2u + 15u * 2u) << "passes 2 to 16 replay bars 0 and 1; ending 17 never plays";
  EXPECT_EQ(std::count(order.begin(), order.end(), 2u), 0);
  const auto many = play_order(marked({"[", "]", "16"}).bars);
  EXPECT_EQ(many.back(), 2u) << "ending 16 plays in the last pass";
}

}  // namespace
