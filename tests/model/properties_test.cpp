// Properties over many generated charts.
#include <gtest/gtest.h>

#include "json/read.h"
#include "json/write.h"
#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Chart;

constexpr std::uint64_t kCharts = 400;

std::string without_white_space_outside_strings(std::string_view text) {
  std::string out;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      out.push_back(c);
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c != ' ' && c != '\n') {
      if (c == '"') in_string = true;
      out.push_back(c);
    }
  }
  return out;
}

std::string compact(const Chart& c) {
  std::string out;
  c.to_compact_json(out);
  return out;
}

TEST(ChartProperties, OverGeneratedCharts) {
  for (std::uint64_t seed = 0; seed < kCharts; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Chart c = test_support::random_chart(seed);
    ASSERT_EQ(test_support::random_chart(seed), c);  // deterministic

    auto again = Chart::normalize(c);
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ(*again, c);  // idempotent

    const std::string text = compact(c);
    auto back = Chart::from_json(text);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(*back, c);
    ASSERT_EQ(c.to_json().value(), text);

    const std::string pretty = c.to_pretty_json();
    ASSERT_EQ(without_white_space_outside_strings(pretty), text);
    ASSERT_EQ(Chart::from_json(pretty).value(), c);
    ASSERT_EQ(compact(c), text);
    ASSERT_EQ(c.to_pretty_json(), pretty);

    // The value tree holds the members of the text, only sorted; a zoom of
    // 100 is exact at both widths.
    Chart exact = c;
    exact.zoom = 100;
    const json::Value tree = exact.to_json_value();
    ASSERT_EQ(*json::parse(compact(exact)), tree);
    ASSERT_EQ(Chart::from_session_value(tree).value(), exact);
  }
}

TEST(ChartProperties, GeneratorCoversTheOptionalFields) {
  bool source = false, state = false, pages = false, notes = false, rests = false, lyric = false, spelling = false,
       changes = false, starts = false, review = false, ending = false, sections = false, custom = false;
  std::uint32_t max_version = 0;
  for (std::uint64_t seed = 0; seed < kCharts; ++seed) {
    const Chart c = test_support::random_chart(seed);
    max_version = std::max(max_version, c.version);
    custom = custom || c.meter == "custom";
    if (const auto& s = c.notation.source) {
      source = true;
      state = state || s->import_state.has_value();
      pages = pages || !s->book_pages.empty();
    }
    for (const model::Bar& b : c.bars) {
      sections = sections || !b.section.empty();
      notes = notes || !b.notation.notes.empty();
      rests = rests || !b.notation.rests.empty();
      changes = changes || !b.notation.signatures.empty();
      review = review || !b.notation.review.empty();
      ending = ending || b.notation.ending.has_value();
      for (const auto& n : b.notation.notes) {
        lyric = lyric || !n.lyric.empty();
        spelling = spelling || n.spelling.has_value();
      }
      for (const auto& ch : b.varovi) starts = starts || ch.start.has_value();
    }
  }
  EXPECT_TRUE(source && state && pages && notes && rests && lyric && spelling && changes && starts && review &&
              ending && sections && custom);
  EXPECT_EQ(max_version, 10u);
}

}  // namespace
