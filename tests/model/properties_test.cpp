// Properties over many generated charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "json/read.h"
#include "json/write.h"
#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Chart;

// Checks properties that must hold for whatever chart a seed produces, using seeds 0 to 399. The
// first test takes each chart through normalisation, compact and pretty JSON and the value tree,
// and expects the same chart or the same bytes back. The second walks the same seeds and records
// which features occur, so that the first cannot pass merely because the generator stopped
// producing, say, slurs or key changes. Both loops share one count for that reason.
constexpr std::uint64_t kCharts = 400;

// Drops spaces and newlines between tokens and copies strings untouched: {"a b": 1} becomes {"a
// b":1}. A tab or carriage return outside a string stays, so pretty output holding one would fail
// the comparison.
std::string without_white_space_outside_strings(std::string_view text) {
  std::string out;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is consumed whatever it is: an escaped quote does not end
      // the string, and the second of two backslashes does not escape the quote that follows.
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
    // Both writers run a second time, after the other has run, and must repeat their bytes:
    // writing leaves nothing behind that alters later output.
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
  // Each named feature appears in at least one of the generated charts.
  std::map<std::string, bool> seen;
  // Looking a name up creates it as false, and once true it stays true. A feature that is marked
  // but never present therefore remains in the map as false, and the loop at the end reports it by
  // name.
  auto mark = [&](const char* what, bool present) { seen[what] = seen[what] || present; };
  std::uint32_t max_version = 0;
  for (std::uint64_t seed = 0; seed < kCharts; ++seed) {
    const Chart c = test_support::random_chart(seed);
    max_version = std::max(max_version, c.version);
    mark("custom meter", c.meter == "custom");
    mark("visible", c.notation.visible);
    mark("eight staves", c.notation.staves.size() == 8);
    mark("flat key", c.notation.key.fifths < 0);
    const auto& s = c.notation.source;
    mark("source", s.has_value());
    mark("import state", s && s->import_state);
    mark("import error", s && s->import_error);
    mark("engine", s && s->recognition_engine);
    mark("geometry", s && s->geometry_result);
    mark("pages", s && !s->book_pages.empty());
    mark("digest", s && s->book_sha256);
    mark("handwritten", s && s->handwritten);
    mark("pending", s && s->transcription_pending);
    for (const model::Bar& b : c.bars) {
      const auto& m = b.notation;
      mark("double bar line", b.barline == model::Barline::Double);
      mark("section", !b.section.empty());
      mark("review", !m.review.empty());
      mark("key change", m.signatures.key.has_value());
      mark("meter change", m.signatures.meter.has_value());
      mark("clef change", !m.signatures.clefs.empty());
      mark("staff key", !m.signatures.staffKeys.empty());
      mark("repeat start", m.repeatStart);
      mark("repeat end", m.repeatEnd);
      mark("ending", m.ending.has_value());
      mark("rest in voice 1+", std::any_of(m.rests.begin(), m.rests.end(), [](auto& r) { return r.voice > 0; }));
      for (const auto& n : m.notes) {
        mark("voice 1+", n.voice > 0);
        mark("tie", n.tie);
        mark("slur", n.slur);
        mark("lyric", !n.lyric.empty());
        mark("dynamic", !n.dynamic.empty());
        mark("articulation", !n.articulation.empty());
        mark("spelling", n.spelling.has_value());
        mark("dotted or triplet", n.duration.code() >= 6);
      }
      for (const auto& ch : b.varovi) {
        mark("explicit start", ch.start.has_value());
        mark("accidental", !ch.accidental.empty());
        mark("tensions", !ch.tensions.empty());
        mark("bass", !ch.bass.empty());
        mark("no chord", ch.quality == "none");
        mark("half-diminished", ch.quality == "halfDim7");
      }
      mark("sixteen chords", b.varovi.size() == 16);
    }
  }
  for (const auto& [what, present] : seen) EXPECT_TRUE(present) << what;
  // The bound is exact: a generator that stops below version 10 fails, and so does one that goes
  // above it.
  EXPECT_EQ(max_version, 10u);
}

}  // namespace
