/*
 * Feeds small JSON results to chart_from_geometry and checks what comes back: a refusal with a
 * message, or a chart whose bars hold the placed notes and a review note for what was held back.
 * The string builders nest, staff inside page inside result, so that a test spells out just the
 * part it varies, and read parses the text and converts it. The last tests cover the letter and
 * octave helpers, and transcription_edited, which tells a chart changed by hand from one that
 * still matches its stored result.
 */
#include "import/geometric/result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "json/read.h"

namespace import::geometric {
namespace {

// A context that lets events be placed. It is spliced into the staff object, so it has no braces
// of its own.
constexpr std::string_view kResolved =
    R"("context_effective": {"clef": "treble", "key_fifths": 0, "meter": "4/4"}, "context_unresolved": false)";

// The arguments are JSON text pasted in unchecked. The index is fixed, so two staves on one page
// both carry index 1.
std::string staff(std::string measures, std::string events, std::string_view context = kResolved) {
  return R"({"index": 1, )" + std::string(context) + R"(, "measures": )" + measures + R"(, "events": )" + events +
         "}";
}
std::string page(std::string staves, std::string navigation = "null") {
  return R"({"staves": [)" + staves + R"(], "navigation": )" + navigation + "}";
}
// The version is pasted as text so that a test can write 1.0, which a number argument could not
// keep apart from 1.
std::string result(std::string pages, std::string_view version = "1") {
  return R"({"schema_version": )" + std::string(version) + R"(, "partial": false, "pages": [)" + pages + "]}";
}
// The measure has index 1, the same number that note() writes into its events. The default context
// gives it a 4/4 meter.
std::string one_measure(std::string events) {
  return result(page(staff(R"([{"index": 1, "x0": 10, "x1": 100}])", events)));
}
// std::to_string writes six decimals, so a small offset such as 1.00002 survives into the JSON.
// The pitch argument brings its own quotes.
std::string note(double onset, double duration, std::string midi = "64", std::string pitch = "\"E4\"") {
  return R"({"type": "note", "measure": 1, "onset_quarters": )" + std::to_string(onset) +
         R"(, "duration_quarters": )" + std::to_string(duration) + R"(, "midi": )" + midi + R"(, "pitch": )" + pitch +
         "}";
}

// A fixture that does not parse fails the test here and returns an error, so the dereference below
// it is not reached without a value.
ImportOutcome read(const std::string& text, std::string_view title = "Song") {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  if (!parsed) return std::unexpected(std::string("bad fixture"));
  return chart_from_geometry(*parsed, title);
}

// Compares whole texts, so a note that merely contains the wanted words does not count.
bool has_note(const model::Bar& bar, std::string_view text) {
  return std::find(bar.notation.review.begin(), bar.notation.review.end(), text) != bar.notation.review.end();
}

TEST(GeometricResult, RefusesWhatItCannotRead) {
  struct Case {
    std::string text;
    std::string_view message;
  };
  // Version 1.0 is refused although it equals 1 as a number. A page that is not an object, or
  // whose staves are an object instead of an array, gets the same message as a page without
  // staves.
  const Case cases[] = {
      {result("", "2"), kUnsupportedVersion},
      {result("", "1.0"), kUnsupportedVersion},
      {R"({"schema_version": 1})", kMissingPages},
      {result("3"), kMissingStaves},
      {result(R"({"staves": {}})"), kMissingStaves},
      {result(page(R"({"index": 1, "events": []})")), kMissingMeasures},
      {result(page(R"({"index": 1, "measures": []})")), kMissingEvents},
  };
  for (const Case& c : cases) {
    auto outcome = read(c.text);
    ASSERT_FALSE(outcome.has_value()) << c.text;
    EXPECT_EQ(outcome.error(), c.message) << c.text;
  }
}

TEST(GeometricResult, EmptyResultGivesOnePlaceholderBar) {
  // The title is longer than the limit on purpose: 250 characters come back as 200.
  auto outcome = read(result(""), std::string(250, 'x'));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->chart.title, std::string(200, 'x'));
  EXPECT_TRUE(outcome->chart.notation.visible);
  ASSERT_EQ(outcome->chart.bars.size(), 1u);
  EXPECT_TRUE(has_note(outcome->chart.bars[0], kNoResolvedMeasures));
  EXPECT_EQ(outcome->warnings, std::vector<std::string>{std::string(kExperimentalWarning)});
}

TEST(GeometricResult, PagesWithTwoStavesLeaveOneGroupingNote) {
  const std::string two = page(staff("[{}]", "[]") + "," + staff("[{}]", "[]"));
  // Three bars are expected: one with the grouping note for both two-stave pages together, and two
  // from the measures of the last page.
  auto outcome = read(result(two + "," + two + "," + page(staff(R"([{"index": 1}, {"index": 2}])", "[]"))));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  ASSERT_EQ(outcome->chart.bars.size(), 3u);
  const auto& review = outcome->chart.bars[0].notation.review;
  EXPECT_EQ(std::count(review.begin(), review.end(), kUnresolvedGrouping), 1);
  EXPECT_TRUE(has_note(outcome->chart.bars[1], kExperimentalNote));
}

TEST(GeometricResult, UnresolvedContextHoldsEventsBack) {
  // The flag says the context is resolved, but key signatures run from 7 flats to 7 sharps and 8
  // lies outside. The key alone is enough to hold back a note that would otherwise be placed,
  // while the meter and the clef still reach the bar.
  const std::string context =
      R"("context_effective": {"clef": "treble", "key_fifths": 8, "meter": "3/4"}, "context_unresolved": false)";
  auto outcome = read(result(page(staff(R"([{"index": 1}])", "[" + note(0, 1) + "]", context))));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const model::Bar& bar = outcome->chart.bars[0];
  EXPECT_TRUE(has_note(bar, kExperimentalNote));
  EXPECT_TRUE(has_note(bar, kUnresolvedContext));
  EXPECT_TRUE(bar.notation.notes.empty());
  EXPECT_FALSE(bar.notation.signatures.key.has_value());
  EXPECT_EQ(bar.notation.signatures.meter, (notation::TimeSignature{3, 4}));
  EXPECT_EQ(bar.notation.signatures.clefs.at(0), notation::Clef::Treble);
}

TEST(GeometricResult, TimesMustBeWholeTicksOfAKnownValue) {
  struct Case {
    double onset, duration;
    std::string_view note;  // empty: placed
    std::uint32_t start, ticks;
  };
  // A quarter is 480 ticks. Duration 1.5 gives 720 and 0.75 gives 360, both dotted values. Onset
  // 0.3333 gives 159.984 and 1.00002 gives 480.0096, neither a whole tick, and nothing is rounded.
  // Duration 1.25 gives a whole 600, but no single plain or dotted note lasts that long.
  const Case cases[] = {
      {1, 1, "", 480, 480},
      {0, 1.5, "", 0, 720},
      {0, 0.75, "", 0, 360},
      {1.00002, 1, kUnsupportedOnset, 0, 0},
      {0.3333, 1, kUnsupportedOnset, 0, 0},
      {-1, 1, kUnsupportedOnset, 0, 0},
      {0, 1.25, kUnsupportedSubdivision, 0, 0},
      {0, 1.00002, kUnsupportedSubdivision, 0, 0},
  };
  for (const Case& c : cases) {
    auto outcome = read(one_measure("[" + note(c.onset, c.duration) + "]"));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    const model::Bar& bar = outcome->chart.bars[0];
    if (c.note.empty()) {
      ASSERT_EQ(bar.notation.notes.size(), 1u) << c.onset << " " << c.duration;
      EXPECT_EQ(bar.notation.notes[0].start, c.start);
      EXPECT_EQ(bar.notation.notes[0].duration.ticks(), c.ticks);
      // The fixture carries no velocity, so this value is supplied by the conversion.
      EXPECT_EQ(bar.notation.notes[0].velocity, 96);
    } else {
      EXPECT_TRUE(bar.notation.notes.empty()) << c.onset << " " << c.duration;
      EXPECT_TRUE(has_note(bar, c.note)) << c.onset << " " << c.duration;
    }
  }
}

TEST(GeometricResult, PitchesAndSpellings) {
  auto outcome = read(one_measure("[" + note(0, 1, "64", "\"E#4\"") + "," + note(1, 1, "58", "\"Bb3\"") + "," +
                                  note(2, 1, "69", "\"H4\"") + "," +
                                  R"({"type": "note", "measure": 1, "onset_quarters": 3, "duration_quarters": 1,
                                      "midi": 128, "review": ["Head is faint."]})" +
                                  "]"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const model::Bar& bar = outcome->chart.bars[0];
  ASSERT_EQ(bar.notation.notes.size(), 3u);
  // The sounding pitch comes from the midi field: it stays 64 although a written E#4 would sound
  // as 65.
  EXPECT_EQ(bar.notation.notes[0].pitch, 64);
  // A spelling is the octave times 7 plus the letter's step, without the accidental. E#4 gives 4 *
  // 7 + 2 = 30, and Bb3 gives 3 * 7 + 6 = 27.
  EXPECT_EQ(bar.notation.notes[0].spelling, std::optional<std::int16_t>(30));
  EXPECT_EQ(bar.notation.notes[1].spelling, std::optional<std::int16_t>(27));
  EXPECT_EQ(bar.notation.notes[2].pitch, 69);
  // H is not a note letter. The note is kept with its pitch and merely loses its spelling.
  EXPECT_FALSE(bar.notation.notes[2].spelling.has_value());
  // The fourth event is refused because MIDI pitches end at 127, yet its own review text still
  // reaches the bar.
  EXPECT_TRUE(has_note(bar, "Head is faint."));
  EXPECT_TRUE(has_note(bar, "Event retained in hypotheses: Invalid MIDI pitch."));
}

TEST(GeometricResult, FullBarRefusesTheNextEvent) {
  // The note lasts 4 quarters and fills the 4/4 bar, so the rest finds no room. The clef event is
  // turned away for another reason, its type.
  auto outcome = read(one_measure("[" + note(0, 4) + R"(, {"type": "rest", "measure": 1, "onset_quarters": 0,
      "duration_quarters": 1}, {"type": "clef", "measure": 1, "onset_quarters": 0, "duration_quarters": 1}])"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const model::Bar& bar = outcome->chart.bars[0];
  EXPECT_EQ(bar.notation.notes.size(), 1u);
  EXPECT_TRUE(bar.notation.rests.empty());
  // The wording of the rest's refusal is left open here. The clef's message is excluded because it
  // has the same prefix and would satisfy the check in the rest's place.
  EXPECT_TRUE(std::any_of(bar.notation.review.begin(), bar.notation.review.end(), [](const std::string& t) {
    return t.starts_with("Event retained in hypotheses: ") && t != "Event retained in hypotheses: Symbol has no native notation.";
  }));
  EXPECT_TRUE(has_note(bar, "Event retained in hypotheses: Symbol has no native notation."));
}

TEST(GeometricResult, NavigationAndStructure) {
  const std::string measures = R"([{"index": 1, "x0": 0, "x1": 100}, {"index": 2, "x0": 100, "x1": 200},
      {"index": 3, "x0": 200, "x1": 300}, {"index": 4, "x0": 300, "x1": 400}])";
  // The double bar at x 100 lies on the edge shared by measures 1 and 2, and both bars are
  // expected to show it. The one at 250 names staff 2, which the page lacks, so the third bar
  // stays Single. The volta at 310 falls in measure 4 and leaves a note there.
  const std::string navigation = R"({"symbols": [
      {"kind": "double_bar", "staff_index": 1, "bbox": [100, 0, 4, 40]},
      {"kind": "volta", "staff_index": 1, "bbox": [310, 0, 4, 40]},
      {"kind": "double_bar", "staff_index": 2, "bbox": [250, 0, 4, 40]}],
    "structure": {"by_staff": [
      {"staff_index": 1, "complete": true, "repeats": [{"start": 1, "end": 3, "times": 2}],
       "endings": [{"start": 2, "end": 2, "number": 1}, {"start": 3, "end": 3, "number": 2},
                   {"start": 3, "end": 4, "number": 3}]},
      {"staff_index": 1, "complete": false, "repeats": [{"start": 2, "end": 4, "times": 2}]}]}})";
  auto outcome = read(result(page(staff(measures, "[]"), navigation)));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const auto& bars = outcome->chart.bars;
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0].barline, model::Barline::Double);
  EXPECT_EQ(bars[1].barline, model::Barline::Double);
  EXPECT_EQ(bars[2].barline, model::Barline::Single);
  EXPECT_TRUE(has_note(bars[3], kNavigationNote));
  // Measures count from 1 and bars from 0, so the repeat from 1 to 3 marks bars[0] and bars[2].
  // The repeat from 2 to 4 belongs to an entry that is not complete and leaves no mark.
  EXPECT_TRUE(bars[0].notation.repeatStart);
  EXPECT_FALSE(bars[1].notation.repeatStart);
  EXPECT_TRUE(bars[2].notation.repeatEnd);
  EXPECT_FALSE(bars[3].notation.repeatEnd);
  // Ending 1 has measure 2 to itself. Endings 2 and 3 both claim measure 3, and neither is kept,
  // not even on measure 4, which ending 3 alone covers.
  EXPECT_EQ(bars[1].notation.ending, std::optional<std::uint8_t>(1));
  EXPECT_FALSE(bars[2].notation.ending.has_value());
  EXPECT_FALSE(bars[3].notation.ending.has_value());
}

TEST(GeometricResult, MeasureLimit) {
  // 512 is the last count accepted. One more refuses the whole result instead of cutting it short.
  for (std::size_t count : {512u, 513u}) {
    std::string measures = "[";
    for (std::size_t i = 1; i <= count; ++i) measures += (i > 1 ? "," : "") + std::string("{\"index\": ") + std::to_string(i) + "}";
    auto outcome = read(result(page(staff(measures + "]", "[]"))));
    if (count == 512) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      EXPECT_EQ(outcome->chart.bars.size(), 512u);
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), kTooManyMeasures);
    }
  }
}

TEST(GeometricResult, ReviewNotesAreCappedCutAndUnique) {
  // After the repeat is dropped, 202 different texts remain, more than the cap lets through.
  std::string review = "[\"same\", \"same\", \"" + std::string(1200, 'r') + "\"";
  for (int i = 0; i < 200; ++i) review += ",\"note " + std::to_string(i) + "\"";
  auto outcome = read(result(page(staff(R"([{"index": 1, "review": )" + review + "]}]", "[]"))));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const auto& notes = outcome->chart.bars[0].notation.review;
  EXPECT_EQ(notes.size(), kMaxReviewNotes);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "same"), 1);
  // The long text is the second different one supplied, yet it stands at index 2, because one
  // further note comes ahead of it. It is cut from 1200 to 1000 characters.
  EXPECT_EQ(notes[2], std::string(1000, 'r'));
}

TEST(GeometricHelpers, OctavesAndLetters) {
  EXPECT_EQ(letter_step('C'), 0);
  EXPECT_EQ(letter_step('B'), 6);
  EXPECT_FALSE(letter_step('H'));
  EXPECT_EQ(parse_octave("#4"), 4);
  EXPECT_EQ(parse_octave("bb-1"), -1);
  // The range is that of a signed 16-bit number, and a leading plus is accepted.
  EXPECT_EQ(parse_octave("+32767"), 32767);
  EXPECT_EQ(parse_octave("-32768"), -32768);
  // The whole text must be used up: missing digits, trailing characters, a second sign and a value
  // past the range all give nothing.
  for (std::string_view bad : {"", "#", "4x", "32768", "4 ", "+", "--1"}) EXPECT_FALSE(parse_octave(bad)) << bad;
}

TEST(GeometricEdits, TranscriptionEdited) {
  model::Chart placeholder = model::Chart::make_default();
  // A single N.C. bar without a stored source counts as untouched. Naming a section on it is
  // already an edit.
  placeholder.bars = model::BarList(*model::Chart::parse_text("N.C.", 4.0));
  EXPECT_FALSE(transcription_edited(placeholder));
  placeholder.bars[0].section = "A";
  EXPECT_TRUE(transcription_edited(placeholder));

  const std::string text = one_measure("[" + note(0, 1) + "]");
  auto reading = read(text);
  ASSERT_TRUE(reading.has_value()) << reading.error();
  model::Chart chart = reading->chart;
  chart.notation.source = notation::ScoreSource{};
  // The chart now stores the very text it was made from, which is what it is judged against. Added
  // review notes do not count as an edit, but a changed pitch does.
  chart.notation.source->geometry_result = notation::SharedText(text);
  EXPECT_FALSE(transcription_edited(chart));
  chart.bars[0].notation.review.push_back("A note of mine.");
  EXPECT_FALSE(transcription_edited(chart));

  model::Chart edited = chart;
  edited.bars[0].notation.notes[0].pitch = 65;
  EXPECT_TRUE(transcription_edited(edited));

  model::Chart unreadable = chart;
  // A stored result that cannot be parsed leaves nothing to compare with, so the chart counts as
  // edited.
  unreadable.notation.source->geometry_result = notation::SharedText("{not json");
  EXPECT_TRUE(transcription_edited(unreadable));
}

}  // namespace
}  // namespace import::geometric
