// Bars shared between copies of a chart: a copy shares every bar, a write
// reaches only the writer's own copy, and the list behaves as a vector of bars.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ranges>
#include <utility>

#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Bar;
using model::BarList;
using model::Chart;
using notation::MidiNote;

// Cases below do arithmetic on iterators and hand the list to std::ranges::reverse. Losing random
// access stops the build here, before it surfaces as a template error there.
static_assert(std::random_access_iterator<BarList::iterator>);
static_assert(std::random_access_iterator<BarList::const_iterator>);
static_assert(std::ranges::random_access_range<const BarList>);
static_assert(std::ranges::sized_range<BarList>);

std::string compact(const Chart& c) {
  std::string out;
  c.to_compact_json(out);
  return out;
}

// Six bars on two staves, each with notes carrying short and long lyrics, and
// an imported source.
Chart scored_chart() {
  Chart c = test_support::plain_chart(6, 2);
  for (std::size_t b = 0; b < c.bars.size(); ++b) {
    // Four notes per bar, at ticks 0, 480, 960 and 1440, so six bars hold the 24 notes counted
    // later. Even notes get the long lyric and odd ones the short, so writes are tried on text
    // that a usual std::string keeps on the heap and on text it keeps in the object.
    for (std::uint32_t i = 0; i < 4; ++i) {
      MidiNote n;
      n.staff = i % 2;
      n.start = i * 480;
      n.pitch = static_cast<std::uint8_t>(60 + b);
      n.lyric = i % 2 ? "la" : "a syllable longer than fifteen bytes";
      c.bars[b].notation.notes.push_back(n);
    }
    c.bars[b].section = "Part " + std::to_string(b);
  }
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = "JVBERi0xLjQK";
  c.notation.source = source;
  return *Chart::normalize(std::move(c));
}

// Compares index with index: a bar shared at a shifted position is not counted, and bars past the
// end of the shorter list are ignored.
std::size_t shared_bars(const Chart& a, const Chart& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.bars.size(), b.bars.size()); ++i) n += a.bars.shares_bar(i, b.bars, i);
  return n;
}

TEST(BarList, ACopySharesEveryBarUntilOneIsWritten) {
  const Chart original = scored_chart();
  Chart copy = original;
  EXPECT_EQ(shared_bars(copy, original), 6u);

  // Reading through a const view keeps the sharing.
  std::size_t notes = 0;
  // A range-for over the non-const copy would use the iterators that hand out writable bars, as a
  // write case below does.
  for (const Bar& bar : std::as_const(copy).bars) notes += bar.notation.notes.size();
  EXPECT_EQ(notes, 24u);
  EXPECT_EQ(std::as_const(copy.bars)[2].section, "Part 2");
  EXPECT_EQ(shared_bars(copy, original), 6u);

  // Writing through the non-const list separates bar 2 alone, hence 6 shared bars become 5.
  copy.bars[2].section = "Bridge";
  EXPECT_EQ(shared_bars(copy, original), 5u);
  EXPECT_FALSE(copy.bars.shares_bar(2, original.bars, 2));

  // A bar the list alone holds is written in place.
  const Bar* own = &copy.bars[2];
  copy.bars[2].section = "Bridge 2";
  EXPECT_EQ(&copy.bars[2], own);
}

TEST(BarList, WritesToACopyNeverReachTheOriginal) {
  const Chart original = scored_chart();
  // The snapshot is text with its own storage. Comparing the two charts alone would miss a write
  // that reached both through a shared bar.
  const std::string before = compact(original);
  struct Case {
    const char* what;
    std::function<void(Chart&)> write;
  };
  const Case cases[] = {
      {"a note through operator[]", [](Chart& c) { c.bars[1].notation.notes[0].pitch = 30; }},
      {"a short lyric", [](Chart& c) { c.bars[1].notation.notes[1].lyric = "lo"; }},
      {"a long lyric", [](Chart& c) { c.bars[1].notation.notes[0].lyric += " and more"; }},
      {"a chord through at", [](Chart& c) { c.bars.at(3).varovi[0].root = "G"; }},
      {"front and back", [](Chart& c) { c.bars.front().section = "A"; c.bars.back().section = "Z"; }},
      {"every bar through iterators", [](Chart& c) { for (Bar& b : c.bars) b.notation.notes.clear(); }},
      {"an algorithm over iterators", [](Chart& c) { std::ranges::reverse(c.bars); }},
      {"push_back, insert and erase", [](Chart& c) {
         // The arguments are bars of the list being changed, so growth has to cope with a source
         // inside itself. Bars 0 1 2 3 4 5 become 0 1 2 3 4 5 0, then 0 4 1 2 3 4 5 0, and erasing
         // index 3 leaves 0 4 1 3 4 5 0.
         c.bars.push_back(c.bars[0]);
         c.bars.insert(c.bars.begin() + 1, c.bars[4]);
         c.bars.erase(c.bars.begin() + 3);
       }},
      {"resize and assign", [](Chart& c) { c.bars.resize(2); c.bars.assign(3, c.bars[1]); }},
      {"a vector assigned", [](Chart& c) { c.bars = std::vector<Bar>(2, c.bars[5]); }},
      {"swap with another list", [](Chart& c) { BarList other(1, Bar{}); c.bars.swap(other); }},
      {"the imported source's data", [](Chart& c) { c.notation.source->data = "QUJD"; }},
      {"the imported source dropped", [](Chart& c) { c.notation.source.reset(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart copy = original;
    k.write(copy);
    // Proves that the write took effect; without it, a case that did nothing would pass the check
    // on the original.
    EXPECT_NE(copy, original);
    EXPECT_EQ(compact(original), before);
    // A copy of the changed copy is independent too.
    Chart second = copy;
    const std::string changed = compact(copy);
    // Index 0 exists after each case: the shortest list is the single bar left by the swap.
    second.bars[0].notation.notes.push_back(MidiNote{});
    second.notation.source.reset();
    EXPECT_EQ(compact(copy), changed);
  }
}

TEST(BarList, EqualityComparesBarValues) {
  const Chart original = scored_chart();
  Chart copy = original;
  EXPECT_EQ(copy.bars, original.bars);
  // Written, then written back: other blocks, equal values.
  copy.bars[0].section = "x";
  EXPECT_NE(copy.bars, original.bars);
  copy.bars[0].section = original.bars[0].section;
  // Writing the old text back does not rejoin the blocks, so the equality that follows has to
  // compare contents.
  EXPECT_FALSE(copy.bars.shares_bar(0, original.bars, 0));
  EXPECT_EQ(copy.bars, original.bars);
  EXPECT_EQ(copy, original);
  // Against a plain vector, either way round.
  const std::vector<Bar> plain = original.bars;
  EXPECT_EQ(copy.bars, plain);
  EXPECT_EQ(plain, copy.bars);
  copy.bars.pop_back();
  EXPECT_NE(copy.bars, plain);
}

}  // namespace
