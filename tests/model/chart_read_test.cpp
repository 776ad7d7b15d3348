/*
 * Checks how JSON text becomes a chart and which message a bad text gives. Reading goes through
 * stages: a size cap, the JSON parser, structural checks for objects and forbidden keys, typed
 * field readers, a check for trailing text, and normalisation. Texts with more than one fault pin
 * the order of these stages. The entry for already parsed values shares the checks and readers but
 * leaves out normalisation, and writing a chart normalises a copy first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/read.h"
#include "model/chart.h"

namespace {

using model::Chart;

// Success and failure both come back as a string, so one comparison covers the two, and an
// unexpected failure shows its message in place of the JSON.
std::string outcome(std::string_view text) {
  auto r = Chart::from_json(text);
  if (!r) return r.error();
  std::string out;
  r->to_compact_json(out);
  return out;
}

// 26 characters long, which is why a trailing " x" is reported at column 28 in the fault table.
constexpr const char* kMinimal = R"({"bars":[{"varovi":[{}]}]})";
// Compared as text, so key order and number form count too: zoom and beats print with a decimal,
// version and barsPerRow without. An unset ending is written as null, whereas an unset chord start
// has no key at all.
constexpr const char* kMinimalRead =
    R"({"version":2,"title":"Chord chart","zoom":100.0,"beatsPerBar":4.0,"meter":"4/4","fixedBarsPerRow":true,)"
    R"("barsPerRow":4,"notation":{"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}},"bars":[{"barline":"single",)"
    R"("section":"","notation":{"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[{"root":"C",)"
    R"("accidental":"","quality":"major","tensions":[],"bass":"","beats":4.0}]}]})";

TEST(ChartRead, Defaults) {
  EXPECT_EQ(outcome(kMinimal), kMinimalRead);
  const Chart c = *Chart::from_json(kMinimal);
  EXPECT_EQ(c.version, 2u);
  EXPECT_EQ(c.title, "Chord chart");
  EXPECT_EQ(c.zoom, 100.0f);
  EXPECT_EQ(c.meter, "4/4");
  EXPECT_EQ(c.notation, notation::ScoreSettings::make_default());
  EXPECT_EQ(c.bars[0].varovi[0], model::Chord::make("C", "major", 4));
}

// Rows with two faults fix which check comes first. A string version together with a forbidden key
// in the second bar reports the key, and a bar without varovi followed by stray text reports the
// missing field. Zoom 5 with root H reports the zoom, so normalisation looks at the zoom before
// the chord's root.
TEST(ChartRead, Faults) {
  // Both constants include the prefix that the JSON stages add. The session entry returns the same
  // messages without it, so a change of wording has to be made in both tests.
  const std::string kObjects = "Invalid chart JSON: Chart, measures and chords must be objects.";
  const std::string kProto = "Invalid chart JSON: The chart contains an unsupported property.";
  struct Case {
    // An owned string, because some rows are built at run time. One opens 128 arrays and fails on
    // the 128th bracket, so 127 levels are still within the nesting limit.
    std::string text;
    // Either the exact message or the marker "ok-source", which means the text must be accepted.
    std::string result;
  } cases[] = {
      {"[]", kObjects},
      {"{}", "Invalid chart JSON: missing field `bars`"},
      {"", "Invalid chart JSON: EOF while parsing a value at line 1 column 0"},
      {"{\"bars\":[}", "Invalid chart JSON: expected value at line 1 column 10"},
      {std::string(128, '[') + std::string(128, ']'), "Invalid chart JSON: recursion limit exceeded at line 1 column 128"},
      // "__proto__" anywhere the structural checks look
      {R"({"__proto__":1,"bars":[{"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"__proto__":1,"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"varovi":[{"__proto__":1}]}]})", kProto},
      {R"({"bars":[{"notation":{"signatures":{"__proto__":1}},"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"notation":{"signatures":{"staffKeys":{"0":{"__proto__":1}}}},"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"notation":{"__proto__":1},"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"notation":{"notes":[{"__proto__":1}]},"varovi":[{}]}]})", kProto},
      {R"({"bars":[{"notation":{"rests":[{"__proto__":1}]},"varovi":[{}]}]})", kProto},
      {R"({"notation":{"__proto__":1},"bars":[{"varovi":[{}]}]})", kProto},
      {R"({"notation":{"key":{"__proto__":1}},"bars":[{"varovi":[{}]}]})", kProto},
      {R"({"notation":{"staves":[{"__proto__":1}]},"bars":[{"varovi":[{}]}]})", kProto},
      // the imported source is not looked into
      {R"({"notation":{"source":{"__proto__":1,"extension":"pdf","data":""}},"bars":[{"varovi":[{}]}]})",
       "ok-source"},
      // objects where objects are expected
      {R"({"bars":[{"notation":null,"varovi":[{}]}]})", kObjects},
      {R"({"bars":[{"varovi":[1]}]})", kObjects},
      {R"({"bars":[{"notation":{"signatures":null},"varovi":[{}]}]})", kObjects},
      {R"({"bars":[{"notation":{"signatures":{"key":5}},"varovi":[{}]}]})", kObjects},
      {R"({"bars":[{"notation":{"signatures":{"clefs":[]}},"varovi":[{}]}]})", kObjects},
      {R"({"bars":[{"notation":{"signatures":{"staffKeys":{"0":null}}},"varovi":[{}]}]})", kObjects},
      {R"({"bars":[{"notation":{"notes":[[]]},"varovi":[{}]}]})", kObjects},
      {R"({"bars":[5]})", kObjects},
      {R"({"notation":null,"bars":[{"varovi":[{}]}]})", kObjects},
      {R"({"notation":{"key":null},"bars":[{"varovi":[{}]}]})", kObjects},
      {R"({"notation":{"staves":[[]]},"bars":[{"varovi":[{}]}]})", kObjects},
      // the structural checks come before the readers
      {R"({"version":"2","bars":[{"varovi":[{}]},{"__proto__":1}]})", kProto},
      // ...which see other types at those places
      {R"({"bars":{}})", "Invalid chart JSON: invalid type: map, expected a sequence"},
      {R"({"notation":{"staves":"treble"},"bars":[{"varovi":[{}]}]})",
       "Invalid chart JSON: invalid type: string \"treble\", expected a sequence"},
      {R"({"bars":[{}]})", "Invalid chart JSON: missing field `varovi`"},
      {R"({"bars":[{"barline":{"double":1},"varovi":[{}]}]})", "Invalid chart JSON: invalid type: integer `1`, expected unit"},
      {R"({"bars":[{"barline":{},"varovi":[{}]}]})", "Invalid chart JSON: invalid value: map, expected map with a single key"},
      {R"({"bars":[{"barline":"triple","varovi":[{}]}]})",
       "Invalid chart JSON: unknown variant `triple`, expected one of `single`, `double`"},
      {R"({"bars":[{"barline":2,"varovi":[{}]}]})", "Invalid chart JSON: invalid type: integer `2`, expected string or map"},
      {R"({"meter":null,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected a string"},
      {R"({"version":2.0,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: floating point `2.0`, expected u32"},
      {R"({"version":-1,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid value: integer `-1`, expected u32"},
      {R"({"version":null,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected u32"},
      {R"({"barsPerRow":256,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid value: integer `256`, expected u8"},
      {R"({"zoom":null,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected f32"},
      {R"({"title":null,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected a string"},
      {R"({"fixedBarsPerRow":null,"bars":[{"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected a boolean"},
      {R"({"bars":[{"varovi":[{"beats":null}]}]})", "Invalid chart JSON: invalid type: null, expected f64"},
      {R"({"bars":[{"varovi":[{"tensions":null}]}]})", "Invalid chart JSON: invalid type: null, expected a sequence"},
      {R"({"bars":[{"varovi":[{"tensions":[9]}]}]})", "Invalid chart JSON: invalid type: integer `9`, expected a string"},
      {R"({"bars":[{"varovi":[{"root":null}]}]})", "Invalid chart JSON: invalid type: null, expected a string"},
      {R"({"bars":[{"varovi":[{"start":-1}]}]})", "Invalid chart JSON: invalid value: integer `-1`, expected u32"},
      {R"({"bars":[{"section":null,"varovi":[{}]}]})", "Invalid chart JSON: invalid type: null, expected a string"},
      // trailing text, after the records have been read
      {std::string(kMinimal) + " x", "Invalid chart JSON: trailing characters at line 1 column 28"},
      {R"({"bars":[{}]} x)", "Invalid chart JSON: missing field `varovi`"},
      // normalisation, without the prefix
      {R"({"version":11,"bars":[{"varovi":[{}]}]})", "Unsupported chart version."},
      {R"({"meter":"3/4","bars":[{"varovi":[{}]}]})", "Time signature does not match its quarter-note duration."},
      {R"({"zoom":5,"bars":[{"varovi":[{"root":"H"}]}]})", "Zoom must be between 35 and 240."},
      {R"({"bars":[{"varovi":[]}]})", "Each measure must contain between 1 and 16 chords."},
  };
  for (const auto& c : cases) {
    auto r = Chart::from_json(c.text);
    if (c.result == "ok-source") {
      // The streamed r.error() is evaluated only when the expectation fails, so it is not called
      // on a successful result.
      EXPECT_TRUE(r) << c.text << ": " << r.error();
    } else {
      // ASSERT leaves the test at the first text wrongly accepted, since the next line needs an
      // error to read. Later rows are then not run.
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.result) << c.text;
    }
  }
}

TEST(ChartRead, AcceptedForms) {
  struct Case {
    const char* text;
    std::function<void(const Chart&)> check;
  };
  // A text without a meter gets one from beatsPerBar: 3.5 gives 7/8, 6 gives 6/4, and 2.5 has no
  // name and gives custom. A repeated title takes its last value, and an unknown key is skipped
  // with its contents, even where these hold a key refused elsewhere.
  const Case cases[] = {
      {R"({"bars":[{"barline":{"double":null},"varovi":[{}]}]})",
       [](const Chart& c) { EXPECT_EQ(c.bars[0].barline, model::Barline::Double); }},
      {R"({"bars":[{"barline":"double","varovi":[{}]}]})",
       [](const Chart& c) { EXPECT_EQ(c.bars[0].barline, model::Barline::Double); }},
      {R"({"bars":[{"notation":{"signatures":{"meter":null,"key":null}},"varovi":[{}]}]})",
       [](const Chart& c) { EXPECT_TRUE(c.bars[0].notation.signatures.empty()); }},
      {R"({"beatsPerBar":3.5,"bars":[{"varovi":[{}]}]})", [](const Chart& c) { EXPECT_EQ(c.meter, "7/8"); }},
      {R"({"beatsPerBar":2.5,"bars":[{"varovi":[{}]}]})", [](const Chart& c) { EXPECT_EQ(c.meter, "custom"); }},
      {R"({"beatsPerBar":6,"bars":[{"varovi":[{}]}]})", [](const Chart& c) { EXPECT_EQ(c.meter, "6/4"); }},
      {R"({"bars":[{"varovi":[{"start":null},{"start":960}]}]})",
       [](const Chart& c) {
         EXPECT_FALSE(c.bars[0].varovi[0].start);
         EXPECT_EQ(c.bars[0].varovi[1].start, 960u);
         // The second chord starts at tick 960 of 1920 (4 beats of 480), so its length becomes 960
         // / 480 = 2 beats.
         EXPECT_EQ(c.bars[0].varovi[1].beats, 2.0);
       }},
      {"{\"bars\":[{\"varovi\":[{}]}]} \n\t\r\n", [](const Chart& c) { EXPECT_EQ(c.bars.size(), 1u); }},
      {R"({"title":"first","title":"second","bars":[{"varovi":[{}]}],"unknown":{"__proto__":[1]}})",
       [](const Chart& c) { EXPECT_EQ(c.title, "second"); }},
      {R"({"zoom":87.3,"bars":[{"varovi":[{}]}]})", [](const Chart& c) { EXPECT_EQ(c.zoom, 87.3f); }},
  };
  for (const Case& c : cases) {
    auto r = Chart::from_json(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    c.check(*r);
  }
}

TEST(ChartRead, SizeCap) {
  // A text of exactly 96 MiB is parsed (here: the minimal chart, padded with
  // white space); one byte more is refused before parsing.
  std::string text = kMinimal;
  // Fills up to the cap exactly: 96 * 1024 * 1024 = 100,663,296 bytes. Trailing white space is
  // legal JSON, so size alone decides the outcome.
  text.resize(model::kMaxChartFileBytes, ' ');
  EXPECT_TRUE(Chart::from_json(text));
  text.push_back(' ');
  EXPECT_EQ(Chart::from_json(text).error(), "File exceeds 96 MB.");
}

// Matching is exact, with no tolerance: 4.0000001 gives custom and not 4/4. A whole number of
// beats is not enough either, since 7 gives custom.
TEST(ChartRead, MeterRuleNames) {
  const std::pair<double, const char*> cases[] = {{2, "2/4"}, {3, "3/4"}, {3.5, "7/8"}, {4, "4/4"}, {5, "5/4"},
                                                  {6, "6/4"}, {2.5, "custom"}, {7, "custom"}, {4.0000001, "custom"}};
  for (const auto& [beats, meter] : cases) EXPECT_EQ(model::meter_for_beats(beats), meter) << beats;
}

TEST(ChartRead, SessionEntry) {
  // The same checks and readers, no normalisation, messages without prefix.
  auto value = json::parse(R"({"zoom":5,"bars":[{"varovi":[{"beats":1}, {"beats":1}]}]})");
  auto chart = Chart::from_session_value(*value);
  ASSERT_TRUE(chart) << chart.error();
  EXPECT_EQ(chart->zoom, 5.0f);                   // not normalised: out of range, kept
  EXPECT_EQ(chart->bars[0].varovi[0].beats, 1.0);  // lengths not recomputed
  // Filled in although normalisation was skipped, so the default does not depend on that step.
  EXPECT_EQ(chart->meter, "4/4");
  EXPECT_EQ(Chart::from_session_value(*json::parse("[]")).error(), "Chart, measures and chords must be objects.");
  // The bar lacks varovi as well; the forbidden key is reported because the structural checks run
  // before the readers here too.
  EXPECT_EQ(Chart::from_session_value(*json::parse(R"({"bars":[{"__proto__":0}]})")).error(),
            "The chart contains an unsupported property.");
  EXPECT_EQ(Chart::from_session_value(*json::parse("{}")).error(), "missing field `bars`");
}

TEST(ChartRead, ToJsonNormalisesACopy) {
  Chart c;
  // The resized list holds a default bar, which has no chords, so the copy cannot be normalised
  // and to_json returns that error instead of text.
  c.bars.resize(1);
  EXPECT_EQ(c.to_json().error(), "Each measure must contain between 1 and 16 chords.");
  c.bars[0].varovi.assign(2, model::Chord::make("C", "major", 4));
  auto text = c.to_json();
  ASSERT_TRUE(text);
  EXPECT_EQ(c.bars[0].varovi[0].beats, 4.0);  // the chart given is unchanged
  // Both sides have been normalised, the left one before writing and again on reading. They match
  // only if the second pass changes nothing.
  EXPECT_EQ(Chart::from_json(*text).value(), *Chart::normalize(c));
}

}  // namespace
