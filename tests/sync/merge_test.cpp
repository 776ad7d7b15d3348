// Three-way merges of JSON values and of charts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/write.h"
#include "model/chart.h"
#include "support/chart_generator.h"
#include "sync/merge.h"

namespace {

using library_sync::merge_charts;
using library_sync::merge_values;
using model::Chart;

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  if (!value) ADD_FAILURE() << text;
  return value ? std::move(*value) : json::Value();
}

TEST(MergeValues, Table) {
  struct Case {
    const char* base;
    const char* local;
    const char* remote;
    const char* merged;  // nullptr: a conflict
  };
  const std::vector<Case> cases = {
      // one side, the other or both alike
      {R"({"a":1})", R"({"a":2})", R"({"a":1})", R"({"a":2})"},
      {R"({"a":1})", R"({"a":1})", R"({"a":3})", R"({"a":3})"},
      {R"({"a":1})", R"({"a":5})", R"({"a":5})", R"({"a":5})"},
      // different members of one object, different items of one array
      {R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})"},
      {"[1,2,3]", "[9,2,3]", "[1,2,8]", "[9,2,8]"},
      {R"([{"x":1,"y":1}])", R"([{"x":2,"y":1}])", R"([{"x":1,"y":2}])", R"([{"x":2,"y":2}])"},
      // both sides changed one scalar, or changed a kind
      {R"({"a":1})", R"({"a":2})", R"({"a":3})", nullptr},
      {"1", "1.0", "2", nullptr},
      {R"({"a":"x"})", R"({"a":["x"]})", R"({"a":"y"})", nullptr},
      // key sets that differ
      {R"({"a":1})", R"({"a":1,"b":2})", R"({"a":3})", nullptr},
      {R"({"a":1,"b":1})", R"({"a":2})", R"({"a":1,"b":3})", nullptr},
      // arrays whose length changed on one side while the other edited them
      {"[1,2]", "[1,2,3]", "[5,2]", nullptr},
      {"[1,2]", "[1]", "[1,7]", nullptr},
      // one element in conflict spoils the whole array
      {"[1,2]", "[3,4]", "[5,2]", nullptr},
      // a length change alone is just a change
      {"[1,2]", "[1,2,3]", "[1,2]", "[1,2,3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " / " << c.local << " / " << c.remote);
    const auto merged = merge_values(parsed(c.base), parsed(c.local), parsed(c.remote));
    if (c.merged == nullptr) {
      EXPECT_FALSE(merged) << json::to_compact(*merged);
    } else {
      ASSERT_TRUE(merged);
      EXPECT_EQ(json::to_compact(*merged), c.merged);
    }
  }
}

// A chart of the given bars in chart text, with the example chart's settings.
Chart chart(std::string_view bars, std::string title = "Tune") {
  Chart c = Chart::make_default();
  c.title = std::move(title);
  auto parsed = Chart::parse_text(bars, c.beatsPerBar);
  if (!parsed) {
    ADD_FAILURE() << bars << ": " << parsed.error();
    return c;
  }
  c.bars = std::move(*parsed);
  auto normalized = Chart::normalize(std::move(c));
  if (!normalized) ADD_FAILURE() << bars << ": " << normalized.error();
  return normalized.value_or(Chart::make_default());
}

Chart with_meter(Chart c, std::string meter, double beats) {
  c.meter = std::move(meter);
  c.beatsPerBar = beats;
  return c;
}

TEST(MergeCharts, Table) {
  const Chart base = chart("| C F | G7 | C |");
  // An explicit onset is a member the chord's record gains.
  Chart with_start = base;
  with_start.bars[0].varovi[1].start = 2 * 480;
  Chart custom_meter = with_meter(base, "custom", 4);

  struct Case {
    const char* name;
    Chart base, local, remote;
    std::optional<Chart> merged;  // none: a conflict
  };
  const std::vector<Case> cases = {
      {"different chords of one bar", base, chart("| Dm7 F | G7 | C |"), chart("| C Bb7 | G7 | C |"),
       chart("| Dm7 Bb7 | G7 | C |")},
      {"the title on one side, a chord on the other", base, chart("| C F | G7 | C |", "Renamed"),
       chart("| C F | G7 | A7 |"), chart("| C F | G7 | A7 |", "Renamed")},
      {"the same change on both sides", base, chart("| C F | G7 | Am |"), chart("| C F | G7 | Am |"),
       chart("| C F | G7 | Am |")},
      {"one chord changed both ways", base, chart("| C F | G7 | Am |"), chart("| C F | G7 | Em |"), std::nullopt},
      {"a bar added against an edit", base, chart("| C F | G7 | C | C |"), chart("| C F | D7 | C |"), std::nullopt},
      {"a bar removed against an edit", base, chart("| C F | G7 |"), chart("| C F | G7 | D |"), std::nullopt},
      // The chord gains a member on one side while the other changes it.
      {"key sets that differ", base, with_start, chart("| C Bb7 | G7 | C |"), std::nullopt},
      // Each side valid alone: a time signature, and a bar length it does not
      // match once both are taken.
      {"a merge the chart reader refuses", custom_meter, with_meter(base, "4/4", 4),
       with_meter(base, "custom", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge_charts(c.base, c.local, c.remote);
    ASSERT_TRUE(merged) << merged.error();
    if (!c.merged) {
      EXPECT_FALSE(merged->has_value()) << Chart::to_text((*merged)->bars);
      continue;
    }
    ASSERT_TRUE(merged->has_value());
    EXPECT_EQ(Chart::to_text((*merged)->bars), Chart::to_text(c.merged->bars));
    EXPECT_EQ(**merged, *c.merged);
  }
}

TEST(MergeCharts, EachSideAloneValidTheMergeNot) {
  // The values merge; the chart they make breaks the meter rule, which
  // neither side alone does.
  const Chart base = with_meter(chart("| C |"), "custom", 4);
  EXPECT_TRUE(Chart::normalize(with_meter(base, "4/4", 4)));
  EXPECT_TRUE(Chart::normalize(with_meter(base, "custom", 3)));
  EXPECT_EQ(Chart::normalize(with_meter(base, "4/4", 3)).error(),
            "Time signature does not match its quarter-note duration.");
  const auto values = merge_values(Chart::normalize(base)->to_json_value(),
                                   Chart::normalize(with_meter(base, "4/4", 4))->to_json_value(),
                                   Chart::normalize(with_meter(base, "custom", 3))->to_json_value());
  ASSERT_TRUE(values) << "the values themselves must merge";
  EXPECT_FALSE(merge_charts(base, with_meter(base, "4/4", 4), with_meter(base, "custom", 3)).value());
}

TEST(MergeCharts, InvalidSideIsTheNormalisersMessage) {
  Chart broken = chart("| C |");
  broken.zoom = 1000;
  const Chart good = chart("| C |");
  for (int side = 0; side < 3; ++side) {
    auto merged = merge_charts(side == 0 ? broken : good, side == 1 ? broken : good, side == 2 ? broken : good);
    ASSERT_FALSE(merged) << side;
    EXPECT_EQ(merged.error(), Chart::normalize(broken).error());
  }
}

// Every kind of field the chart file holds survives the trip through JSON
// values and back: a side that alone changed the chart wins whole.
TEST(MergeCharts, OneSidedChangesKeepEveryField) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Chart a = test_support::random_chart(seed);
    const Chart b = test_support::random_chart(seed + 1000);
    for (const auto& [base, local, remote, expected] :
         std::vector<std::tuple<Chart, Chart, Chart, Chart>>{{a, a, a, a}, {a, b, a, b}, {a, a, b, b}, {a, b, b, b}}) {
      auto merged = merge_charts(base, local, remote);
      ASSERT_TRUE(merged) << merged.error();
      ASSERT_TRUE(merged->has_value());
      EXPECT_EQ(**merged, expected);
    }
  }
}

}  // namespace
