/*
 * Checks how a chart becomes a Sequence of bar marks and timed note events. Small charts built by
 * hand pin exact ticks, pitches and velocities for bars, chords and staff notes; random and
 * malformed charts are then held to general rules and to the reference builder. Most cases are
 * table rows that go through whole(), which plays the chart with its repeats, while range tests
 * call from_chart directly. Bar numbers count from 0 and a 4/4 bar lasts 1920 ticks, so an
 * expected start is the sum of the lengths played before it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "playback/charts.h"
#include "playback/sequence/reference_sequence.h"
#include "playback/sequence/sequence.h"
#include "support/chart_generator.h"

namespace {

using notation::NoteDuration;
using notation::TimeSignature;
using playback::sequence::BarMark;
using playback::sequence::NoteEvent;
using playback::sequence::play_order;
using playback::sequence::Sequence;
using playback_test::chart_of;
using playback_test::chord;
using playback_test::note;

// The largest bar index there is. As the upper end of a range it reaches past every chart, and
// adding 1 to it would wrap to 0.
constexpr std::uint64_t kNoRange = std::numeric_limits<std::uint64_t>::max();

// Passing no range is what makes repeats and endings count; a range is played straight through.
Sequence whole(const model::Chart& c) { return Sequence::from_chart(c, std::nullopt); }

// Keeps the events that carry a source, which is the staff index; chord tones have none. The order
// of the sequence is kept, so expected lists must be in start order too.
std::vector<NoteEvent> staff_events(const Sequence& s) {
  std::vector<NoteEvent> out;
  for (const NoteEvent& e : s.events) {
    if (e.source) out.push_back(e);
  }
  return out;
}

// Builds an expected event with the staff last, so that cases on staff 0 can leave it out.
NoteEvent staff(std::uint32_t start, std::uint32_t end, std::uint8_t pitch, std::uint8_t velocity,
                std::uint64_t on = 0) {
  return {on, start, end, pitch, velocity};
}

// --- Bars: lengths, beats, order, ranges ---------------------------------------------

struct MeterCase {
  const char* name;
  model::Chart chart;
  // Each mark reads bar index, start tick, length, beat. The index is the bar's place in the
  // chart, so it recurs when a repeat plays the bar again.
  std::vector<BarMark> marks;
};

// Bars 1 to 4 repeat and the change to 3/4 sits on the last of them, so the play order is 0 1 2 3
// 4 1 2 3 4 5. The second pass reaches bar 1 after the change has been played, which tells chart
// order from play order.
model::Chart three_four_from_bar_four() {
  model::Chart c = chart_of(6);
  c.bars[1].notation.repeatStart = true;
  c.bars[4].notation.repeatEnd = true;
  c.bars[4].notation.signatures.meter = TimeSignature{3, 4};
  return c;
}

// The name "custom" gives no time signature, so the bar length comes from the beats at 480 ticks
// each: 2.5 beats make 1200.
model::Chart custom_meter(double beats) {
  model::Chart c = chart_of(2, "custom");
  c.beatsPerBar = beats;
  return c;
}

// The compound cases mark the border of the rule: 6/8 and 12/8 group three eighths into a beat of
// 720, while 3/8, 6/4 and 9/16 each miss one of its conditions. The shortest custom bar, 1/64 of a
// beat, is 7.5 ticks and becomes 8.
TEST(SequenceBars, LengthsAndBeatsFollowTheSignatureInChartOrder) {
  const MeterCase cases[] = {
      {"4/4", chart_of(2), {{0, 0, 1920, 480}, {1, 1920, 1920, 480}}},
      {"6/8 is compound", chart_of(2, "6/8"), {{0, 0, 1440, 720}, {1, 1440, 1440, 720}}},
      {"3/8 beats in eighths", chart_of(1, "3/8"), {{0, 0, 720, 240}}},
      {"6/4 beats in quarters", chart_of(1, "6/4"), {{0, 0, 2880, 480}}},
      {"12/8 is compound", chart_of(1, "12/8"), {{0, 0, 2880, 720}}},
      {"9/16 is not", chart_of(1, "9/16"), {{0, 0, 1080, 120}}},
      {"3/4 from bar 4; bar 1 replayed after it keeps 4/4",
       three_four_from_bar_four(),
       {{0, 0, 1920, 480},
        {1, 1920, 1920, 480},
        {2, 3840, 1920, 480},
        {3, 5760, 1920, 480},
        {4, 7680, 1440, 480},
        {1, 9120, 1920, 480},
        {2, 11040, 1920, 480},
        {3, 12960, 1920, 480},
        {4, 14880, 1440, 480},
        {5, 16320, 1440, 480}}},
      {"no meter, 2.5 beats per bar", custom_meter(2.5), {{0, 0, 1200, 480}, {1, 1200, 1200, 480}}},
      {"7.5 ticks round away from zero", custom_meter(1.0 / 64.0), {{0, 0, 8, 480}, {1, 8, 8, 480}}},
  };
  for (const MeterCase& c : cases) {
    const Sequence s = whole(c.chart);
    EXPECT_EQ(s.bars, c.marks) << c.name;
    // The total must come from the marks as played: the 3/4 case ends at 16320 + 1440 = 17760,
    // with the repeated bars counted twice.
    EXPECT_EQ(s.length, c.marks.back().start + c.marks.back().length) << c.name;
  }
}

TEST(SequenceBars, ARangeIsPlayedOnceInChartOrder) {
  model::Chart c = chart_of(4);
  // The repeat and the ending lie inside the range on purpose: they would change a full playing
  // but must leave the range alone.
  c.bars[2].notation.repeatStart = true;
  c.bars[3].notation.repeatEnd = true;
  c.bars[3].notation.ending = 2;
  // The ends are accepted in either order, and an end of 5 is cut to the last bar, 3, so the three
  // ranges give the same two bars. Ticks count from 0 at the start of the range, not of the chart.
  for (const auto& range : {std::pair<std::uint64_t, std::uint64_t>{5, 2}, {2, 5}, {2, 3}}) {
    const Sequence s = Sequence::from_chart(c, range);
    ASSERT_EQ(s.bars.size(), 2u);
    EXPECT_EQ(s.bars[0], (BarMark{2, 0, 1920, 480}));
    EXPECT_EQ(s.bars[1], (BarMark{3, 1920, 1920, 480}));
    EXPECT_EQ(s.length, 3840u);
  }
  EXPECT_EQ(Sequence::from_chart(c, std::pair{1ull, 1ull}).bars, (std::vector<BarMark>{{1, 0, 1920, 480}}));
  EXPECT_EQ(Sequence::from_chart(c, std::pair{0ull, kNoRange}).bars.size(), 4u) << "hi + 1 saturates";
  // Both ends lie past bar 3 here. Such a range gives an empty sequence and is not pulled back to
  // the last bar.
  for (const auto& past : {std::pair<std::uint64_t, std::uint64_t>{4, 4}, {9, 4}, {kNoRange, kNoRange}}) {
    const Sequence s = Sequence::from_chart(c, past);
    EXPECT_EQ(s, Sequence{}) << "a range from bar " << std::min(past.first, past.second) << " is empty";
  }
  EXPECT_EQ(whole(chart_of(0)), Sequence{});
}

// --- Chord tones ------------------------------------------------------------------------

std::vector<std::pair<std::uint32_t, std::uint32_t>> chord_spans(const Sequence& s) {
  // Spans come out by start tick, since events are sorted that way, and not in the order the
  // chords stand in the bar.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const NoteEvent& e : s.events) {
    if (!e.source && e.velocity == 72) spans.emplace_back(e.start, e.end);  // one bass per chord
  }
  return spans;
}

struct ChordStartCase {
  const char* name;
  // Turned into beats by dividing by 480, so lengths no time signature gives, such as 1201, can be
  // tested; rounding on the way back restores the whole number.
  std::uint32_t bar_ticks;
  std::vector<model::Chord> chords;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // in start order
};

// Chords without a start divide the gap between the anchors around them, with the bar's own ends
// as outer anchors. With F at 1200 in a bar of 1920, F, G and A share 720 ticks, 240 each. The
// half case is (1201 + 1) / 2 = 601. In the last case the first chord starts and ends at 1200, and
// a span of length 0 is kept.
TEST(SequenceChords, UnanchoredChordsShareTheSpaceBetweenAnchors) {
  const ChordStartCase cases[] = {
      {"one chord fills the bar", 1920, {chord("C")}, {{0, 1920}}},
      {"two", 1920, {chord("C"), chord("G")}, {{0, 960}, {960, 1920}}},
      {"three", 1920, {chord("C"), chord("F"), chord("G")}, {{0, 640}, {640, 1280}, {1280, 1920}}},
      {"anchors inside",
       1920,
       {chord("C"), chord("F", "major", 1200), chord("G"), chord("A")},
       {{0, 1200}, {1200, 1440}, {1440, 1680}, {1680, 1920}}},
      {"halves round up", 1201, {chord("C"), chord("F")}, {{0, 601}, {601, 1201}}},
      {"thirds round to the nearest tick", 1000, {chord("C"), chord("F"), chord("G")},
       {{0, 333}, {333, 667}, {667, 1000}}},
      // The second chord lies at its earlier anchor (the span is 0) and would
      // end at 600, before it starts: it is left out.
      {"anchors out of order",
       1920,
       {chord("C", "major", 1200), chord("F"), chord("G", "major", 600)},
       {{600, 1920}, {1200, 1200}}},
  };
  for (const ChordStartCase& c : cases) {
    model::Chart chart = chart_of(1, "custom");
    chart.beatsPerBar = c.bar_ticks / 480.0;
    chart.bars[0].varovi = c.chords;
    EXPECT_EQ(chord_spans(whole(chart)), c.spans) << c.name;
  }
}

// The second bar's chords are offset by its start, 1920, and \"none\" still takes its half of the
// bar: G7 stops at 2880 instead of filling the silence.
TEST(SequenceChords, ChordTonesAreTimedPerBarWithBassLouder) {
  model::Chart c = chart_of(2);
  c.bars[0].varovi = {chord("C")};
  c.bars[1].varovi = {chord("G", "7"), chord("C", "none")};
  const Sequence s = whole(c);
  const std::vector<NoteEvent> expected = {
      {std::nullopt, 0, 1920, 36, 72},    {std::nullopt, 0, 1920, 60, 58},    {std::nullopt, 0, 1920, 64, 58},
      {std::nullopt, 0, 1920, 67, 58},    {std::nullopt, 1920, 2880, 43, 72}, {std::nullopt, 1920, 2880, 55, 58},
      {std::nullopt, 1920, 2880, 59, 58}, {std::nullopt, 1920, 2880, 62, 58}, {std::nullopt, 1920, 2880, 65, 58},
  };
  EXPECT_EQ(s.events, expected) << "N.C. sounds nothing";
}

TEST(SequenceChords, EqualStartsKeepChordTonesBeforeStaffNotesInNoteOrder) {
  model::Chart c = chart_of(1, "4/4", 2);
  notation::MidiNote high = note(90, 0), low = note(30, 0), other = note(50, 0);
  other.staff = 1;
  notation::MidiNote voice1 = note(20, 0);
  voice1.voice = 1;
  // The notes are stored out of order so that the sort has work to do. Pitch 20 in voice 1 must
  // follow pitch 90 in voice 0, as voice counts before pitch, and staff 1 comes after both.
  c.bars[0].notation.notes = {other, high, voice1, low, note(10, 480)};
  c.bars[0].varovi = {chord("C"), chord("G", "major", 480)};
  std::vector<std::pair<std::optional<std::uint64_t>, std::uint8_t>> order;
  for (const NoteEvent& e : whole(c).events) order.emplace_back(e.source, e.pitch);
  const std::vector<std::pair<std::optional<std::uint64_t>, std::uint8_t>> expected = {
      {std::nullopt, 36}, {std::nullopt, 60}, {std::nullopt, 64}, {std::nullopt, 67},
      {0, 30},            {0, 90},            {0, 20},            {1, 50},
      {std::nullopt, 43}, {std::nullopt, 55}, {std::nullopt, 59}, {std::nullopt, 62},
      {0, 10},
  };
  EXPECT_EQ(order, expected) << "by start, then staff, voice and pitch; chords first at equal starts";

  // Anchors out of order (a chart the model refuses) still keep that rule;
  // the chord at 1200 would end at 600 and is left out.
  model::Chart refused = chart_of(1);
  // The first chord runs from 1200 to the second one's anchor at 600 and is dropped; the second
  // lasts from 600 to the end of the bar. Its tones must still come before the staff note at 600.
  refused.bars[0].varovi = {chord("C", "major", 1200), chord("G", "major", 600)};
  refused.bars[0].notation.notes = {note(10, 0), note(11, 600)};
  std::vector<std::pair<std::uint32_t, std::uint8_t>> starts;
  for (const NoteEvent& e : whole(refused).events) starts.emplace_back(e.start, e.pitch);
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> by_start = {
      {0, 10}, {600, 43}, {600, 55}, {600, 59}, {600, 62}, {600, 11}};
  EXPECT_EQ(starts, by_start);
}

// --- Staff notes -------------------------------------------------------------------------

struct NoteCase {
  const char* name;
  model::Chart chart;
  std::vector<NoteEvent> events;
};

// One inner list per 4/4 bar, so the number of lists sets the number of bars. The lists are taken
// by value and moved into the chart.
model::Chart with_notes(std::vector<std::vector<notation::MidiNote>> bars, std::size_t staves = 1) {
  model::Chart c = chart_of(bars.size(), "4/4", staves);
  for (std::size_t i = 0; i < bars.size(); ++i) c.bars[i].notation.notes = std::move(bars[i]);
  return c;
}

// Sets all three fields each time: a slur or tie already on the note is cleared unless it is
// passed again.
notation::MidiNote shaped(notation::MidiNote n, std::string articulation, bool slur = false, bool tie = false) {
  n.articulation = std::move(articulation);
  n.slur = slur;
  n.tie = tie;
  return n;
}

notation::MidiNote loud(notation::MidiNote n, std::uint8_t velocity) {
  n.velocity = velocity;
  return n;
}

// Sets the staff as well as the mark, and the default puts the note back on staff 0.
notation::MidiNote marked(notation::MidiNote n, std::string dynamic, std::uint64_t on = 0) {
  n.dynamic = std::move(dynamic);
  n.staff = on;
  return n;
}

// The repeat has an end and no start, so it goes back to bar 0 and the order is 0 1 0 1. Only the
// first note is marked; the unmarked notes of bar 1 show whether the level lasts, and the other
// staff whether it stays apart.
model::Chart piano_across_a_repeat() {
  notation::MidiNote other = note(50, 0);
  other.staff = 1;
  other.velocity = 90;
  model::Chart c = with_notes({{marked(note(60, 0), "p"), other}, {note(62, 0), note(64, 480)}}, 2);
  c.bars[1].notation.repeatEnd = true;
  return c;
}

TEST(SequenceNotes, ArticulationsSlursTiesAndDynamics) {
  using D = NoteDuration;
  // An unmarked note here has velocity 100 and a quarter lasts 480 ticks, so marcato gives 360
  // ticks at 123 and a slur ends at 492. In the tie chain the notes run 960 to 1920, 1920 to 2880
  // and 2880 to 3840; they join because each end meets the next start, and the velocity of the
  // first wins over the 20 of the last. The staccato after a tie halves only its own 960 ticks:
  // 1920 + 480 = 2400.
  const NoteCase cases[] = {
      {"plain quarter", with_notes({{note(60, 0)}}), {staff(0, 480, 60, 100)}},
      {"staccato halves the length", with_notes({{shaped(note(60, 0), "staccato")}}), {staff(0, 240, 60, 100)}},
      {"marcato: three quarters, 23 louder", with_notes({{shaped(note(60, 0), "marcato")}}), {staff(0, 360, 60, 123)}},
      {"accent: 17 louder, 127 at most", with_notes({{shaped(loud(note(60, 0), 120), "accent")}}),
       {staff(0, 480, 60, 127)}},
      {"tenuto with a slur ends 12 late", with_notes({{shaped(note(60, 0), "tenuto", true)}}), {staff(0, 492, 60, 100)}},
      {"accent with a slur keeps its end", with_notes({{shaped(note(60, 0), "accent", true)}}),
       {staff(0, 480, 60, 117)}},
      {"a slur is clipped at the length", with_notes({{shaped(note(60, 1440), "", true)}}),
       {staff(1440, 1920, 60, 100)}},
      {"a dotted half", with_notes({{note(60, 0, D::DottedHalf)}}), {staff(0, 1440, 60, 100)}},
      {"a triplet eighth", with_notes({{note(60, 160, D::TripletEighth)}}), {staff(160, 320, 60, 100)}},
      {"a tie chain sounds as one event",
       with_notes({{shaped(note(60, 960, D::Half), "", false, true)},
                   {shaped(note(60, 0, D::Half), "", false, true), loud(note(60, 960, D::Half), 20)}}),
       {staff(960, 3840, 60, 100)}},
      {"a tie that misses makes two events",
       with_notes({{shaped(note(60, 960, D::Half), "", false, true)}, {note(60, 480, D::Half)}}),
       {staff(960, 1920, 60, 100), staff(2400, 3360, 60, 100)}},
      {"a tie to another pitch makes two events",
       with_notes({{shaped(note(60, 960, D::Half), "", false, true)}, {note(61, 0, D::Half)}}),
       {staff(960, 1920, 60, 100), staff(1920, 2880, 61, 100)}},
      {"a tied note's articulation is ignored; the last note's shapes the end",
       with_notes({{shaped(note(60, 960, D::Half), "staccato", true, true)},
                   {shaped(note(60, 0, D::Half), "staccato")}}),
       {staff(960, 2400, 60, 100)}},
      {"\"p\" holds across bars and the repeat pass; staff 1 keeps its own",
       piano_across_a_repeat(),
       {staff(0, 480, 60, 56), staff(0, 480, 50, 90, 1), staff(1920, 2400, 62, 56), staff(2400, 2880, 64, 56),
        staff(3840, 4320, 60, 56), staff(3840, 4320, 50, 90, 1), staff(5760, 6240, 62, 56),
        staff(6240, 6720, 64, 56)}},
      {"a later dynamic takes over; an unknown one changes nothing",
       with_notes({{marked(note(60, 0), "ff"), marked(note(62, 480), "sfz"), marked(note(64, 960), "pp")}}),
       {staff(0, 480, 60, 119), staff(480, 960, 62, 119), staff(960, 1440, 64, 40)}},
      {"accent on top of a dynamic", with_notes({{marked(shaped(note(60, 0), "accent"), "mf")}}),
       {staff(0, 480, 60, 106)}},
  };
  for (const NoteCase& c : cases) EXPECT_EQ(staff_events(whole(c.chart)), c.events) << c.name;
}

// --- Generated and refused charts ---------------------------------------------------------

// What every consumer relies on, whatever the chart.
void expect_well_formed(const Sequence& s, const std::string& what) {
  // Adds up the bar lengths again by itself, so a gap or an overlap shows at the first wrong mark.
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  std::uint32_t at = 0;
  for (const BarMark& m : s.bars) {
    ASSERT_EQ(m.start, at) << what << ": marks are contiguous from 0 (until the tick saturates)";
    // Holds for bars of length 0 too, such as those with a denominator of 0.
    ASSERT_GT(m.beat, 0u) << what;
    at = notation::end_tick(at, m.length);
  }
  ASSERT_EQ(s.length, at) << what;
  ASSERT_TRUE(std::is_sorted(s.events.begin(), s.events.end(),
                             [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; }))
      << what;
  for (const NoteEvent& e : s.events) {
    // Equality is allowed: two anchors on the same tick give a chord of length 0, which stays in
    // the sequence.
    ASSERT_LE(e.start, e.end) << what;
    ASSERT_LE(e.end, s.length) << what;
    ASSERT_GE(e.velocity, 1) << what;
    ASSERT_LE(e.velocity, 127) << what;
  }
}

TEST(SequenceProperties, GeneratedChartsGiveWellFormedSequences) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const model::Chart c = test_support::random_chart(seed, {.max_bars = 40});
    const Sequence s = whole(c);
    const std::string what = "seed " + std::to_string(seed);
    expect_well_formed(s, what);
    std::vector<std::uint64_t> marked_bars;
    for (const BarMark& m : s.bars) marked_bars.push_back(m.bar);
    ASSERT_EQ(play_order(c.bars), marked_bars) << what;
    ASSERT_EQ(whole(c), s) << what << ": a pure function of the chart";
    // The remainder needs a chart with at least one bar. The other end climbs to 299 / 3 = 99,
    // past the 40 bars allowed, so the ranges include reversed ones and ones cut at the end of the
    // chart.
    const auto range = std::pair<std::uint64_t, std::uint64_t>{seed % c.bars.size(), seed / 3};
    expect_well_formed(Sequence::from_chart(c, range), what + " with a range");
  }
}

// Random charts made harder: tie chains across bar lines, and now and then
// records the model refuses (a note past its bar, anchors out of order, a
// velocity of 0, a stray ending).
model::Chart tangled(std::uint64_t seed) {
  model::Chart c = test_support::random_chart(seed, {.max_bars = 24});
  // Seeded like the chart, so a reported seed rebuilds the same case. Adding, removing or moving a
  // chance() call changes the charts that later draws give.
  std::mt19937_64 rng(seed);
  auto chance = [&](unsigned one_in) { return rng() % one_in == 0; };
  const bool refuse = chance(3);
  for (std::size_t b = 1; b < c.bars.size(); ++b) {
    // Copies a tied note into the next bar. Bars are taken left to right, so a copy that is itself
    // tied can be copied again and form a chain. The loop reads bar b - 1 and adds to bar b, so
    // the list being walked does not grow.
    for (const notation::MidiNote& tied : c.bars[b - 1].notation.notes) {
      if (!tied.tie || !chance(2)) continue;
      notation::MidiNote next = tied;
      // About one copy in four gets a start from 0 to 70 instead of 0; unless that draw is 0 it
      // begins after the bar line, which tests ties that do not meet.
      next.start = chance(4) ? 10 * static_cast<std::uint32_t>(rng() % 8) : 0;
      next.tie = chance(2);
      // Without this the copy would bring the mark along and set the level of its staff again in
      // the next bar.
      next.dynamic.clear();
      c.bars[b].notation.notes.push_back(next);
    }
  }
  if (refuse) {
    for (auto& bar : c.bars) {
      if (chance(4)) bar.notation.notes.push_back(note(70, 10 * static_cast<std::uint32_t>(rng() % 1000)));
      // An anchor at 1900 on the first chord lies after most places a later chord can have, which
      // produces the out-of-order case.
      if (chance(6) && bar.varovi.size() > 1) bar.varovi[0].start = 1900;
      if (chance(6) && !bar.notation.notes.empty()) bar.notation.notes[0].velocity = 0;
      if (chance(8)) bar.notation.ending = static_cast<std::uint8_t>(rng() % 20);
    }
  }
  return c;
}

// Compares the real builder with the plain one, event by event, both whole and over a range. The
// two remainders vary independently, so both orders occur: seed 5 gives 5 and 0, seed 8 gives 1
// and 3. The first difference ends the test and names its seed.
TEST(SequenceProperties, MatchesAStepByStepReading) {
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    const model::Chart c = tangled(seed);
    ASSERT_EQ(whole(c), playback_test::reference_sequence(c, std::nullopt)) << "seed " << seed;
    const auto range = std::pair<std::uint64_t, std::uint64_t>{seed % 7, seed % 5};
    ASSERT_EQ(Sequence::from_chart(c, range), playback_test::reference_sequence(c, range)) << "seed " << seed;
  }
}

// Starts from three 4/4 bars with a chord and a note in the middle one, then breaks one thing by
// name. A name that matches nothing returns the chart unbroken, so the strings here and in the
// test must agree.
model::Chart refused(std::string what) {
  model::Chart c = chart_of(3);
  c.bars[1].varovi = {chord("C")};
  c.bars[1].notation.notes = {note(60, 0)};
  notation::MeasureNotation& m = c.bars[1].notation;
  if (what == "ending 0") m.ending = 0;
  if (what == "ending 17") {
    m.ending = 17;
    m.repeatEnd = true;
  }
  if (what == "a note past its bar") m.notes.push_back(note(62, 3000, NoteDuration::Whole));
  if (what == "a note past the last bar") c.bars[2].notation.notes = {note(62, 9000)};
  if (what == "a note at the largest tick") m.notes.push_back(note(62, std::numeric_limits<std::uint32_t>::max()));
  if (what == "velocity 0 and 255") m.notes = {loud(note(60, 0), 0), shaped(loud(note(62, 0), 255), "marcato")};
  if (what == "pitch 200") m.notes = {note(200, 0)};
  if (what == "a denominator of 0") m.signatures.meter = TimeSignature{4, 0};
  if (what == "a numerator of 0") m.signatures.meter = TimeSignature{0, 4};
  if (what == "an anchor past the bar") c.bars[1].varovi = {chord("C"), chord("G", "7", 99999)};
  if (what == "40 chords") c.bars[1].varovi.assign(40, chord("C"));
  if (what == "a huge staff index") m.notes[0].staff = std::numeric_limits<std::uint64_t>::max();
  if (what.starts_with("beats ")) {
    c.meter = "custom";
    // The text after \"beats \" is parsed as a number; std::stod also reads \"nan\" and \"1e300\",
    // which gives the values no meter could.
    c.beatsPerBar = std::stod(what.substr(6));
  }
  return c;
}

TEST(SequenceProperties, RecordsTheModelRefusesGiveASequenceWithoutACrash) {
  for (const char* what : {"ending 0", "ending 17", "a note past its bar", "a note past the last bar",
                           "a note at the largest tick", "velocity 0 and 255", "pitch 200", "a denominator of 0",
                           "a numerator of 0", "an anchor past the bar", "40 chords", "a huge staff index",
                           "beats nan", "beats -4", "beats 1e300", "beats 0"}) {
    const model::Chart c = refused(what);
    const Sequence s = whole(c);
    expect_well_formed(s, what);
    // A range skips the rules for endings, so all three bars appear even for \"ending 0\", which a
    // full playing shortens to two.
    EXPECT_EQ(Sequence::from_chart(c, std::pair{0ull, 2ull}).bars.size(), 3u) << what;
  }
  EXPECT_EQ(whole(refused("ending 0")).bars.size(), 2u) << "ending 0 never plays";
  EXPECT_EQ(whole(refused("a denominator of 0")).bars[1].length, 0u);
  EXPECT_EQ(whole(refused("beats nan")).length, 0u);
  const Sequence loudness = whole(refused("velocity 0 and 255"));
  // The bounds apply after the articulation: 0 is raised to 1, and 255 with 23 added for marcato
  // is held to 127. Marcato still shortens the note to 360 ticks, from 1920 to 2280.
  EXPECT_EQ(staff_events(loudness), (std::vector<NoteEvent>{staff(1920, 2400, 60, 1), staff(1920, 2280, 62, 127)}));
}

// The first bar alone takes up the whole 32-bit range, so later bars start at the top and add
// nothing. Wrapping would put them back near 0, before the bars they follow.
TEST(SequenceProperties, TicksSaturateInsteadOfWrapping) {
  // 16 bars of the largest custom length: the running tick stops at the top.
  model::Chart c = chart_of(16, "custom");
  c.beatsPerBar = 1e12;
  c.bars[0].varovi = {chord("C")};
  const Sequence s = whole(c);
  EXPECT_EQ(s.bars[0].length, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(s.length, std::numeric_limits<std::uint32_t>::max());
  for (const NoteEvent& e : s.events) EXPECT_LE(e.end, s.length);
}

}  // namespace
