/*
 * Pins the exact JSON that charts, bars and notes turn into, as compact text, pretty text and a
 * value tree. Most tests take the chart from one_bar(), change a few fields and compare the
 * result. Whole charts are compared with stored fixture files, single bars with literals in the
 * test, and single members by searching the chart text for a fragment. The tree is checked
 * separately because it differs from the text in member order and in how zoom is held.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <functional>
#include <sstream>

#include "json/read.h"
#include "json/write.h"
#include "model/chart.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;
using notation::MidiNote;

// Opens in binary mode so that no line ending is translated before the byte comparison. A file
// that cannot be opened gives an empty string, so the comparison using it fails without an
// exception.
std::string fixture(const char* name) {
  std::ifstream f(std::string(VARNOK_SOURCE_DIR) + "/tests/fixtures/model/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Chart one_bar() {
  Chart c;
  Bar bar;
  bar.varovi = {Chord::make("C", "major", 4)};
  c.bars = {bar};
  return c;
}

// Starts from an empty string because to_compact_json appends to what it is given.
std::string compact(const Chart& c) {
  std::string out;
  c.to_compact_json(out);
  return out;
}

// Writes a bar without the chart around it, so RecordMembers can compare the complete text and
// would notice an extra or missing member.
std::string bar_json(const Bar& bar) {
  std::string out;
  json::CompactWriter w(out);
  bar.write_json(w);
  return out;
}

TEST(ChartWrite, WorkedExampleByteForByte) {
  const Chart c = one_bar();
  EXPECT_EQ(c.to_pretty_json(), fixture("one_bar.pretty.json"));
  EXPECT_EQ(compact(c), fixture("one_bar.compact.json"));
  // The stored files read back to the same chart.
  EXPECT_EQ(Chart::from_json(fixture("one_bar.pretty.json")).value(), c);
  EXPECT_EQ(Chart::from_json(fixture("one_bar.compact.json")).value(), c);
  // to_json returns a result that must be unwrapped, and its text is the compact form.
  EXPECT_EQ(c.to_json().value(), fixture("one_bar.compact.json"));
}

TEST(ChartWrite, CompactAppendsToTheBuffer) {
  // The opening bracket is there before the first call, so a writer that cleared the buffer would
  // lose it and fail the comparison.
  std::string out = "[";
  one_bar().to_compact_json(out);
  out += ",";
  one_bar().to_compact_json(out);
  out += "]";
  EXPECT_EQ(out, "[" + fixture("one_bar.compact.json") + "," + fixture("one_bar.compact.json") + "]");
}

// Fixes member order and which members may be left out. start, review, signatures and rests are
// absent when unset, while notes, tensions and varovi are written as [] when empty and ending as
// null. Clef and staff key maps are keyed by the staff index as a string, so staffKeys[1] becomes
// "1".
TEST(ChartWrite, RecordMembers) {
  struct Case {
    const char* what;
    std::function<void(Bar&)> change;
    const char* json;
  };
  const Case cases[] = {
      {"plain bar", [](Bar&) {},
       R"({"barline":"single","section":"","notation":{"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[{"root":"C","accidental":"","quality":"major","tensions":[],"bass":"","beats":4.0}]})"},
      {"ending 2 and double", [](Bar& b) { b.notation.ending = 2; b.barline = model::Barline::Double; },
       R"({"barline":"double","section":"","notation":{"notes":[],"repeatStart":false,"repeatEnd":false,"ending":2},"varovi":[{"root":"C","accidental":"","quality":"major","tensions":[],"bass":"","beats":4.0}]})"},
      {"explicit start", [](Bar& b) {
         b.varovi.push_back(Chord::make("G", "7", 4.0 / 3.0));
         // An explicit start comes before root in the output; the first chord has none, so its
         // object begins with root.
         b.varovi[1].start = 960;
         b.varovi[1].tensions = {"b9"};
         b.varovi[1].bass = "B";
         // JSON has no NaN, so the member stays and its value becomes null.
         b.varovi[0].beats = NAN;
       },
       R"({"barline":"single","section":"","notation":{"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[{"root":"C","accidental":"","quality":"major","tensions":[],"bass":"","beats":null},{"start":960,"root":"G","accidental":"","quality":"7","tensions":["b9"],"bass":"B","beats":1.3333333333333333}]})"},
      {"staff key only", [](Bar& b) { b.notation.signatures.staffKeys[1] = notation::KeySignature{-3}; b.varovi.clear(); },
       R"({"barline":"single","section":"","notation":{"signatures":{"staffKeys":{"1":{"fifths":-3}}},"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[]})"},
      {"clef change", [](Bar& b) { b.notation.signatures.clefs[1] = notation::Clef::Bass; b.varovi.clear(); },
       R"({"barline":"single","section":"","notation":{"signatures":{"clefs":{"1":"bass"}},"notes":[],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[]})"},
      {"all changes", [](Bar& b) {
         b.notation.signatures.key = notation::KeySignature{2};
         b.notation.signatures.meter = notation::TimeSignature{6, 8};
         b.notation.review = {"a", "b"};
         b.notation.rests = {{1, 0, 0, notation::NoteDuration::Half}};
         b.varovi.clear();
       },
       R"({"barline":"single","section":"","notation":{"review":["a","b"],"signatures":{"key":{"fifths":2},"meter":{"numerator":6,"denominator":8}},"notes":[],"rests":[{"voice":1,"staff":0,"start":0,"duration":"half"}],"repeatStart":false,"repeatEnd":false,"ending":null},"varovi":[]})"},
  };
  for (const Case& c : cases) {
    // Each case changes its own fresh bar, so no change carries over into the next one.
    Bar bar = one_bar().bars[0];
    c.change(bar);
    EXPECT_EQ(bar_json(bar), c.json) << c.what;
  }
}

TEST(ChartWrite, NotesInsideAChartHaveTheirOwnBytes) {
  Chart c = one_bar();
  MidiNote n;
  n.pitch = 64;
  n.start = 480;
  n.spelling = -1;
  n.lyric = "é\"";
  c.bars[0].notation.notes = {n};
  // The note is written alone first, and the chart must then contain those same bytes as the whole
  // notes array. The quote and the accented letter in the lyric put escaping and UTF-8 through
  // both paths.
  std::string alone;
  n.write_compact_json(alone);
  EXPECT_NE(compact(c).find("\"notes\":[" + alone + "]"), std::string::npos);
}

TEST(ChartWrite, Strings) {
  Chart c = one_bar();
  c.title = "a\"b\\c\td\ne/é\x0b\x7f";
  EXPECT_NE(compact(c).find(R"("title":"a\"b\\c\td\ne/é\u000b)" "\x7f" R"(")"), std::string::npos);
}

TEST(ChartWrite, Numbers) {
  Chart c = one_bar();
  // zoom is a float and is written with the shortest digits for a float, giving 87.3. Widening it
  // to double first would give 87.30000305175781.
  c.zoom = 87.3f;
  c.beatsPerBar = 1e16;
  c.bars[0].varovi[0].beats = 0.0020833333333333333;
  const std::string text = compact(c);
  // The comma belongs to the search: without it, 87.3 would also match the start of a longer
  // number. The closing brace after beats does the same job below.
  EXPECT_NE(text.find(R"("zoom":87.3,)"), std::string::npos);
  EXPECT_NE(text.find(R"("beatsPerBar":1e+16,)"), std::string::npos);
  EXPECT_NE(text.find(R"("beats":0.0020833333333333333})"), std::string::npos);
  c.zoom = NAN;
  EXPECT_NE(compact(c).find(R"("zoom":null,)"), std::string::npos);
  EXPECT_NE(c.to_pretty_json().find("\"zoom\": null,"), std::string::npos);
}

TEST(ChartWrite, SourceMembers) {
  Chart c = one_bar();
  notation::ScoreSource s;
  s.extension = "pdf";
  s.data = "Zm9v";
  c.notation.source = s;
  c.notation.staves = {{notation::Clef::Treble}, {notation::Clef::Bass}};
  // The fragment runs from the opening to the closing brace of notation, so a new, missing or
  // reordered member in it fails the test.
  EXPECT_NE(compact(c).find(
                R"("notation":{"source":{"handwritten":false,"extension":"pdf","data":"Zm9v","transcription_pending":false},"visible":false,"staves":[{"clef":"treble"},{"clef":"bass"}],"key":{"fifths":0}})"),
            std::string::npos);
}

TEST(ChartWrite, PrettyEmptyContainersAndEnd) {
  Chart c = one_bar();
  c.bars[0].notation.signatures.clefs[0] = notation::Clef::Alto;
  const std::string pretty = c.to_pretty_json();
  EXPECT_NE(pretty.find("\"notes\": [],\n"), std::string::npos);
  EXPECT_NE(pretty.find("\"tensions\": [],\n"), std::string::npos);
  // Indentation is two spaces per level. The "0" key is six levels deep, hence 12 spaces, and the
  // brace closing clefs has 10.
  EXPECT_NE(pretty.find("\"clefs\": {\n            \"0\": \"alto\"\n          }"), std::string::npos);
  EXPECT_EQ(pretty.back(), '}');
  Chart empty;
  // A default chart has no bars, and bars is the last member of the text, so its empty array is
  // followed directly by the final brace.
  EXPECT_NE(empty.to_pretty_json().find("\"bars\": []\n}"), std::string::npos);
}

TEST(ChartWrite, ValueTree) {
  Chart c = one_bar();
  c.zoom = 87.3f;
  c.notation.key.fifths = -3;
  const json::Value v = c.to_json_value();
  std::string keys;
  for (const json::Member& m : v.as_object()) keys += m.key + ",";
  // The tree lists its members in alphabetical order, so bars comes first here although the text
  // writes it last.
  EXPECT_EQ(keys, "bars,barsPerRow,beatsPerBar,fixedBarsPerRow,meter,notation,title,version,zoom,");
  // The tree holds zoom as a double, so the widened float value shows, unlike the 87.3 of the text
  // writer.
  EXPECT_EQ(json::to_compact(*v.find("zoom")), "87.30000305175781");
  EXPECT_TRUE(v.find("notation")->find("key")->find("fifths")->is_signed());
  EXPECT_TRUE(v.find("version")->is_unsigned());
  EXPECT_EQ(*v.find("beatsPerBar"), json::Value(4.0));
  EXPECT_TRUE(v.find("bars")->as_array()[0].find("notation")->find("ending")->is_null());
  c.beatsPerBar = INFINITY;
  EXPECT_TRUE(c.to_json_value().find("beatsPerBar")->is_null());
}

TEST(ChartWrite, SameChartSameBytes) {
  const Chart c = Chart::make_default();
  // Comparing with a copy shows that the bytes depend on the chart's values and not on which
  // object holds them.
  EXPECT_EQ(compact(c), compact(Chart(c)));
  EXPECT_EQ(c.to_pretty_json(), c.to_pretty_json());
}

}  // namespace
