/*
 * Checks how a JSON mapping of chords annotated in a PDF is read and then merged into an already
 * recognised chart. Small builders make MusicXML text and a normalised chart;
 * apply_pdf_annotations changes the ImportResult in place, and the tests compare its bars, its
 * review marks per bar and its warnings. The mapping has to match the chart's bar count, while the
 * MusicXML tells where chords are already printed. Bars count from 0 in a mapping but from 1 in
 * messages. The last group gets its mapping from a tool's output file, so the tool's settings must
 * be made before the read.
 */
#include "import/external/annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/external/pipeline_fixture.h"
#include "notation/text.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using import::ImportResult;
using import::external::AnnotationChord;
using import::external::AnnotationMapping;
using import::external::apply_pdf_annotations;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// --- MusicXML snippets -------------------------------------------------------------

std::string note(int duration) {
  // The duration counts divisions, not beats: with divisions at 1, note(4) fills a 4/4 measure,
  // and with divisions at 4 note(1) is a sixteenth.
  return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
         "</duration></note>";
}
std::string chord_note(int duration) {
  // The chord element makes this note sound together with the one before it, so its duration must
  // not move the position on.
  return "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
         "</duration></note>";
}
// An empty offset leaves the element out, placing the chord at the current position. Otherwise it
// counts divisions from there: offset 1 at divisions 1 is the second beat. Negative values are
// passed through for the failing cases.
std::string harmony(const char* root, const std::string& offset = "") {
  return std::string("<harmony><root><root-step>") + root + "</root-step></root><kind>major</kind>" +
         (offset.empty() ? "" : "<offset>" + offset + "</offset>") + "</harmony>";
}
// Takes text rather than a number, so a case can write the value exactly as it should stand in the
// document.
std::string divisions(const std::string& value) { return "<attributes><divisions>" + value + "</divisions></attributes>"; }

// A score-partwise document: per part, the bodies of its measures.
std::string score(const std::vector<std::vector<std::string>>& parts) {
  // Nothing is checked here: no parts, or a part without measures, still gives well-formed XML,
  // which the limit cases rely on. Measure numbers start again at 1 in each part.
  std::string text = "<?xml version=\"1.0\"?><score-partwise><part-list/>";
  for (std::size_t p = 0; p < parts.size(); ++p) {
    text += "<part id=\"P" + std::to_string(p + 1) + "\">";
    for (std::size_t m = 0; m < parts[p].size(); ++m) {
      text += "<measure number=\"" + std::to_string(m + 1) + "\">" + parts[p][m] + "</measure>";
    }
    text += "</part>";
  }
  return text + "</score-partwise>";
}

// One part of whole-note measures; `printed` holds the harmony before the
// note of each measure ("" for none).
std::string simple_score(const std::vector<std::string>& printed) {
  std::vector<std::string> measures;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    // Only the first measure states the divisions, so the later ones depend on the value being
    // carried along the part.
    measures.push_back((i == 0 ? divisions("1") : "") + printed[i] + note(4));
  }
  return score({measures});
}

// The text must be a valid chart, because the results of parsing and normalising are dereferenced
// without a test. Normalising first means that later comparisons see only what the annotations
// changed.
ImportResult recognised(std::string_view text, std::vector<std::string> warnings = {}) {
  model::Chart chart = model::Chart::make_default();
  chart.bars = *model::Chart::parse_text(text, 4.0);
  return ImportResult{*model::Chart::normalize(chart), std::move(warnings)};
}

// Prints the bars in their normal spelling with outer bar lines, so "C | D" comes back as "| C | D
// |". Expected strings must use that form.
std::string bars_of(const ImportResult& result) { return model::Chart::to_text(result.chart.bars); }

// The count must equal the chart's number of bars for the chords to be considered. The list of
// covered bars is zero-based and matters for bars with printed chords. Warnings start empty; a
// test that needs them sets the field afterwards.
AnnotationMapping mapping(std::vector<AnnotationChord> chords, std::uint64_t count,
                          std::vector<std::uint64_t> covered = {}) {
  return AnnotationMapping{std::move(chords), count, std::move(covered), {}};
}

// The bar is a zero-based index and must exist, as it is not checked.
std::vector<std::string> review(const ImportResult& result, std::size_t bar) {
  return result.chart.bars[bar].notation.review;
}

// The count is part of the text, so this fits only tests where exactly one annotation is applied.
// Chords carried into gaps do not add to it.
const std::string kRecovered1 =
    "Recovered 1 chord symbols from PDF annotations by measure position. Check placement. Gaps retain the "
    "preceding chord and multiple symbols are spaced evenly.";

// --- Reading the mapping -------------------------------------------------------------

TEST(AnnotationMapping, ObjectAndArrayForms) {
  // Bar 2 stands before bar 0 on purpose: reading must keep the order of the file, not sort by
  // bar.
  const AnnotationMapping full{{{2, "Cm7"}, {0, "F"}}, 4, {0, 2}, {"one", "two"}};
  struct Case {
    const char* text;
    AnnotationMapping expected;
  };
  // The array form lists the fields in the order of the struct, and each chord may itself be an
  // array or an object. Covered bars and warnings may be left out in both forms. The last case is
  // the largest 64-bit value, 2^64 - 1, which would lose digits if it went through a double.
  const Case cases[] = {
      {R"({"varovi":[{"bar":2,"text":"Cm7"},{"text":"F","bar":0}],"measureCount":4,"coveredBars":[0,2],
          "warnings":["one","two"],"extra":{"ignored":[1,2]}})",
       full},
      {R"([[[2,"Cm7"],{"bar":0,"text":"F"}],4,[0,2],["one","two"]])", full},
      {R"([[],3])", AnnotationMapping{{}, 3, {}, {}}},
      {R"({"measureCount":18446744073709551615,"varovi":[]})", AnnotationMapping{{}, 18446744073709551615u, {}, {}}},
  };
  for (const Case& c : cases) {
    auto read = AnnotationMapping::from_json_text(c.text);
    // Stops the test on failure, since the next check dereferences the result. The message is
    // built only when the assertion fails, so error() is not called on a good read.
    ASSERT_TRUE(read) << c.text << ": " << read.error().text();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(AnnotationMapping, UnreadableFiles) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The one-element array fails because the measure count is required, while two elements are
  // enough in the test above. Fields repeated inside a chord are refused as well as those at the
  // top level.
  const Case cases[] = {
      {R"({"varovi":[],"measureCount":1,"measureCount":2})", "duplicate field `measureCount` at line 1 column"},
      {R"({"varovi":[{"bar":1,"bar":2,"text":"C"}],"measureCount":1})", "duplicate field `bar` at line 1 column"},
      {R"({"varovi":[]})", "missing field `measureCount` at line 1 column"},
      {R"({"varovi":[{"bar":1}],"measureCount":1})", "missing field `text` at line 1 column"},
      {R"({"varovi":[{"bar":-1,"text":"C"}],"measureCount":1})", "invalid value: integer `-1`, expected u64"},
      {R"({"varovi":[],"measureCount":1,"coveredBars":[1.5]})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"varovi":[],"measureCount":1,"warnings":[3]})", "invalid type: integer `3`, expected a string"},
      {R"({"varovi":{},"measureCount":1})", "invalid type: map, expected a sequence"},
      {R"([[]])", "invalid length 1, expected struct AnnotationMapping with 4 elements"},
      {R"({"varovi":[],"measureCount":1} x)", "trailing characters"},
      {R"("text")", "invalid type: string \"text\", expected struct AnnotationMapping"},
  };
  for (const Case& c : cases) {
    auto read = AnnotationMapping::from_json_text(c.text);
    ASSERT_FALSE(read) << c.text;
    // Compares only as many characters as the expected text has, so a case may stop at "column"
    // and leave the number after it open.
    EXPECT_EQ(read.error().text().substr(0, std::string_view(c.expected).size()), c.expected) << c.text;
  }
}

// --- Applying the mapping --------------------------------------------------------------

TEST(ApplyPdfAnnotations, NothingAnnotatedOnlyPassesTheToolsWarnings) {
  auto result = recognised("C | D", {"MusicXML has no chord symbols. Add them."});
  const model::Chart before = result.chart;
  AnnotationMapping m = mapping({}, 2);
  m.warnings = {"Page 2 has no text layer."};
  // With no annotations the step succeeds without parsing the score, which is why text that is no
  // XML will do. The warning about missing chord symbols stays, because nothing was recovered to
  // replace it.
  ASSERT_TRUE(apply_pdf_annotations(result, "not even XML", m));
  EXPECT_EQ(result.chart, before);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"MusicXML has no chord symbols. Add them.", "Page 2 has no text layer."}));
}

TEST(ApplyPdfAnnotations, AMappingThatDoesNotFitChangesNoChord) {
  // One more than the 4,096 allowed. The measure count of that case fits the three bars, so the
  // number of annotations alone causes the refusal.
  std::vector<AnnotationChord> many(4097, AnnotationChord{0, "F"});
  struct Case {
    const char* label;
    AnnotationMapping mapping;
  };
  const Case cases[] = {
      {"one measure short", mapping({{0, "F"}}, 2)},
      {"one measure more", mapping({{0, "F"}}, 4)},
      {"4,097 annotations", mapping(many, 3)},
  };
  for (const Case& c : cases) {
    auto result = recognised("C | D | E");
    const std::string before = bars_of(result);
    // A mapping that does not fit is not an error: the call returns success and leaves its traces
    // in the review marks and warnings. The score text is no XML, so the fit must be decided
    // before parsing.
    ASSERT_TRUE(apply_pdf_annotations(result, "unread", c.mapping)) << c.label;
    EXPECT_EQ(bars_of(result), before) << c.label;
    // No single bar can be blamed for a bad fit, so each one is marked, while the result gets just
    // one warning.
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(review(result, i), std::vector<std::string>{
                                       "Could not align PDF annotations with measures. Compare against the original."})
          << c.label;
    }
    EXPECT_EQ(result.warnings, std::vector<std::string>{"Could not align annotated PDF chords with recognized "
                                                        "measures. OCR retained for review."})
        << c.label;
  }
  // 4,096 annotations are taken: sixteen for each of 256 bars.
  std::vector<AnnotationChord> most;
  // 256 times 16 is 4,096, so the total and the number per bar both sit exactly at their limits.
  for (std::uint64_t bar = 0; bar < 256; ++bar) {
    for (int i = 0; i < 16; ++i) most.push_back({bar, "F"});
  }
  // The chart needs 256 bars to match the mapping: one here and 255 from the loop.
  std::string text = "N.C.";
  for (int i = 1; i < 256; ++i) text += " | N.C.";
  auto result = recognised(text);
  ASSERT_TRUE(apply_pdf_annotations(result, simple_score(std::vector<std::string>(256, "")), mapping(most, 256)));
  // All sixteen are the same chord, so equal neighbours must stay separate and not be merged.
  EXPECT_EQ(result.chart.bars[255].varovi.size(), 16u);
  EXPECT_EQ(result.warnings.front().substr(0, 15), "Recovered 4096 ");
}

TEST(ApplyPdfAnnotations, AnAnnotationOutsideTheScoreFailsTheStep) {
  // With two measures the valid bars are 0 and 1, so bar 2 fails the step. The unreadable text
  // before it has already left its mark and warning, but no chord may have been written: a failed
  // call can leave the result partly changed, though not its chords.
  auto result = recognised("C | D");
  auto applied = apply_pdf_annotations(result, simple_score({harmony("C"), harmony("D")}),
                                       mapping({{0, "(unreadable"}, {2, "F"}, {1, "G"}}, 2));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "PDF chord position falls outside the score.");
  EXPECT_EQ(bars_of(result), "| C | D |") << "no chord changed";
  EXPECT_EQ(review(result, 0),
            std::vector<std::string>{"Could not interpret a PDF annotation. Compare it with the original."});
  EXPECT_EQ(result.warnings.size(), 1u) << "the annotations before it kept their warnings";
}

TEST(ApplyPdfAnnotations, InterpretingAnnotationTexts) {
  // Bars without printed chords, so that every interpreted annotation is
  // applied.
  struct Case {
    std::string text;
    std::string bar;  // the second bar afterwards
    bool interpreted;
  };
  // Blanks around and within a chord are ignored, including the tab, the no-break space and the
  // ideographic space, so this reads as Bb7.
  const std::string spaced = " B\tb \u00a07\u3000";
  // "C" and 199 spaces make 200 characters, the longest text accepted. One more space is refused
  // although the chord is the same, so the length is measured before blanks are dropped.
  const std::string padded200 = "C" + repeat(" ", 199);
  const std::string padded201 = "C" + repeat(" ", 200);
  const Case cases[] = {
      {spaced, "B\u266d7", true},
      {"F#m7(b5)", "F\u266f\u00f87", true},
      {padded200, "C", true},
      {padded201, "N.C.", false},
      {"C | D", "N.C.", false},
      {"C D", "N.C.", false},
      {"   ", "N.C.", false},
      {"H7", "N.C.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The middle bar shows N.C. after a refused text because no chord comes before it that could
    // be carried in.
    auto result = recognised("N.C. | N.C. | N.C.");
    // The third bar's annotation makes sure something is recovered.
    ASSERT_TRUE(apply_pdf_annotations(result, simple_score({"", "", ""}), mapping({{1, c.text}, {2, "G"}}, 3)));
    const std::vector<model::Chord> chords = result.chart.bars[1].varovi;
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].label(), c.bar);
    if (c.interpreted) {
      EXPECT_TRUE(review(result, 1).empty());
    } else {
      // The mark in the bar is general, while the warning quotes the text as it was given, cut to
      // 200 characters. Index 1 becomes "Measure 2" there. It comes first because the summary is
      // added after the single annotations are handled.
      EXPECT_EQ(review(result, 1),
                std::vector<std::string>{"Could not interpret a PDF annotation. Compare it with the original."});
      EXPECT_EQ(result.warnings.front(), "Measure 2: could not interpret annotated chord \u201c" +
                                             std::string(notation::first_chars(c.text, 200)) +
                                             "\u201d. OCR retained for review.");
    }
  }
}

TEST(ApplyPdfAnnotations, AnnotationsPerBar) {
  std::vector<AnnotationChord> chords;
  // Odd positions give D, so the sixteenth chord, at i = 15, is a D. That is the chord the next
  // bar should repeat.
  for (int i = 0; i < 16; ++i) chords.push_back({0, i % 2 ? "D" : "C"});
  // Seventeen chords are one too many, and the whole bar is dropped rather than cut to sixteen. It
  // then counts as a gap, and the summary reports 16 chords, not 33.
  for (int i = 0; i < 17; ++i) chords.push_back({1, "E"});
  auto result = recognised("N.C. | N.C.");
  ASSERT_TRUE(apply_pdf_annotations(result, simple_score({"", ""}), mapping(chords, 2)));
  EXPECT_EQ(result.chart.bars[0].varovi.size(), 16u) << "sixteen are applied";
  EXPECT_EQ(result.chart.bars[1].varovi.size(), 1u);
  EXPECT_EQ(result.chart.bars[1].varovi[0].label(), "D") << "the dropped bar repeats the chord before it";
  EXPECT_EQ(review(result, 1), std::vector<std::string>{"Too many annotated chords. Compare against the original."});
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"Measure 2: too many annotated chords. OCR retained for review.",
                                      "Recovered 16 chord symbols from PDF annotations by measure position. Check "
                                      "placement. Gaps retain the preceding chord and multiple symbols are spaced "
                                      "evenly."}));
}

TEST(ApplyPdfAnnotations, PrintedBarsTakeAnnotationsOnlyWhenCovered) {
  // Bar 1 printed and covered, bar 2 printed and not covered, bar 3 not
  // printed, bar 4 printed C and annotated C, covered.
  auto result = recognised("Bb | Eb | N.C. | C");
  // The roots differ from the chart's, B against Bb and E against Eb. Bar 2 still keeps Eb, so the
  // score supplies the positions of printed chords and the chart their names.
  const std::string xml = simple_score({harmony("B"), harmony("E"), "", harmony("C")});
  // Coverage matters only for printed bars: index 1 is missing from the list, so Ebm is refused
  // and the reading stays.
  ASSERT_TRUE(apply_pdf_annotations(result, xml,
                                    mapping({{0, "Bbm"}, {1, "Ebm"}, {2, "Ab7"}, {3, "C"}}, 4, {0, 2, 3})));
  EXPECT_EQ(bars_of(result), "| B\u266d\u2212 | E\u266d | A\u266d7 | C |");
  EXPECT_TRUE(review(result, 0).empty());
  EXPECT_EQ(review(result, 1), std::vector<std::string>{"Could not align annotations with printed chords."});
  // Three chords are applied but only measure 1 counts as corrected: measure 3 had no printed
  // reading to correct, and in measure 4 the annotation equals the reading. The order is fixed
  // too: single bars, summary, corrections.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "Measure 2: ambiguous alignment between annotations and printed chords. OCR retained. Review the PDF "
                "annotations.",
                "Recovered 3 chord symbols from PDF annotations by measure position. Check placement. Gaps retain the "
                "preceding chord and multiple symbols are spaced evenly.",
                "PDF annotations corrected OCR readings in measures: 1."}));
}

TEST(ApplyPdfAnnotations, GapsTakeTheCarryChord) {
  // Bars 1-2 before any annotation, 3 annotated, 4 empty, 5 printed from
  // its second beat, 6 printed at its start, 7 empty.
  auto result = recognised("N.C. | N.C. | N.C. | N.C. | G@1 A@3 | B | N.C.");
  std::vector<std::string> printed = {"", "", "", "", harmony("A", "1"), harmony("B"), ""};
  ASSERT_TRUE(apply_pdf_annotations(result, simple_score(printed), mapping({{2, "F7"}}, 7, {})));
  // Bar 5 has no printed chord on its first beat, so the F7 carried in replaces the G there and A
  // stays. Bar 6 starts with its own printed B, which then becomes the chord carried into bar 7.
  EXPECT_EQ(bars_of(result), "| N.C. | N.C. | F7 | F7 | F7@1 A@3 | B | B |");
  EXPECT_EQ(result.warnings, std::vector<std::string>{kRecovered1});
}

TEST(ApplyPdfAnnotations, ACarriedChordStartsItsBar) {
  // The last chord of bar 1 starts at beat 4; carried into bar 2 it must
  // start at its beginning, or the chart would not normalise.
  auto result = recognised("C@3 D@1 | N.C. | N.C.");
  // Makes sure that D really has a stored start; without one, the carried chord would have nothing
  // to reset and the test would prove nothing.
  ASSERT_TRUE(result.chart.bars[0].varovi[1].start);
  // The annotation in the last bar is needed because gaps are filled only when something is
  // recovered. Offset 3 at divisions 1 puts the printed D on beat 4, matching the chart.
  ASSERT_TRUE(apply_pdf_annotations(
      result, simple_score({harmony("C") + harmony("D", "3"), "", ""}), mapping({{2, "E"}}, 3, {})));
  EXPECT_EQ(bars_of(result), "| C@3 D@1 | D | E |");
}

TEST(ApplyPdfAnnotations, TheMissingChordsWarningIsReplaced) {
  // The reader's own wording and the older one both go.
  auto result = recognised("N.C.", {"MusicXML has no chord symbols. Chords were left empty.", "kept",
                                    "MusicXML contains no chord symbols."});
  // The old warnings go only because a chord was recovered. Other warnings keep their place, and
  // the summary is added at the end.
  ASSERT_TRUE(apply_pdf_annotations(result, simple_score({""}), mapping({{0, "Dm"}}, 1)));
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"kept", kRecovered1}));
}

TEST(ApplyPdfAnnotations, NothingLeftToApply) {
  // Every annotation filtered away: no chord changes and no summary.
  auto result = recognised("C | D", {"MusicXML has no chord symbols."});
  ASSERT_TRUE(apply_pdf_annotations(result, simple_score({harmony("C"), ""}), mapping({{0, "F"}, {1, "??"}}, 2)));
  EXPECT_EQ(bars_of(result), "| C | D |");
  EXPECT_EQ(result.warnings.size(), 3u);
  EXPECT_EQ(result.warnings[0], "MusicXML has no chord symbols.");
}

TEST(ApplyPdfAnnotations, PrintedPositionsOfTheMusicXml) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;  // empty: success
  };
  const std::string d1 = divisions("1");
  const std::string whole = note(4);
  // Puts the body under test into the third measure, so the errors must name measure 3 and the
  // divisions must carry over from measure 1.
  const auto bars = [&](std::string third) { return score({{d1 + whole, whole, third}}); };
  // A quarter is 480 units and the range is 32 quarters, or 15,360 units. Time may run up to that
  // end, but a chord must start before it: 15,359 passes and 15,360 fails. A note of 33 quarters
  // reaches 15,840 and is refused. The chord note of 9 would also overrun if it counted.
  const Case cases[] = {
      {"a note ending at the range's end", score({{divisions("1") + note(32)}}), ""},
      {"a chord at 15,360", bars(note(32) + harmony("C")),
       "Part 1, measure 3: Chord lies outside the supported rhythmic range."},
      {"a chord at 15,359", bars(divisions("480") + note(15359) + harmony("C")), ""},
      {"a negative offset", bars(harmony("C", "-1")),
       "Part 1, measure 3: Chord lies outside the supported rhythmic range."},
      {"past the range", bars(note(33)), "Part 1, measure 3: Rhythmic position lies outside the measure."},
      {"backup past the start", bars("<backup><duration>1</duration></backup>"),
       "Part 1, measure 3: Rhythmic position lies outside the measure."},
      {"chord notes and grace notes take no time",
       bars(note(32) + chord_note(9) + "<note><grace/><pitch><step>C</step><octave>4</octave></pitch></note>"), ""},
      {"a zero duration", bars(note(0)), "Part 1, measure 3: Note duration must be positive."},
      {"a zero forward", bars("<forward><duration>0</duration></forward>"),
       "Part 1, measure 3: Rhythmic offset must be positive."},
      {"no duration", bars("<note><pitch><step>C</step><octave>4</octave></pitch></note>"),
       "Part 1, measure 3: Missing <duration> in MusicXML."},
      {"no divisions", score({{whole}}), "Part 1, measure 1: Missing <divisions> before the notes."},
      {"zero divisions", bars(divisions("0")), "Part 1, measure 3: The <divisions> value must be positive."},
      {"divisions carry into the next part's measures only within the part", score({{d1 + whole}, {whole}}),
       "Part 2, measure 1: Missing <divisions> before the notes."},
      {"seventeen chord positions", [&] {
         std::string body = divisions("4");
         // Seventeen sixteenths take 17 * 120 = 2,040 units, far inside the range, so only the
         // limit on chord positions can fail here.
         for (int i = 0; i < 17; ++i) body += harmony("C") + note(1);
         return score({{body}});
       }(),
       "Part 1, measure 1: Measure contains more than 16 chord symbols."},
      {"sixteen, one of them twice", [&] {
         std::string body = divisions("4");
         // Each position gets two harmonies, 32 in all, and this still passes: the limit counts
         // different positions, not elements.
         for (int i = 0; i < 16; ++i) body += harmony("C") + harmony("D") + note(1);
         return score({{body}});
       }(),
       ""},
      {"nine parts", score(std::vector<std::vector<std::string>>(9, {d1 + whole})), "Expected between 1 and 8 parts."},
      {"no part", score({}), "Expected between 1 and 8 parts."},
      {"a part without measures", score({{d1 + whole}, {}}), "Each part must have between 1 and 512 measures."},
      {"unequal parts", score({{d1 + whole, whole}, {d1 + whole}}), "Parts contain different numbers of measures."},
      {"not partwise", "<score-timewise/>", "Expected score-partwise MusicXML."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    model::Chart chart = model::Chart::make_default();
    auto result = recognised("N.C. | N.C. | N.C.");
    // One usable annotation and a count that matches the chart are needed, or the step would
    // return before it reads the score.
    auto applied = apply_pdf_annotations(result, c.xml, mapping({{0, "Dm"}}, 3));
    if (c.expected.empty()) {
      EXPECT_TRUE(applied) << applied.error();
    } else {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error(), c.expected);
    }
  }
}

// --- Reading the file through the preparation tool --------------------------------------

class ReadAnnotationMapping : public test_support::PipelineTest {
 protected:
  // Runs the tool and applies its mapping to a score of two measures, so the result passed in
  // needs two bars. A test must choose the tool's mapping before calling this.
  std::expected<void, std::string> read(ImportResult& result) {
    // Creating a directory that already exists is no error, so a test may call this several times.
    fs::create_directory(dir_ / "work");
    test_support::write_file(dir_ / "work" / "preparation.json", "{}");
    import::external::Command command{test_support::kToolsDir / "prepare-printed",
                                      {"recover", (dir_ / "work" / "preparation.json").string(),
                                       (dir_ / "work" / "recognized").string(),
                                       (dir_ / "work" / "annotation-varovi.json").string()},
                                      dir_ / "work",
                                      {}};
    // The path of the mapping must be the same as the tool's last argument: the tool writes there
    // and the reader opens it afterwards.
    return import::external::read_annotation_mapping(command, dir_ / "work", cancel_,
                                                     dir_ / "work" / "annotation-varovi.json", result,
                                                     simple_score({"", ""}));
  }
};

TEST_F(ReadAnnotationMapping, FromTheToolToTheChart) {
  set("STANDIN_MAPPING", file("mapping.json", R"({"varovi":[{"bar":1,"text":"A7"}],"measureCount":2})"));
  // Both bars start empty, so the A7 in the second one can only have come from the mapping, whose
  // bar 1 is zero-based.
  auto result = recognised("N.C. | N.C.");
  ASSERT_TRUE(read(result));
  EXPECT_EQ(bars_of(result), "| N.C. | A7 |");
}

TEST_F(ReadAnnotationMapping, Failures) {
  struct Case {
    const char* mode;
    std::string mapping;
    std::string expected;
  };
  // The cases share one work directory, and "none" relies on finding no mapping there, so it
  // stands before the cases that copy one. Column 22 is the colon right after the repeated name,
  // counting from 1. The last text is one byte over 2 * 1024 * 1024; blanks alone are no JSON
  // either, so the size must be checked before parsing.
  const Case cases[] = {
      {"fail", "", "Engine could not convert score (exit status: 5).\nno annotations layer\n"},
      {"none", "", "Could not read " + (dir_ / "work" / "annotation-varovi.json").string() +
                       ": No such file or directory"},
      {"copy", R"({"varovi":[],"varovi":[],"measureCount":2})",
       "Could not read PDF chord positions: duplicate field `varovi` at line 1 column 22"},
      {"copy", repeat(" ", 2 * 1024 * 1024 + 1), "Expected a file up to 2 MB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    set("RECOVER_MODE", c.mode);
    set("STANDIN_MAPPING", file("mapping.json", c.mapping));
    // A new result for each case, because a failed step may already have added warnings or marks.
    auto result = recognised("N.C. | N.C.");
    auto applied = read(result);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), c.expected);
  }
}

}  // namespace
