// MIDI notes on the score grid: signature timelines, note values, exact and
// quantised notes, staves, splitting and the review warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "import/midi/grid.h"

namespace {

using import::midi::build_chart;
using import::midi::KeyEvent;
using import::midi::MeterEvent;
using import::midi::MidiScan;
using import::midi::RawNote;
using notation::NoteDuration;
using D = NoteDuration;

// These texts are compared in full, so a change of wording in the importer has to be repeated
// here. The first two are expected even for the plainest scan.
const std::string kAlways1 =
    "MIDI has no standard chord symbols. Notes were imported. N.C. marks measures without chord symbols.";
const std::string kAlways2 =
    "MIDI does not preserve enharmonic spelling or clefs. These were chosen from the pitches and key signature.";
const std::string kNoMeter = "No MIDI time signature. Check the default of 4/4 against the score.";
const std::string kNoKey = "No MIDI key signature. Using a key signature without accidentals.";
const std::string kVoices = "Independent rhythmic voices were placed on separate staves to preserve all notes.";

// The parameters are ordered by how often tests vary them, while RawNote takes track first and key
// after channel. The velocity is fixed at 100, which the chart field test later expects to find
// unchanged.
RawNote note(std::uint64_t start, std::uint64_t end, std::uint8_t key = 60, std::uint64_t track = 0,
             std::uint8_t channel = 0) {
  return RawNote{track, start, end, channel, key, 100};
}

// A scan of these notes whose music ends with the last note.
MidiScan scan_of(std::vector<RawNote> notes, std::uint16_t ppq = 480) {
  MidiScan s;
  s.ppq = ppq;
  // The end is taken before the vector is moved away in the next statement. Tests that need
  // trailing rests or a shorter track overwrite last_end afterwards.
  for (const RawNote& n : notes) s.last_end = std::max(s.last_end, n.end);
  s.notes = std::move(notes);
  return s;
}

// (bar, staff, pitch, start in the bar, value) of every written note.
using Piece = std::tuple<std::size_t, std::uint64_t, int, std::uint32_t, D::Value>;
std::vector<Piece> pieces(const model::Chart& chart) {
  std::vector<Piece> out;
  for (std::size_t b = 0; b < chart.bars.size(); ++b) {
    for (const notation::MidiNote& n : chart.bars[b].notation.notes) {
      // Tie is left out of the tuple but checked here, so each test that lists pieces also
      // confirms that split notes carry no tie.
      EXPECT_FALSE(n.tie);
      out.emplace_back(b, n.staff, n.pitch, n.start, n.duration.value);
    }
  }
  return out;
}

// Turning success and refusal into one string lets a table mix accepted and rejected scans and
// compare them in a single line.
std::string error_of(const MidiScan& scan) {
  auto result = build_chart(scan, "Fallback");
  return result ? "" : result.error();
}

// Matching the start is enough to find a warning whose tail is long. Counted warnings are searched
// with the word after the number, so "Quantized 1 notes" cannot match a count of 10.
bool has(const std::vector<std::string>& warnings, std::string_view prefix) {
  return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(prefix); });
}

TEST(MidiNoteValues, LongestFirstWithinTheRange) {
  // With a quarter at 480 ticks, the list holds six plain values from 1920 down to 60, each also
  // dotted (times 3/2) and as a triplet (times 2/3). That gives 18 values, from 2880 to 40.
  const std::vector<NoteDuration> all = import::midi::note_values(1, 15360);
  std::vector<std::uint32_t> ticks;
  for (NoteDuration v : all) ticks.push_back(v.ticks());
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{2880, 1920, 1440, 1280, 960, 720, 640, 480, 360, 320, 240, 180, 160,
                                                120, 90, 80, 60, 40}));
  // Both ends of the range are inclusive: the quarter is exactly 480 ticks and the thirty-second
  // exactly 60.
  const std::vector<NoteDuration> some = import::midi::note_values(60, 480);
  EXPECT_EQ(some, (std::vector<NoteDuration>{D::Quarter, D::DottedEighth, D::TripletQuarter, D::Eighth,
                                             D::DottedSixteenth, D::TripletEighth, D::Sixteenth,
                                             D::DottedThirtySecond, D::TripletSixteenth, D::ThirtySecond}));
}

TEST(MidiNoteValues, FirstValueTable) {
  const import::midi::FirstValueTable table = import::midi::first_value_table(15360);
  // The table is indexed by tick count, so it needs one entry more than the longest length. Index
  // 0 exists but holds no value.
  ASSERT_EQ(table.size(), 15361u);
  // An entry is the longest value whose remainder can still be written, not simply the longest
  // that fits. For 100 ticks, 90 would leave 10 and 80 would leave 20, neither of which is
  // writable, so the entry is 60, leaving 40. For 110, the values 90, 80, 60 and 40 leave 20, 30,
  // 50 and 70, so there is no entry.
  const std::pair<std::uint32_t, std::optional<NoteDuration>> cases[] = {
      {0, std::nullopt},        {10, std::nullopt},       {20, std::nullopt},           {30, std::nullopt},
      {50, std::nullopt},       {70, std::nullopt},       {110, std::nullopt},          {15, std::nullopt},
      {40, D::TripletThirtySecond}, {100, D::ThirtySecond}, {400, D::DottedEighth}, {1000, D::Half},
      {2400, D::Whole},         {2880, D::DottedWhole},   {15360, D::DottedWhole},      {15350, D::DottedWhole},
  };
  for (const auto& [ticks, first] : cases) EXPECT_EQ(table[ticks], first) << ticks;
  // Every reachable count decomposes to 0 through the table, and only
  // multiples of 10 are reachable.
  for (std::uint32_t j = 1; j <= 15360; ++j) {
    if (!table[j]) continue;
    ASSERT_EQ(j % 10, 0u) << j;
    std::uint32_t left = j;
    while (left > 0) {
      // A missing entry partway would mean that an earlier step chose a value with an unwritable
      // remainder. The assertion also guards the dereference below it.
      ASSERT_TRUE(table[left]) << j;
      left -= table[left]->ticks();
    }
  }
  // Only values up to the longest measure are used.
  const import::midi::FirstValueTable short_table = import::midi::first_value_table(240);
  EXPECT_EQ(short_table[240], D::Eighth);
  EXPECT_EQ(import::midi::first_value_table(120)[120], D::Sixteenth);
}

TEST(MidiGrid, NotesOntoTheGrid) {
  // The last two fields count notes, not pieces: a note cut in two adds one to split. A zero means
  // that the warning must be absent altogether.
  struct Row {
    const char* what;
    std::uint16_t ppq;
    std::vector<RawNote> notes;
    std::vector<Piece> expected;
    std::uint64_t quantised;
    std::uint64_t split;
  };
  // MIDI ticks become editor ticks by multiplying by 480 and dividing by the PPQ. At PPQ 7, note 1
  // to 8 becomes 68.57 to 548.57, which rounds to 60 and 540 on the 60-tick grid. Exact notes stay
  // put: 10 to 250 keeps its onset of 10, and 400 ticks are written as 360 plus 40. When both ends
  // round to the same point, the end is raised by 60, so 30 to 40 becomes 60 to 120.
  const std::vector<Row> rows = {
      {"a quarter", 480, {note(0, 480)}, {{0, 0, 60, 0, D::Quarter}}, 0, 0},
      {"PPQ 96: one MIDI tick late", 96, {note(1, 97)}, {{0, 0, 60, 0, D::Quarter}}, 1, 0},
      {"PPQ 96 exact", 96, {note(24, 72)}, {{0, 0, 60, 120, D::Eighth}}, 0, 0},
      {"PPQ 7 exact", 7, {note(0, 7)}, {{0, 0, 60, 0, D::Quarter}}, 0, 0},
      {"PPQ 7 off the grid", 7, {note(1, 8)}, {{0, 0, 60, 60, D::Quarter}}, 1, 0},
      {"400 ticks exactly", 480, {note(0, 400)}, {{0, 0, 60, 0, D::DottedEighth}, {0, 0, 60, 360, D::TripletThirtySecond}}, 0, 1},
      {"1000 ticks exactly", 480, {note(0, 1000)}, {{0, 0, 60, 0, D::Half}, {0, 0, 60, 960, D::TripletThirtySecond}}, 0, 1},
      {"an onset off the 60 grid", 480, {note(10, 250)}, {{0, 0, 60, 10, D::Eighth}}, 0, 0},
      {"across the bar line", 480, {note(1440, 2400)}, {{0, 0, 60, 1440, D::Quarter}, {1, 0, 60, 0, D::Quarter}}, 0, 1},
      {"one tick long: the end is raised", 480, {note(0, 1)}, {{0, 0, 60, 0, D::ThirtySecond}}, 1, 0},
      {"10 ticks cannot be written", 480, {note(0, 10)}, {{0, 0, 60, 0, D::ThirtySecond}}, 1, 0},
      {"110 ticks cannot be written", 480, {note(0, 110)}, {{0, 0, 60, 0, D::Sixteenth}}, 1, 0},
      {"a half rounds up", 480, {note(30, 40)}, {{0, 0, 60, 60, D::ThirtySecond}}, 1, 0},
      {"just below a half rounds down", 480, {note(29, 509)}, {{0, 0, 60, 0, D::Quarter}}, 1, 0},
      {"quantised across the bar line", 480, {note(1435, 2405)},
       {{0, 0, 60, 1440, D::Quarter}, {1, 0, 60, 0, D::Quarter}}, 1, 1},
  };
  for (const Row& row : rows) {
    auto result = build_chart(scan_of(row.notes, row.ppq), "x");
    ASSERT_TRUE(result) << row.what << ": " << result.error();
    EXPECT_EQ(pieces(result->chart), row.expected) << row.what;
    const std::string quantised = "Quantized " + std::to_string(row.quantised) + " notes";
    const std::string split = "Split " + std::to_string(row.split) + " long notes";
    // The first check of each pair looks for the warning with whatever count, the second for the
    // exact count. Together they catch a wrong number as well as a warning that should not be
    // there.
    EXPECT_EQ(has(result->warnings, "Quantized "), row.quantised > 0) << row.what;
    EXPECT_EQ(has(result->warnings, quantised), row.quantised > 0) << row.what;
    EXPECT_EQ(has(result->warnings, "Split "), row.split > 0) << row.what;
    EXPECT_EQ(has(result->warnings, split), row.split > 0) << row.what;
  }
}

TEST(MidiGrid, SignatureTimelines) {
  struct Row {
    const char* what;
    std::uint16_t ppq;
    std::vector<MeterEvent> meters;
    std::vector<KeyEvent> keys;
    std::string expected;
  };
  // A 4/4 measure lasts 1920 ticks and a 3/4 measure 1440. With 3/4 from 1920, measure 2 therefore
  // ends at 3360, and a change at 3000 falls inside it. A change at 512 * 1920 is on a bar line,
  // but it would open measure 513. The two huge ticks fail differently: 2^32 converts and is
  // merely too far, while 2^62 times 480 no longer fits in 64 bits.
  const std::vector<Row> rows = {
      {"3/4 at tick 0", 480, {{0, 3, 4}}, {}, ""},
      {"3/4 inside measure 1", 480, {{960, 3, 4}}, {},
       "The time signature change at tick 960 falls inside measure 1 (start 0, end 1920). Changes must occur at "
       "measure boundaries."},
      {"3/4 at measure 2", 480, {{1920, 3, 4}}, {}, ""},
      {"conflicting meters at tick 0", 480, {{0, 4, 4}, {0, 3, 4}}, {},
       "Conflicting time signature events at MIDI tick 0."},
      {"conflicting meters after an agreeing pair", 480, {{0, 4, 4}, {1920, 3, 4}, {1920, 3, 4}, {1920, 6, 8}}, {},
       "Conflicting time signature events at MIDI tick 1920."},
      {"identical meters at tick 0", 480, {{0, 3, 4}, {0, 3, 4}}, {}, ""},
      {"PPQ 7: a key signature one tick in", 7, {}, {{1, 2, false}},
       "The key signature event at MIDI tick 1 cannot be converted exactly to the editor resolution. Signatures "
       "are not quantized."},
      {"PPQ 7: a dropped event is checked too", 7, {{0, 4, 4}, {3, 4, 4}}, {},
       "The time signature event at MIDI tick 3 cannot be converted exactly to the editor resolution. Signatures "
       "are not quantized."},
      {"a key change inside a measure", 480, {}, {{480, 2, false}},
       "The key signature change at tick 480 falls inside measure 1 (start 0, end 1920). Changes must occur at "
       "measure boundaries."},
      {"meter before key inside one measure", 480, {{1000, 3, 4}}, {{500, 2, false}},
       "The time signature change at tick 1000 falls inside measure 1 (start 0, end 1920). Changes must occur at "
       "measure boundaries."},
      {"inside a later measure after a change", 480, {{1920, 3, 4}, {3000, 2, 4}}, {},
       "The time signature change at tick 3000 falls inside measure 2 (start 1920, end 3360). Changes must occur "
       "at measure boundaries."},
      {"a change past 512 measures", 480, {{512 * 1920, 3, 4}}, {}, "MIDI signatures exceed 512 measures."},
      {"a key at the end of measure 512", 480, {}, {{512 * 1920, 1, false}}, "MIDI signatures exceed 512 measures."},
      {"an editor tick of 2^32", 480, {{std::uint64_t{1} << 32, 3, 4}}, {}, "MIDI exceeds 512 measures."},
      {"a tick that overflows", 480, {{std::uint64_t{1} << 62, 3, 4}}, {}, "MIDI time exceeds the supported range."},
      {"key conflicts are found after the meters", 480, {{960, 3, 4}}, {{0, 1, false}, {0, 1, true}},
       "Conflicting key signature events at MIDI tick 0."},
  };
  // Some rows hold two faults and so fix which one is reported. A misplaced meter at 1000 is named
  // before a misplaced key at 500, although the key comes earlier in time. Conflicting keys at
  // tick 0 are named before a meter that falls inside a measure.
  for (const Row& row : rows) {
    MidiScan s = scan_of({note(0, 480)}, row.ppq);
    s.meters = row.meters;
    s.keys = row.keys;
    EXPECT_EQ(error_of(s), row.expected) << row.what;
  }
}

TEST(MidiGrid, InitialSignaturesAndChanges) {
  MidiScan s = scan_of({note(0, 480)});
  s.meters = {{0, 3, 4}};
  auto three = build_chart(s, "x");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->chart.meter, "3/4");
  EXPECT_EQ(three->chart.beatsPerBar, 3.0);
  EXPECT_FALSE(has(three->warnings, "No MIDI time signature"));
  EXPECT_FALSE(has(three->warnings, "No initial MIDI time signature"));
  // The opening meter is stored on the chart itself, so bar 0 carries no change of its own.
  EXPECT_FALSE(three->chart.bars[0].notation.signatures.meter);

  s.meters = {{1920, 6, 8}};
  // A 6/8 measure is six eighths of 240 ticks, or 1440. Ending 720 ticks after the change is
  // halfway through it, which is enough for a second bar.
  s.last_end = 1920 + 720;
  auto later = build_chart(s, "x");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->chart.meter, "4/4");
  ASSERT_EQ(later->chart.bars.size(), 2u);
  EXPECT_EQ(later->chart.bars[1].notation.signatures.meter, (notation::TimeSignature{6, 8}));
  // Beats are counted in quarters here, so 6/8 gives 3 and not 6.
  EXPECT_EQ(later->chart.bars[1].varovi[0].beats, 3.0);
  EXPECT_TRUE(has(later->warnings, "No initial MIDI time signature. Using 4/4 until the first time signature."));

  // A 4/4 at tick 0 alone changes nothing anywhere.
  s.meters = {{0, 4, 4}};
  s.last_end = 1920 * 3;
  auto plain = build_chart(s, "x");
  ASSERT_TRUE(plain);
  for (const model::Bar& bar : plain->chart.bars) EXPECT_TRUE(bar.notation.signatures.empty());
  EXPECT_FALSE(has(plain->warnings, "No MIDI time signature"));

  // A key at tick 0 is the chart's key; changes are the bars' keys.
  s.meters = {};
  // Tick 3840 is two 4/4 measures in, the start of bars[2]. The scan still ends at 5760 from the
  // step above, which gives the three bars expected below.
  s.keys = {{0, -3, false}, {3840, 2, false}};
  auto keys = build_chart(s, "x");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->chart.notation.key.fifths, -3);
  ASSERT_EQ(keys->chart.bars.size(), 3u);
  EXPECT_EQ(keys->chart.bars[2].notation.signatures.key, (notation::KeySignature{2}));
  EXPECT_FALSE(has(keys->warnings, "No MIDI key signature"));
}

TEST(MidiGrid, BarCount) {
  // A one-bar melody whose track ends at 7680 yields 4 bars.
  MidiScan s = scan_of({note(0, 480), note(480, 1920, 62)});
  // 7680 / 1920 = 4, so the three bars after the melody come only from the track's end.
  s.last_end = 7680;
  auto four = build_chart(s, "x");
  ASSERT_TRUE(four);
  ASSERT_EQ(four->chart.bars.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(four->chart.bars[i].notation.notes.empty());
  // A bar without notes still holds one chord entry, of quality "none", that spans the whole
  // measure.
  ASSERT_EQ(four->chart.bars[3].varovi.size(), 1u);
  EXPECT_EQ(four->chart.bars[3].varovi[0].quality, "none");
  EXPECT_EQ(four->chart.bars[3].varovi[0].beats, 4.0);

  // Last end rounded up to the next editor tick.
  MidiScan odd = scan_of({note(0, 7)}, 7);
  // Tick 28 would be exactly 1920, the end of bar 1. One more tick is enough to need another bar.
  odd.last_end = 29;  // 1988.57 editor ticks: into bar 2
  auto rounded = build_chart(odd, "x");
  ASSERT_TRUE(rounded);
  EXPECT_EQ(rounded->chart.bars.size(), 2u);

  // The measure of the last signature change is always included.
  MidiScan sig = scan_of({note(0, 480), note(3 * 1920, 4 * 1920)});
  sig.meters = {{19 * 1920, 3, 4}};
  // The music ends where measure 20 begins, so by length alone 19 bars would do. The signature
  // there needs a bar to hold it, hence 20.
  sig.last_end = 19 * 1920;
  auto twenty = build_chart(sig, "x");
  ASSERT_TRUE(twenty);
  EXPECT_EQ(twenty->chart.bars.size(), 20u);
  EXPECT_EQ(twenty->chart.bars[19].notation.signatures.meter, (notation::TimeSignature{3, 4}));

  // 512 measures exactly, and no further.
  const std::uint64_t end512 = 512 * 1920;
  MidiScan full = scan_of({note(0, 480), note(end512 - 480, end512)});
  auto all = build_chart(full, "x");
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->chart.bars.size(), 512u);
  // One tick of silence past the limit is refused, although the notes themselves still fit.
  full.last_end = end512 + 1;
  EXPECT_EQ(error_of(full), "MIDI exceeds 512 measures including trailing rests.");
  MidiScan late = scan_of({note(0, end512 + 1)});
  // With the track end cleared, the note's own end has to trigger the refusal, and the message
  // says nothing of trailing rests.
  late.last_end = 0;
  EXPECT_EQ(error_of(late), "MIDI exceeds 512 measures.");
  // The raw note ends exactly at the limit and passes the first check. Its onset, one tick
  // earlier, rounds up to the limit, and the minimum length of 60 then pushes the end beyond it.
  MidiScan nudged = scan_of({note(end512 - 1, end512)});
  EXPECT_EQ(error_of(nudged), "Quantized MIDI exceeds 512 measures.");
  MidiScan huge = scan_of({note(0, 480)});
  // 2^60 times 480 does not fit in 64 bits, so the conversion itself is refused before measures
  // are counted.
  huge.last_end = std::uint64_t{1} << 60;
  EXPECT_EQ(error_of(huge), "MIDI time exceeds the supported range.");
}

TEST(MidiGrid, StavesAndVoices) {
  struct Row {
    const char* what;
    std::vector<RawNote> notes;
    std::size_t staves;  // 0: refused
    bool voices_warning;
  };
  std::vector<RawNote> eight, nine;
  // All nine notes start together but end at different ticks, from 480 to 1440 in steps of 120. No
  // two can form a chord, so each needs its own staff.
  for (int i = 0; i < 9; ++i) {
    (i < 8 ? eight : nine).push_back(note(0, 480 + 120 * static_cast<std::uint64_t>(i), 60 + i));
  }
  // Until here the second list holds only the ninth note. Putting the other eight in front makes
  // the full set of nine.
  nine.insert(nine.begin(), eight.begin(), eight.end());
  // Notes share a staff as a chord when onset and length agree and the pitches differ. Note 5 to
  // 485 is quantised to 0 to 480 and repeats pitch 60 there, so it moves to a second staff. Staves
  // added for another track or channel do not raise the voices warning. In the last row, track 7
  // needs two staves and brings the total to nine.
  const std::vector<Row> rows = {
      {"a three-note chord", {note(0, 480, 60), note(0, 480, 64), note(0, 480, 67)}, 1, false},
      {"a melody", {note(0, 480, 60), note(480, 960, 62), note(960, 1920, 64)}, 1, false},
      {"one pitch twice after quantisation", {note(0, 480, 60), note(5, 485, 60)}, 2, true},
      {"an overlapping longer note", {note(0, 960, 60), note(0, 480, 64), note(480, 960, 65)}, 2, true},
      {"two tracks never share a staff", {note(0, 480, 60, 0), note(480, 960, 62, 1)}, 2, false},
      {"two channels never share a staff", {note(0, 480, 60, 0, 0), note(480, 960, 62, 0, 1)}, 2, false},
      {"eight voices", eight, 8, true},
      {"a ninth voice", nine, 0, false},
      {"eight tracks and one more voice",
       {note(0, 480, 60, 0), note(0, 480, 60, 1), note(0, 480, 60, 2), note(0, 480, 60, 3), note(0, 480, 60, 4),
        note(0, 480, 60, 5), note(0, 480, 60, 6), note(0, 480, 60, 7), note(0, 960, 64, 7)},
       0, false},
  };
  for (const Row& row : rows) {
    auto result = build_chart(scan_of(row.notes), "x");
    // Refused rows stop here, because the checks below read a chart that does not exist for them.
    if (row.staves == 0) {
      ASSERT_FALSE(result) << row.what;
      EXPECT_EQ(result.error(),
                "Simultaneous tracks and voices require more than 8 staves. Export fewer parts or voices.")
          << row.what;
      continue;
    }
    ASSERT_TRUE(result) << row.what << ": " << result.error();
    EXPECT_EQ(result->chart.notation.staves.size(), row.staves) << row.what;
    EXPECT_EQ(has(result->warnings, kVoices), row.voices_warning) << row.what;
  }
  // The shorter note sorts first and takes the first staff, the longer one
  // the second; the next note goes back to the first, free again by then.
  auto voices = build_chart(scan_of({note(0, 960, 60), note(0, 480, 64), note(480, 960, 65)}), "x");
  ASSERT_TRUE(voices);
  EXPECT_EQ(pieces(voices->chart), (std::vector<Piece>{{0, 0, 64, 0, D::Quarter},
                                                       {0, 1, 60, 0, D::Half},
                                                       {0, 0, 65, 480, D::Quarter}}));
}

TEST(MidiGrid, ClefsFromTheTruncatedMeanPitch) {
  struct Row {
    std::vector<std::uint8_t> pitches;
    notation::Clef clef;
  } rows[] = {
      {{60}, notation::Clef::Treble},
      {{59}, notation::Clef::Bass},
      {{60, 60, 60, 60, 60, 60, 60, 60, 60, 59}, notation::Clef::Bass},  // 59.9
      {{48, 72}, notation::Clef::Treble},                                // exactly 60
      {{36, 83}, notation::Clef::Bass},                                  // 59.5
  };
  for (const Row& row : rows) {
    std::vector<RawNote> notes;
    // The notes follow one another as quarters, so they stay on one staff and none crosses a bar
    // line, since four of them fill a measure.
    for (std::size_t i = 0; i < row.pitches.size(); ++i) notes.push_back(note(480 * i, 480 * (i + 1), row.pitches[i]));
    auto result = build_chart(scan_of(notes), "x");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->chart.notation.staves.size(), 1u);
    EXPECT_EQ(result->chart.notation.staves[0].clef, row.clef) << testing::PrintToString(row.pitches);
  }
}

TEST(MidiGrid, ScoreEventLimits) {
  // A 128-note chord on each sixteenth fills bar 1 with 2,048 notes.
  std::vector<RawNote> full;
  // Sixteen steps of 120 ticks make up 1920, one 4/4 measure, and 16 * 128 = 2048 notes. Each is a
  // single sixteenth, so nothing is split and the limit for one bar is met exactly.
  for (std::uint64_t step = 0; step < 16; ++step) {
    for (int key = 0; key < 128; ++key) full.push_back(note(step * 120, step * 120 + 120, static_cast<std::uint8_t>(key)));
  }
  auto filled = build_chart(scan_of(full), "x");
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(filled->chart.bars[0].notation.notes.size(), 2048u);
  // The extra note is on another track, so it gets its own staff and does not clash with the same
  // key already sounding. It is the bar's note number 2,049.
  full.push_back(note(0, 120, 60, 1));
  EXPECT_EQ(error_of(scan_of(full)), "Splitting MIDI notes exceeds the score event limit.");

  // 32,769 notes of two pieces each pass 65,536 pieces.
  std::vector<RawNote> many;
  for (std::uint64_t i = 0; i < 32'769; ++i) {
    // Each group of 128 keys forms a chord of 400 ticks, written as two pieces. That makes 32,769
    // * 2 = 65,538 pieces in total. A bar holds fewer than five full chords, so its pieces stay
    // well below 2,048 and only the total can be exceeded.
    const std::uint64_t start = (i / 128) * 400;
    many.push_back(note(start, start + 400, static_cast<std::uint8_t>(i % 128)));
  }
  EXPECT_EQ(error_of(scan_of(many)), "Splitting MIDI notes exceeds the score event limit.");
}

TEST(MidiGrid, TitleAndChartFields) {
  MidiScan s = scan_of({note(0, 480)});
  // The 210 characters are cut to 200, which leaves all 150 of the first letter and 50 of the
  // second.
  auto fallback = build_chart(s, std::string(150, 'a') + std::string(60, 'b'));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->chart.title, std::string(150, 'a') + std::string(50, 'b'));
  // A title in the scan takes precedence, and the fallback is then not used.
  s.title = "Named";
  auto named = build_chart(s, "Fallback");
  ASSERT_TRUE(named);
  const model::Chart& chart = named->chart;
  EXPECT_EQ(chart.title, "Named");
  EXPECT_TRUE(chart.notation.visible);
  EXPECT_FALSE(chart.notation.source);
  // The layout fields are compared with a default chart instead of fixed numbers, so the test
  // still holds if those defaults change.
  const model::Chart example = model::Chart::make_default();
  EXPECT_EQ(chart.zoom, example.zoom);
  EXPECT_EQ(chart.barsPerRow, example.barsPerRow);
  EXPECT_EQ(chart.fixedBarsPerRow, example.fixedBarsPerRow);
  ASSERT_EQ(chart.bars.size(), 1u);
  const model::Bar& bar = chart.bars[0];
  ASSERT_EQ(bar.varovi.size(), 1u);
  EXPECT_EQ(bar.varovi[0].quality, "none");
  EXPECT_EQ(bar.varovi[0].root, "C");
  EXPECT_TRUE(bar.notation.rests.empty());
  EXPECT_TRUE(bar.notation.review.empty());
  ASSERT_EQ(bar.notation.notes.size(), 1u);
  const notation::MidiNote& n = bar.notation.notes[0];
  EXPECT_EQ(n.velocity, 100);
  EXPECT_EQ(n.voice, 0);
  EXPECT_FALSE(n.spelling);
  // Normalizing must return the chart unchanged, so the importer has to produce values that are
  // already in their normal form.
  EXPECT_EQ(chart, *model::Chart::normalize(chart));
}

TEST(MidiWarnings, InTheirFixedOrder) {
  // Each note has its part. The first lasts 400 ticks and is split into 360 and 40. The second
  // starts at 1, which cannot be kept, and is quantised to 0 to 480. The third is written as it
  // stands. Their three different lengths from the same onset also call for separate staves.
  MidiScan s = scan_of({note(0, 400, 60), note(1, 481, 64), note(0, 240, 72)});
  s.meters = {{1920, 3, 4}};
  // The key has no accidentals but is minor. The stretch before it counts as major, so this single
  // event is enough for the warning about switching.
  s.keys = {{1920, 0, true}};
  s.last_end = 1920 + 1440;
  s.tempo = s.sustain = s.text = s.system_exclusive = s.all_notes_off = true;
  s.ignored_note_offs = 3;
  auto result = build_chart(s, "x");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->warnings,
            (std::vector<std::string>{
                kAlways1,
                kAlways2,
                "Quantized 1 notes to the nearest thirty-second note. Check their onsets and durations. Shorter notes "
                "occupy at least one thirty-second note.",
                "Split 1 long notes across durations or measures. Total duration is preserved, but ties are not "
                "displayed.",
                kVoices,
                "No initial MIDI time signature. Using 4/4 until the first time signature.",
                "No initial MIDI key signature. Using no accidentals until the first key signature.",
                "MIDI switches between major and minor. Key signatures are retained. Minor keys appear under their "
                "relative major.",
                "Tempo, instruments and performance controls are not stored. Use the playback controls to set a new "
                "tempo.",
                "Sustain pedal data is omitted. Written durations end at NoteOff.",
                "MIDI text, lyrics and markers are omitted and are not interpreted as chord symbols.",
                "Sequencer-specific data and SysEx messages are omitted.",
                "Ignored 3 NoteOff messages without an active note on the same track and channel.",
                "Active notes ended at All Notes Off/All Sound Off.",
            }));

  auto plain = build_chart(scan_of({note(0, 480)}), "x");
  ASSERT_TRUE(plain);
  // A scan with no signatures and no flags gives just these four, with the default meter and key
  // reported last.
  EXPECT_EQ(plain->warnings, (std::vector<std::string>{kAlways1, kAlways2, kNoMeter, kNoKey}));

  MidiScan performance = scan_of({note(0, 480)});
  // This flag alone must bring up the same warning that the scan above gets with its tempo flag.
  performance.performance = true;
  EXPECT_TRUE(has(build_chart(performance, "x")->warnings, "Tempo, instruments and performance controls"));
}

TEST(MidiWarnings, MajorAndMinor) {
  struct Row {
    const char* what;
    std::vector<KeyEvent> keys;
    std::int8_t chart_key;
    bool switches;
    bool minor_retained;
  } rows[] = {
      {"a minor key at tick 0", {{0, -1, true}}, -1, false, true},
      {"one minor key at bar 2", {{1920, -1, true}}, 0, true, false},
      {"major then minor", {{0, 2, false}, {1920, -1, true}}, 2, true, false},
      {"minor throughout", {{0, 2, true}, {1920, -1, true}}, 2, false, true},
      {"C major at tick 0", {{0, 0, false}}, 0, false, false},
      {"A minor at tick 0", {{0, 0, true}}, 0, false, true},
  };
  for (const Row& row : rows) {
    MidiScan s = scan_of({note(0, 480)});
    s.keys = row.keys;
    // Two measures are needed so that the changes at 1920 have a bar to fall on.
    s.last_end = 3840;
    auto result = build_chart(s, "x");
    ASSERT_TRUE(result) << row.what << ": " << result.error();
    EXPECT_EQ(result->chart.notation.key.fifths, row.chart_key) << row.what;
    EXPECT_EQ(has(result->warnings, "MIDI switches between major and minor."), row.switches) << row.what;
    EXPECT_EQ(has(result->warnings, "Minor key signature retained."), row.minor_retained) << row.what;
  }
}

}  // namespace
