/*
 * Checks what normalising a chart refuses, in which order it does so, and what it rewrites in a
 * chart it accepts. Most tests start from a small valid chart, change it, normalise it and compare
 * either the outcome as text or the returned fields. Validation stops at the first broken rule,
 * and some cases break two rules at once to pin down which one is reported. The later tests cover
 * computed chord lengths, meters that carry from bar to bar, the format version a chart needs, and
 * a second pass that changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/chart.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;
using notation::MidiNote;
using notation::NoteDuration;

// The length of 4 beats given to the chord is only a stored value. Normalising works out lengths
// anew from the chord starts and the length of the bar.
Bar bar(std::vector<Chord> chords = {Chord::make("C", "major", 4)}) {
  Bar b;
  b.varovi = std::move(chords);
  return b;
}

// The valid starting point of the tests. The "plain" case shows that it passes unchanged, so an
// error in another case comes from that case's own change.
Chart one_bar() {
  Chart c;
  c.bars = {bar()};
  return c;
}

// Leaves the duration and all other fields at the defaults of MidiNote, so a case sets only what
// it is about.
MidiNote quarter(std::uint32_t start, std::uint8_t pitch = 60) {
  MidiNote n;
  n.start = start;
  n.pitch = pitch;
  return n;
}

// Takes the chart by value, so the caller can go on changing its own copy and ask again. The
// normalised chart is thrown away, which suits cases that only look at the message.
std::string outcome(Chart c) {
  auto r = Chart::normalize(std::move(c));
  return r ? "ok" : r.error();
}

TEST(Normalize, ChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(Chart&)> change;
    std::string result;
  };
  // Titles are limited by characters, not bytes: 200 times "é" passes although it takes 400 bytes
  // in UTF-8. A title is measured with its spaces, so 199 letters and two spaces are refused. A
  // section name is trimmed first, and 120 letters between wide and no-break spaces pass.
  const Case cases[] = {
      {"plain", [](Chart&) {}, "ok"},
      {"version 0", [](Chart& c) { c.version = 0; }, "Unsupported chart version."},
      {"version 11", [](Chart& c) { c.version = 11; }, "Unsupported chart version."},
      {"version before title", [](Chart& c) { c.version = 0; c.title = std::string(201, 'x'); }, "Unsupported chart version."},
      {"title 200 wide", [](Chart& c) { c.title.clear(); for (int i = 0; i < 200; ++i) c.title += "é"; }, "ok"},
      {"title 201", [](Chart& c) { c.title = std::string(201, 'x'); }, "Title must be at most 200 characters."},
      {"title untrimmed", [](Chart& c) { c.title = std::string(199, 'x') + "  "; }, "Title must be at most 200 characters."},
      {"zoom 34.9", [](Chart& c) { c.zoom = 34.9f; }, "Zoom must be between 35 and 240."},
      {"zoom 240.5", [](Chart& c) { c.zoom = 240.5f; }, "Zoom must be between 35 and 240."},
      {"zoom NaN", [](Chart& c) { c.zoom = NAN; }, "Zoom must be between 35 and 240."},
      {"zoom 35", [](Chart& c) { c.zoom = 35; }, "ok"},
      {"zoom 240", [](Chart& c) { c.zoom = 240; }, "ok"},
      {"beats 0.2", [](Chart& c) { c.beatsPerBar = 0.2; c.meter = "custom"; }, "Measure duration must be between 0.25 and 32."},
      {"beats infinite", [](Chart& c) { c.beatsPerBar = INFINITY; }, "Measure duration must be between 0.25 and 32."},
      {"bars per row 0", [](Chart& c) { c.barsPerRow = 0; }, "Measures per row must be between 1 and 16."},
      {"bars per row 17", [](Chart& c) { c.barsPerRow = 17; }, "Measures per row must be between 1 and 16."},
      {"7/8 with 3.5", [](Chart& c) { c.meter = "7/8"; c.beatsPerBar = 3.5; }, "ok"},
      {"4/4 with 3.5", [](Chart& c) { c.beatsPerBar = 3.5; }, "Time signature does not match its quarter-note duration."},
      {"custom", [](Chart& c) { c.meter = "custom"; c.beatsPerBar = 2.75; }, "ok"},
      {"3/4 space", [](Chart& c) { c.meter = "3/4 "; c.beatsPerBar = 3; }, "Invalid measure."},
      {"Custom", [](Chart& c) { c.meter = "Custom"; }, "Invalid measure."},
      {"no bars", [](Chart& c) { c.bars.clear(); }, "Chart must contain between 1 and 512 measures."},
      {"513 bars", [](Chart& c) { c.bars.assign(513, bar()); }, "Chart must contain between 1 and 512 measures."},
      {"512 bars", [](Chart& c) { c.bars.assign(512, bar()); }, "ok"},
      {"settings before bars", [](Chart& c) { c.notation.staves.clear(); c.bars[0].varovi.clear(); },
       "A score must have between 1 and 8 staves."},
      {"65537 events before any bar",
       [](Chart& c) {
         // 33 bars of 1986 rests make 65538 events, over the limit of 65536. One rest fewer per
         // bar would give 65505. The rests also overlap and bar 0 has no chord, yet the total is
         // reported, so events are counted before any bar is checked.
         c.bars.assign(33, bar());
         for (auto& b : c.bars) b.notation.rests.assign(1986, notation::Rest{0, 0, 5, NoteDuration::Quarter});
         c.bars[0].varovi.clear();
       },
       "The score supports up to 65536 notes."},
      {"signature change of bar 2", [](Chart& c) { c.bars.push_back(bar()); c.bars[1].notation.signatures.clefs[1] = notation::Clef::Bass; },
       "Measure 2: The clef or key change refers to a missing staff."},
      {"notation of bar 1", [](Chart& c) { c.bars[0].notation.notes = {quarter(5)}; },
       "Measure 1: Note onset must be a multiple of 10 ticks."},
      {"section line feed", [](Chart& c) { c.bars[0].section = "Verse\n1"; }, "Section name must be one line without control characters."},
      {"section tab", [](Chart& c) { c.bars[0].section = "\tVerse"; }, "Section name must be one line without control characters."},
      {"section U+2029", [](Chart& c) { c.bars[0].section = "A\u2029"; }, "Section name must be one line without control characters."},
      {"section 121", [](Chart& c) { c.bars[0].section = "  " + std::string(121, 's') + " "; }, "Section name must be at most 120 characters."},
      {"section 120 after trim", [](Chart& c) { c.bars[0].section = "\u3000" + std::string(120, 's') + "\u00a0 "; }, "ok"},
      {"no chords", [](Chart& c) { c.bars[0].varovi.clear(); }, "Each measure must contain between 1 and 16 chords."},
      {"17 chords", [](Chart& c) { c.bars[0].varovi.assign(17, Chord::make("C", "major", 1)); },
       "Each measure must contain between 1 and 16 chords."},
      {"first at 10 in bar 3",
       [](Chart& c) {
         // The error counts measures from one, so index 2 is reported as Measure 3. The first
         // chord may leave its start out or set it to 0, but not to 10.
         c.bars = {bar(), bar(), bar()};
         c.bars[2].varovi[0].start = 10;
       },
       "Measure 3 must begin with a chord or N.C."},
      {"starts 0 960 960",
       [](Chart& c) {
         // Equal starts are enough to fail: the second and third chord both begin at 960, and
         // starts must strictly increase.
         c.bars[0].varovi.assign(3, Chord::make("C", "major", 1));
         c.bars[0].varovi[0].start = 0;
         c.bars[0].varovi[1].start = 960;
         c.bars[0].varovi[2].start = 960;
       },
       "Measure 1: chord attacks must be strictly ordered inside the measure."},
      {"last at the bar end",
       [](Chart& c) {
         c.bars = {bar(), bar({Chord::make("C", "major", 1), Chord::make("G", "7", 1)})};
         // A 4/4 bar covers ticks 0 to 1919, so a start at 1920 already belongs to the next bar.
         c.bars[1].varovi[1].start = 1920;
       },
       "Measure 2: chord attacks must be strictly ordered inside the measure."},
      {"ordering before the chord check",
       [](Chart& c) {
         // Breaks two rules at once: H isn't a valid root, and 3000 lies beyond the 1920 ticks of
         // the bar. The message shows that the starts are checked first.
         c.bars[0].varovi = {Chord::make("H", "major", 1), Chord::make("G", "7", 1)};
         c.bars[0].varovi[1].start = 3000;
       },
       "Measure 1: chord attacks must be strictly ordered inside the measure."},
      {"bad chord", [](Chart& c) { c.bars[0].varovi[0].root = "H"; }, "Note must be A, B, C, D, E, F or G."},
      {"stored length out of range", [](Chart& c) { c.bars[0].varovi[0].beats = 0; },
       "Duration must be between 0.0020833333333333333 and 32."},
  };
  for (const Case& c : cases) {
    // A new chart for each case, so that one change can't hide or cause the error of another.
    Chart chart = one_bar();
    c.change(chart);
    EXPECT_EQ(outcome(chart), c.result) << c.what;
  }
}

TEST(Normalize, ComputesLengthsAndTidies) {
  Chart c = one_bar();
  // Three chords without starts share the bar evenly, so each ends up with 4 / 3 beats in place of
  // its stored 4.
  c.bars[0].varovi.assign(3, Chord::make("C", "major", 4));
  c.bars.push_back(bar({Chord::make("D", "minor7", 4), Chord::make("G", "7", 4)}));
  // With a start at 1440 the first chord runs from 0 to 1440, which is 3 beats, and the second
  // gets the remaining 480 ticks, 1 beat.
  c.bars[1].varovi[1].start = 1440;
  c.bars[1].section = "  Bridge \u00a0";
  c.bars.push_back(bar({Chord::make("C", "minor7", 4)}));
  // A minor seventh with a flat fifth is rewritten as halfDim7. The "b5" moves into the quality
  // and leaves the list, so only "9" remains.
  c.bars[2].varovi[0].tensions = {"b5", "9"};
  // For the quality "none" the root has no meaning and is reset to C. Charts that differ only in
  // such a root become equal.
  c.bars.push_back(bar({Chord::make("G", "none", 4)}));
  c.bars[3].varovi.push_back(Chord::make("F", "7", 1));
  // Tensions are put into a fixed order, whatever order they were stored in: "sus4", "b9", "13".
  c.bars[3].varovi[1].tensions = {"13", "b9", "sus4"};
  auto r = Chart::normalize(c);
  ASSERT_TRUE(r) << r.error();
  // Compared exactly, without a tolerance. The last chord of the bar gets the same 4 / 3 as the
  // first, with no rounding remainder added to it.
  EXPECT_EQ(r->bars[0].varovi[0].beats, 4.0 / 3.0);
  EXPECT_EQ(r->bars[0].varovi[2].beats, 1.3333333333333333);
  EXPECT_EQ(r->bars[1].varovi[0].beats, 3.0);
  EXPECT_EQ(r->bars[1].varovi[1].beats, 1.0);
  EXPECT_EQ(r->bars[1].section, "Bridge");
  EXPECT_EQ(r->bars[2].varovi[0].quality, "halfDim7");
  EXPECT_EQ(r->bars[2].varovi[0].tensions, std::vector<std::string>{"9"});
  EXPECT_EQ(r->bars[3].varovi[0].root, "C");
  EXPECT_EQ(r->bars[3].varovi[0].beats, 2.0);
  EXPECT_EQ(r->bars[3].varovi[1].tensions, (std::vector<std::string>{"sus4", "b9", "13"}));
  EXPECT_EQ(r->version, 10u);  // an explicit start
}

// Two chords share each bar, so the first one's length shows the meter in force: 4 / 2 = 2 beats
// in 4/4 and 3 / 2 = 1.5 in 3/4.
TEST(Normalize, TimeSignatureChangesCarryForward) {
  Chart c = one_bar();
  c.bars.assign(4, bar({Chord::make("C", "major", 1), Chord::make("G", "7", 1)}));
  c.bars[1].notation.signatures.meter = notation::TimeSignature{3, 4};
  // A change lasts until the next one, so returning to 4/4 has to be stated. Without this line bar
  // 3 would also give 1.5.
  c.bars[3].notation.signatures.meter = notation::TimeSignature{4, 4};
  auto r = Chart::normalize(c);
  ASSERT_TRUE(r) << r.error();
  const double expected[] = {2.0, 1.5, 1.5, 2.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->bars[i].varovi[0].beats, expected[i]) << i;
  // Bar 3 is checked against 1440 ticks: a note at 1440 no longer fits.
  c.bars[2].notation.notes = {quarter(1440)};
  EXPECT_EQ(outcome(c), "Measure 3: The note extends beyond the measure.");
  // A quarter note at 960 ends at 960 + 480 = 1440, exactly the end of the 3/4 bar, and that is
  // allowed.
  c.bars[2].notation.notes = {quarter(960)};
  EXPECT_EQ(outcome(c), "ok");
}

// The resulting version is the highest of three numbers: 2, the stored version and the level the
// content needs. Version 1 becomes 2, and an empty chart stored as 8 stays at 8.
TEST(Normalize, FormatLevels) {
  struct Case {
    const char* what;
    std::uint32_t stored;
    std::function<void(Chart&)> change;
    std::uint32_t level;
  };
  // The smallest source the cases need. Alone it asks for level 7, so a higher level in a case
  // that uses it comes from the field added on top.
  auto source = [] {
    notation::ScoreSource s;
    s.extension = "png";
    return s;
  };
  // Neighbouring cases differ in one detail to show what raises the level: a quarter note at tick
  // 0 needs 3, the same note at tick 30 needs 5, and one with a tie needs 10.
  const Case cases[] = {
      {"nothing, version 1", 1, [](Chart&) {}, 2},
      {"nothing, version 2", 2, [](Chart&) {}, 2},
      {"nothing, version 8", 8, [](Chart&) {}, 8},
      {"visible score", 2, [](Chart& c) { c.notation.visible = true; }, 3},
      {"one plain quarter note", 2, [](Chart& c) { c.bars[0].notation.notes = {quarter(0)}; }, 3},
      {"a repeat mark", 2, [](Chart& c) { c.bars[0].notation.repeatEnd = true; }, 3},
      {"a rest", 2, [](Chart& c) { c.bars[0].notation.notes = {quarter(0)}; c.bars[0].notation.rests = {{0, 0, 480, NoteDuration::Quarter}}; }, 4},
      {"an eighth triplet", 2, [](Chart& c) { auto n = quarter(0); n.duration = NoteDuration::TripletEighth; c.bars[0].notation.notes = {n}; }, 5},
      {"a note at tick 30", 2, [](Chart& c) { c.bars[0].notation.notes = {quarter(30)}; }, 5},
      {"a dotted rest", 2, [](Chart& c) { c.bars[0].notation.rests = {{0, 0, 0, NoteDuration::DottedQuarter}}; }, 5},
      {"a key change", 2, [](Chart& c) { c.bars[0].notation.signatures.key = notation::KeySignature{2}; }, 6},
      {"a staff key", 2, [](Chart& c) { c.bars[0].notation.signatures.staffKeys[0] = notation::KeySignature{2}; }, 6},
      {"review flags", 2, [](Chart& c) { c.bars[0].notation.review = {"check"}; }, 7},
      {"a source", 2, [&](Chart& c) { c.notation.source = source(); }, 7},
      {"an import state", 2, [&](Chart& c) { c.notation.source = source(); c.notation.source->import_state = notation::ImportState::Queued; }, 8},
      {"an engine", 2, [&](Chart& c) { c.notation.source = source(); c.notation.source->recognition_engine = "geometric"; }, 9},
      {"book pages", 2, [&](Chart& c) { c.notation.source = source(); c.notation.source->book_pages = {1}; }, 9},
      {"a geometry result", 2, [&](Chart& c) { c.notation.source = source(); c.notation.source->geometry_result = std::string("{}"); }, 9},
      {"a chord start", 2, [](Chart& c) { c.bars[0].varovi.push_back(Chord::make("G", "7", 1)); c.bars[0].varovi[1].start = 960; }, 10},
      {"a tie", 2, [](Chart& c) { auto n = quarter(0); n.tie = true; c.bars[0].notation.notes = {n}; }, 10},
      {"a lyric", 2, [](Chart& c) { auto n = quarter(0); n.lyric = "la"; c.bars[0].notation.notes = {n}; }, 10},
      {"a note in voice 1", 2, [](Chart& c) { auto n = quarter(0); n.voice = 1; c.bars[0].notation.notes = {n}; }, 10},
      {"a rest in voice 1", 2, [](Chart& c) { c.bars[0].notation.rests = {{1, 0, 0, NoteDuration::Quarter}}; }, 10},
  };
  for (const Case& c : cases) {
    Chart chart = one_bar();
    chart.version = c.stored;
    c.change(chart);
    auto r = Chart::normalize(chart);
    // Has to stop the test, because the next line reads the value inside the result, and a refused
    // chart has none.
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    EXPECT_EQ(r->version, c.level) << c.what;
  }
}

TEST(Normalize, IsIdempotentAndConsumesNothingElse) {
  Chart c = one_bar();
  // The stored 4 beats per chord are wrong for three chords in a 4-beat bar, so the first pass has
  // real work to do. Otherwise the second pass would prove nothing.
  c.bars[0].varovi.assign(3, Chord::make("C", "major", 4));
  const Chart once = *Chart::normalize(c);
  EXPECT_EQ(*Chart::normalize(once), once);
  EXPECT_NE(once, c);  // lengths were recomputed
}

}  // namespace
