// Note, rest, staff and bar edits, and the note that follows another.
#include <gtest/gtest.h>

#include <functional>

#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;
using model::FollowingNote;
using notation::Clef;
using notation::KeySignature;
using notation::MidiNote;
using notation::NoteDuration;
using notation::Rest;
using notation::SignatureChanges;
using notation::TimeSignature;

Chart chart_of(std::size_t bars, std::size_t staves = 1) { return test_support::plain_chart(bars, staves); }

// The defaults describe the most common note of these tests, a quarter note on staff 0 in voice 0.
// Ties, lyrics and the like keep the defaults of MidiNote, so a stored note can be compared with
// one built here.
MidiNote note(std::uint32_t start, std::uint8_t pitch = 60, NoteDuration d = NoteDuration::Quarter,
              std::uint64_t staff = 0, std::uint8_t voice = 0) {
  MidiNote n;
  n.start = start;
  n.pitch = pitch;
  n.duration = d;
  n.staff = staff;
  n.voice = voice;
  return n;
}

// Takes the start first, like note() does, whereas Rest itself is filled in the order voice,
// staff, start, duration.
Rest rest(std::uint32_t start, NoteDuration d = NoteDuration::Quarter, std::uint64_t staff = 0,
          std::uint8_t voice = 0) {
  return Rest{voice, staff, start, d};
}

// Writes changes directly into a bar, past the checks of the edit methods. The bar must exist.
SignatureChanges& at(Chart& c, std::size_t bar) { return c.bars[bar].notation.signatures; }

// Accepts results of any value type, so it serves both the inserts, which return an index, and the
// edits that return nothing.
template <class R>
std::string text(const R& r) {
  return r ? "ok" : r.error();
}

// --- Event limit ---------------------------------------------------------------------

// 32 bars of 2048 notes: 16 staff-and-voice lanes, each a chord of all 128 pitches.
Chart full_chart() {
  // 32 bars * 16 lanes * 128 pitches = 65536 notes, exactly the limit of a chart. The 2048 notes
  // in each bar are also the most a single bar may hold.
  Chart c = chart_of(32, 8);
  for (Bar& bar : c.bars) {
    // A lane is a pair of staff and voice: lane 13 is staff 3, voice 1. The 16 lanes use staves 0
    // to 3 only, which leaves staves 4 to 7 empty for the inserts of the test.
    for (std::uint64_t lane = 0; lane < 16; ++lane) {
      for (int p = 0; p < 128; ++p) {
        // All notes of a lane share onset and duration, so they count as one chord. With other
        // onsets inside that quarter they would overlap and be refused.
        bar.notation.notes.push_back(note(0, static_cast<std::uint8_t>(p), NoteDuration::Quarter, lane / 4,
                                          static_cast<std::uint8_t>(lane % 4)));
      }
    }
  }
  return c;
}

TEST(NotationEdits, EventLimitOfTheChart) {
  const Chart full = full_chart();
  ASSERT_TRUE(Chart::normalize(full)) << "the fixture is a valid chart of 65,536 events";
  // Kept so it can go back into the gap it leaves. No other note in its lane has its pitch, so
  // only a limit could refuse it.
  const MidiNote last = full.bars[0].notation.notes.back();
  // Staff 7 holds no notes, so this rest can't overlap anything, and a refusal must come from a
  // limit.
  const Rest free_lane = rest(0, NoteDuration::Quarter, 7, 0);

  // 65,535 events: one more note or rest is accepted.
  Chart room = full;
  // One note is taken from bar 0 alone. The chart drops to 65535 events while bar 1 stays full,
  // which separates the two limits.
  room.bars[0].notation.notes.pop_back();
  Chart c = room;
  // Bar 0 holds 2047 notes at this point, so the new one gets index 2047.
  EXPECT_EQ(c.insert_note(0, last), 2047u);
  c = room;
  // Rests are counted in a list of their own, so the first rest gets index 0 however many notes
  // the bar has.
  EXPECT_EQ(c.insert_rest(0, free_lane), 0u);
  // The full bar next to it still refuses with the bar's own messages.
  c = room;
  EXPECT_EQ(text(c.insert_note(1, note(0, 60, NoteDuration::Quarter, 7, 0))),
            "The measure already contains too many notes.");
  EXPECT_EQ(text(c.insert_rest(1, free_lane)), "The measure contains too many events.");

  // 65,536 events, whatever the bar index, and rests count like notes.
  Chart with_rest = room;
  // 65535 notes and one rest reach the limit together.
  with_rest.bars[0].notation.rests.push_back(free_lane);
  // The cast gives both pointers the same type, without which the list in the loop wouldn't
  // compile.
  for (const Chart* limit : {&full, const_cast<const Chart*>(&with_rest)}) {
    // Bar 1000 doesn't exist, yet the limit is what gets reported: the total is checked before the
    // bar index.
    for (std::size_t bar : {std::size_t{0}, std::size_t{31}, std::size_t{1000}}) {
      c = *limit;
      EXPECT_EQ(text(c.insert_note(bar, last)), "The score supports up to 65536 notes.");
      EXPECT_EQ(text(c.insert_rest(bar, free_lane)), "The score contains too many events.");
      EXPECT_EQ(c, *limit);
    }
  }
}

// --- Notes and rests -------------------------------------------------------------

TEST(NotationEdits, InsertNote) {
  Chart c = chart_of(4, 2);
  // The 3/4 from bar 1 also holds in bar 2, and bar 3 returns to 4/4. The same half note can thus
  // be tried against both bar lengths.
  at(c, 1).meter = TimeSignature{3, 4};
  at(c, 3).meter = TimeSignature{4, 4};
  EXPECT_EQ(text(c.insert_note(4, note(0))), "Measure not found.");
  EXPECT_EQ(c.insert_note(0, note(960)), 0u);
  EXPECT_EQ(c.insert_note(0, note(0)), 1u) << "appended, not sorted";
  EXPECT_EQ(c.bars[0].notation.notes[0].start, 960u);
  EXPECT_EQ(c.bars[0].notation.notes[1].start, 0u);

  // The checks of the bar, with its own length and the chart's staves.
  struct Case {
    const char* what;
    std::size_t bar;
    MidiNote n;
    std::string result;
  };
  // A half note at 960 ends at 1920, the end of a 4/4 bar but past the 1440 ticks of 3/4. Bar 2
  // refuses it too, through the meter carried over from bar 1. In bar 0 the quarter at 0 lasts
  // until 480, so a note at 240 in the same voice overlaps it, while voice 1 may even repeat its
  // pitch.
  const Case cases[] = {
      {"half at 960 of 4/4", 3, note(960, 64, NoteDuration::Half), "ok"},
      {"half at 960 of 3/4", 1, note(960, 64, NoteDuration::Half), "The note extends beyond the measure."},
      {"3/4 carried on", 2, note(960, 64, NoteDuration::Half), "The note extends beyond the measure."},
      {"staff 1 of 2", 2, note(0, 60, NoteDuration::Quarter, 1), "ok"},
      {"staff 2 of 2", 2, note(0, 60, NoteDuration::Quarter, 2), "The note refers to a missing staff."},
      {"same pitch and onset", 0, note(0), "A note with this pitch already exists at this position."},
      {"chord mate", 0, note(0, 67), "ok"},
      {"other voice", 0, note(0, 60, NoteDuration::Half, 0, 1), "ok"},
      {"overlap", 0, note(240, 62), "Overlapping notes must share an onset and duration to form a chord."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart edited = c;
    const auto r = edited.insert_note(k.bar, k.n);
    EXPECT_EQ(text(r), k.result);
    if (r) {
      // The returned index must lead to the new note, as callers can use it to address that note
      // afterwards.
      EXPECT_EQ(edited.bars[k.bar].notation.notes.at(*r), k.n);
    } else {
      EXPECT_EQ(edited, c);
    }
  }
}

TEST(NotationEdits, InsertRest) {
  Chart c = chart_of(2);
  at(c, 1).meter = TimeSignature{3, 4};
  c.bars[0].notation.notes.push_back(note(0));
  EXPECT_EQ(text(c.insert_rest(2, rest(0))), "Measure not found.");
  // The note at 0 sounds until 480, so a rest at 240 would fall inside it. A rest at 480 starts
  // right at its end and is accepted below.
  EXPECT_EQ(text(c.insert_rest(0, rest(240))), "The rest overlaps another note or rest.");
  EXPECT_EQ(c.insert_rest(0, rest(1440)), 0u);
  EXPECT_EQ(c.insert_rest(0, rest(480)), 1u);
  // A half rest from 960 lasts until 1920 and runs into the rest at 1440. In the empty 3/4 bar the
  // same rest fails for another reason: it ends past 1440.
  EXPECT_EQ(text(c.insert_rest(0, rest(960, NoteDuration::Half))), "The rest overlaps another note or rest.");
  EXPECT_EQ(text(c.insert_rest(1, rest(960, NoteDuration::Half))),
            "The rest does not fit in the specified measure or staff.");
  // Rests stay in the order of insertion, so the indexes returned earlier remain valid.
  EXPECT_EQ(c.bars[0].notation.rests, (std::vector<Rest>{rest(1440), rest(480)}));
}

TEST(NotationEdits, RemoveNote) {
  Chart c = chart_of(2);
  c.bars[1].notation.notes = {note(0, 60), note(0, 64), note(480, 62)};
  EXPECT_EQ(text(c.remove_note(2, 0)), "Measure not found.");
  // An index equal to the number of notes is already out of range, and in the empty bar 0 so is
  // index 0.
  EXPECT_EQ(text(c.remove_note(1, 3)), "Note not found.");
  EXPECT_EQ(text(c.remove_note(0, 0)), "Note not found.");
  ASSERT_EQ(text(c.remove_note(1, 0)), "ok");
  // The notes behind the removed one move down by one, so an index kept from before the removal
  // may now mean another note.
  EXPECT_EQ(c.bars[1].notation.notes, (std::vector<MidiNote>{note(0, 64), note(480, 62)}));
}

TEST(NotationEdits, MoveNote) {
  Chart c = chart_of(2);
  // Tie, velocity, lyric and spelling get values of their own, so a move that rebuilt the note and
  // lost one of them would show.
  MidiNote tied = note(480, 62, NoteDuration::DottedQuarter);
  tied.tie = true;
  tied.velocity = 70;
  tied.lyric = "la";
  tied.spelling = 29;
  // Index 0 forms a chord with the tied note, having the same staff, voice, onset and duration.
  // Index 2 starts at the same tick but in voice 1.
  c.bars[1].notation.notes = {note(480, 65, NoteDuration::DottedQuarter), tied,
                              note(480, 69, NoteDuration::Quarter, 0, 1)};
  c.bars[1].notation.rests = {rest(0)};

  struct Case {
    const char* what;
    std::size_t bar, index;
    std::uint8_t pitch;
    // Replaces the spelling as a whole: an empty value clears the old one instead of keeping it.
    std::optional<std::int16_t> spelling;
    std::string result;
  };
  // A pitch clashes only within the note's own voice: 65 is taken by the chord mate, while 69
  // sounds in voice 1 and is free. The moved note doesn't clash with itself, so moving it to its
  // present pitch succeeds.
  const Case cases[] = {
      {"up a tone", 1, 1, 64, 30, "ok"},
      {"to its own pitch and spelling", 1, 1, 62, 29, "ok"},
      {"spelling cleared", 1, 1, 63, std::nullopt, "ok"},
      {"onto a chord mate's pitch", 1, 1, 65, 31, "A note with this pitch already exists at this position."},
      {"onto another voice's pitch", 1, 1, 69, 33, "ok"},
      {"spelling far from the pitch", 1, 1, 66, 29, "Note spelling does not match its MIDI pitch."},
      {"above the MIDI range", 1, 1, 128, std::nullopt, "Pitch and velocity must be within the MIDI range."},
      {"no such note", 1, 3, 60, std::nullopt, "Note not found."},
      {"no such bar", 2, 0, 60, std::nullopt, "Measure not found."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart edited = c;
    EXPECT_EQ(text(edited.move_note(k.bar, k.index, k.pitch, k.spelling)), k.result);
    if (k.result != "ok") {
      EXPECT_EQ(edited, c);
      continue;
    }
    // Built from the original note with just pitch and spelling replaced, so the comparison covers
    // every other field.
    MidiNote expected = tied;
    expected.pitch = k.pitch;
    expected.spelling = k.spelling;
    EXPECT_EQ(edited.bars[1].notation.notes[1], expected) << "everything else stays";
    EXPECT_EQ(edited.bars[1].notation.notes[0], c.bars[1].notation.notes[0]);
  }
}

// --- Staves and bars -----------------------------------------------------------------

TEST(NotationEdits, RemoveStaff) {
  Chart one = chart_of(1);
  EXPECT_EQ(text(one.remove_staff(0)), "Keep at least one staff. Use the view switch to hide it.");
  // Staff 5 doesn't exist either, but the rule that one staff must stay is checked first.
  EXPECT_EQ(text(one.remove_staff(5)), "Keep at least one staff. Use the view switch to hide it.");

  Chart c = chart_of(2, 3);
  c.notation.staves = {{Clef::Treble}, {Clef::Bass}, {Clef::Alto}};
  // Every staff has a clef change here, so the test sees one entry kept, one dropped and one
  // renumbered.
  at(c, 1).clefs = {{0, Clef::Bass}, {1, Clef::Alto}, {2, Clef::Treble}};
  at(c, 1).staffKeys = {{1, KeySignature{3}}, {2, KeySignature{-2}}};
  c.bars[0].notation.notes = {note(0, 60, NoteDuration::Quarter, 2), note(0, 48, NoteDuration::Quarter, 1),
                              note(0, 72, NoteDuration::Quarter, 0), note(480, 50, NoteDuration::Quarter, 1)};
  c.bars[0].notation.rests = {rest(0, NoteDuration::Whole, 1), rest(480, NoteDuration::Quarter, 2)};
  EXPECT_EQ(text(c.remove_staff(3)), "Staff not found.");

  ASSERT_EQ(text(c.remove_staff(1)), "ok");
  EXPECT_EQ(c.notation.staves, (std::vector<notation::Staff>{{Clef::Treble}, {Clef::Alto}}));
  // The entry of staff 1 is gone and that of staff 2 now stands under 1. Left under 2, it would
  // refer to a staff that no longer exists.
  EXPECT_EQ(at(c, 1).clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Bass}, {1, Clef::Treble}}));
  EXPECT_EQ(at(c, 1).staffKeys, (std::map<std::uint64_t, KeySignature>{{1, KeySignature{-2}}}));
  // Both notes of the removed staff disappear. The others keep their order, and the one from staff
  // 2 now names staff 1.
  EXPECT_EQ(c.bars[0].notation.notes,
            (std::vector<MidiNote>{note(0, 60, NoteDuration::Quarter, 1), note(0, 72, NoteDuration::Quarter, 0)}));
  EXPECT_EQ(c.bars[0].notation.rests, (std::vector<Rest>{rest(480, NoteDuration::Quarter, 1)}));

  // Removing staff 0 of two: staff 1 becomes staff 0.
  ASSERT_EQ(text(c.remove_staff(0)), "ok");
  EXPECT_EQ(c.notation.staves, (std::vector<notation::Staff>{{Clef::Alto}}));
  EXPECT_EQ(at(c, 1).clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Treble}}));
  EXPECT_EQ(at(c, 1).staffKeys, (std::map<std::uint64_t, KeySignature>{{0, KeySignature{-2}}}));
  // This note began on staff 2 and has moved down twice, while the note on staff 0 went away with
  // its staff.
  EXPECT_EQ(c.bars[0].notation.notes, (std::vector<MidiNote>{note(0, 60)}));
  EXPECT_EQ(c.bars[0].notation.rests, (std::vector<Rest>{rest(480)}));
  EXPECT_TRUE(Chart::normalize(c));
}

TEST(NotationEdits, RemoveMeasureRefusals) {
  Chart one = chart_of(1);
  EXPECT_EQ(text(one.remove_measure(0)), "The score must retain at least one measure.");
  // With a single bar left, that rule is reported even for a bar that doesn't exist.
  EXPECT_EQ(text(one.remove_measure(3)), "The score must retain at least one measure.");
  Chart c = chart_of(3);
  EXPECT_EQ(text(c.remove_measure(3)), "Measure not found.");
  // The zoom was out of range before the edit. Removing a bar validates the whole chart, so it's
  // refused for a reason unrelated to the bar, and nothing changes.
  c.zoom = 20;
  const Chart before = c;
  EXPECT_EQ(text(c.remove_measure(1)), "Zoom must be between 35 and 240.");
  EXPECT_EQ(c, before);
}

TEST(NotationEdits, RemoveMeasureHandsItsChangesOn) {
  struct Case {
    const char* what;
    // The changes stored in the bar to be removed, those of the bar after it, and what that second
    // bar must hold once it has moved up.
    SignatureChanges removed, next, result;
  };
  const KeySignature k1{1}, k2{-2}, k3{3}, k4{4};
  // The next bar's own entries win, and gaps are filled from the removed bar. Keys have one more
  // rule: if the next bar has its own key change, none of the removed staff keys move on, since
  // that change would have ended them anyway. Handing them on would let k2 override k3 on staff 1.
  const Case cases[] = {
      {"meter moves on", {.meter = TimeSignature{3, 4}}, {}, {.meter = TimeSignature{3, 4}}},
      {"own meter stays", {.meter = TimeSignature{3, 4}}, {.meter = TimeSignature{5, 4}},
       {.meter = TimeSignature{5, 4}}},
      {"clefs merge, own entries win", {.clefs = {{0, Clef::Bass}, {1, Clef::Alto}}}, {.clefs = {{1, Clef::Treble}}},
       {.clefs = {{0, Clef::Bass}, {1, Clef::Treble}}}},
      {"own key change drops the removed keys", {.key = k1, .staffKeys = {{1, k2}}}, {.key = k3},
       {.key = k3}},
      {"own key change keeps its own staff keys", {.key = k1, .staffKeys = {{0, k2}}},
       {.key = k3, .staffKeys = {{1, k4}}}, {.key = k3, .staffKeys = {{1, k4}}}},
      {"keys move on", {.key = k1, .staffKeys = {{0, k2}, {1, k3}}}, {.staffKeys = {{1, k4}}},
       {.key = k1, .staffKeys = {{0, k2}, {1, k4}}}},
      {"staff keys alone move on", {.staffKeys = {{1, k3}}}, {}, {.staffKeys = {{1, k3}}}},
      {"nothing to hand on", {}, {.key = k2, .clefs = {{0, Clef::Alto}}}, {.key = k2, .clefs = {{0, Clef::Alto}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart c = chart_of(4, 2);
    at(c, 1) = k.removed;
    at(c, 2) = k.next;
    // Root and note mark the removed bar, so the checks below can tell that its content went and
    // only its signature changes stayed.
    c.bars[1].varovi[0].root = "D";
    c.bars[1].notation.notes = {note(0, 50)};
    // Makes sure that the setup is valid by itself, as the removal would also be refused for
    // faults that were there before.
    ASSERT_TRUE(Chart::normalize(c));
    ASSERT_EQ(text(c.remove_measure(1)), "ok");
    ASSERT_EQ(c.bars.size(), 3u);
    EXPECT_EQ(at(c, 1), k.result);
    EXPECT_EQ(c.bars[0].varovi[0].root, "C");
    EXPECT_EQ(c.bars[1].varovi[0].root, "C") << "the bar's chords are gone with it";
    for (const Bar& b : c.bars) EXPECT_TRUE(b.notation.notes.empty());
  }

  // The last bar's changes go with it.
  Chart c = chart_of(3);
  // No bar follows the last one, so its changes have nowhere to go and must not turn up in an
  // earlier bar.
  at(c, 2).meter = TimeSignature{3, 4};
  at(c, 2).key = k1;
  ASSERT_EQ(text(c.remove_measure(2)), "ok");
  EXPECT_EQ(c.bars.size(), 2u);
  for (const Bar& b : c.bars) EXPECT_TRUE(b.notation.signatures.empty());
}

TEST(NotationEdits, RemoveMeasureKeepsWhatIsInForceAfterIt) {
  int removed = 0;
  for (std::uint64_t seed = 0; seed < 150; ++seed) {
    const Chart c = test_support::random_chart(seed, {.max_bars = 8, .source = false});
    // A chart with one bar can't lose it, and the next line would divide by zero.
    if (c.bars.size() < 2) continue;
    // Picks any bar but the last, so there is always a bar to check after the removed one. With
    // seed 7 and 4 bars it's 7 % 3 = bar 1.
    const std::size_t b = seed % (c.bars.size() - 1);
    SCOPED_TRACE("seed " + std::to_string(seed) + " bar " + std::to_string(b));
    Chart edited = c;
    ASSERT_EQ(text(edited.remove_measure(b)), "ok");
    ++removed;
    ASSERT_EQ(edited.bars.size(), c.bars.size() - 1);
    for (std::size_t i = 0; i < edited.bars.size(); ++i) {
      // Maps a bar to its place before the removal: with b = 1, bar 0 stays bar 0 and the new bar
      // 1 was bar 2.
      const std::size_t old = i < b ? i : i + 1;
      EXPECT_EQ(edited.signatures_at(i), c.signatures_at(old)) << "bar " << i;
      EXPECT_EQ(edited.measure_ticks_at(i), c.measure_ticks_at(old));
      EXPECT_EQ(edited.bars[i].notation.notes, c.bars[old].notation.notes);
      // The chords include their computed lengths, so this also shows that no bar changed its
      // meter.
      EXPECT_EQ(edited.bars[i].varovi, c.bars[old].varovi);
    }
  }
  // Keeps the test from passing on skipped charts alone: more than 100 of the 150 seeds must have
  // led to a removal.
  EXPECT_GT(removed, 100);
}

// --- The following note --------------------------------------------------------------

TEST(FollowingNote, Ties) {
  // Bar 0 (4/4) ends with a half note tied over the bar line; bar 1 is in 3/4.
  Chart c = chart_of(3);
  at(c, 1).meter = TimeSignature{3, 4};
  auto& first = c.bars[0].notation.notes;
  first = {note(0, 60), note(480, 60), note(480, 65, NoteDuration::Quarter, 0, 1), note(960, 64, NoteDuration::Half),
           note(960, 67, NoteDuration::Half)};
  auto& second = c.bars[1].notation.notes;
  // Stored out of order on purpose: the 64 at tick 480 comes before the 64 at tick 0, so taking
  // the first matching pitch would find the wrong note.
  second = {note(0, 67, NoteDuration::Quarter, 0, 1), note(480, 64), note(0, 64), note(960, 62)};
  auto& third = c.bars[2].notation.notes;
  third = {note(0, 62)};
  // Only proves that the notes form a valid chart. The queries below run on the chart as it was
  // written.
  auto valid = Chart::normalize(c);
  ASSERT_TRUE(valid) << valid.error();

  struct Case {
    const char* what;
    std::size_t bar;
    MidiNote from;
    std::optional<FollowingNote> found;
  };
  // A tie looks for the same pitch, staff and voice exactly where the note ends. The first note
  // ends at 0 + 480 = 480 and finds the second. The half note at 960 ends at 1920, the end of the
  // bar, and goes on at tick 0 of bar 1. In 3/4 the bar line comes earlier, at 960 + 480 = 1440.
  const Case cases[] = {
      {"the next note at its end", 0, first[0], FollowingNote{0, first[1]}},
      {"none of its pitch at its end", 0, first[1], std::nullopt},
      {"over the bar line to tick 0", 0, first[3], FollowingNote{1, second[2]}},
      {"not to another pitch at tick 0", 0, note(960, 65, NoteDuration::Half), std::nullopt},
      {"not to its pitch in another voice", 0, first[4], std::nullopt},
      {"to its pitch in its own voice", 0, note(960, 67, NoteDuration::Half, 0, 1), FollowingNote{1, second[0]}},
      {"over a 3/4 bar line", 1, second[3], FollowingNote{2, third[0]}},
      {"the last bar has no next bar", 2, third[0], std::nullopt},
      {"a bar past the last", 5, first[0], std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(c.following_note(k.bar, k.from, true), k.found);
  }
}

TEST(FollowingNote, TieFromANoteThatEndsBeforeTheBarLine) {
  // A quarter note at tick 0 of a 4/4 bar ends at 480, before the bar line at
  // 1920: nothing in the next bar continues it, neither at tick 0 nor at the
  // tick that 480 - 1920 would wrap to.
  Chart c = chart_of(2);
  const MidiNote from = note(0, 60);
  c.bars[0].notation.notes = {from};
  // The unsigned subtraction wraps to 4294965856. A note is placed at that tick so that a search
  // using the wrapped value would find it and fail the test.
  c.bars[1].notation.notes = {note(0, 60), note(480u - 1920u, 60)};
  EXPECT_EQ(c.following_note(0, from, true), std::nullopt);
  // Without the tie the next bar is searched as usual.
  EXPECT_EQ(c.following_note(0, from, false), (FollowingNote{1, note(0, 60)}));
}

TEST(FollowingNote, NextNoteOfTheVoice) {
  Chart c = chart_of(2);
  auto& first = c.bars[0].notation.notes;
  // Three of the notes at 960 compete to follow the 60, and the order in which they're stored
  // matters. The notes at 480 start earlier but belong to voices 1 and 2.
  first = {note(0, 60),   note(960, 72), note(960, 55), note(960, 65), note(960, 67),
           note(480, 40, NoteDuration::Quarter, 0, 2), note(480, 50, NoteDuration::Quarter, 0, 1)};
  auto& second = c.bars[1].notation.notes;
  // At tick 0 voice 0 has the pitches 80 and 70, with 80 stored first, while the later 61 stands
  // at the front of the list.
  second = {note(480, 61), note(0, 80), note(0, 59, NoteDuration::Quarter, 0, 1), note(0, 70)};

  struct Case {
    const char* what;
    std::size_t bar;
    MidiNote from;
    std::optional<FollowingNote> found;
  };
  // From the 65 at 960 the search moves on to bar 1, as notes with the same onset don't count. At
  // tick 0 there, 70 is 5 away and 80 is 15 away, so 70 wins. From 75 both are 5 away, and 80 is
  // taken because it's stored first. The starting note needn't be stored in the chart.
  const Case cases[] = {
      // 65 and 67 lie 5 and 7 away from 60, 55 is 5 away too and stored first.
      {"earliest, then nearest pitch, then stored first", 0, first[0], FollowingNote{0, first[2]}},
      {"a note starting together is not next", 0, first[3], FollowingNote{1, second[3]}},
      {"into the next bar, equally near: stored first", 0, note(960, 75, NoteDuration::Half),
       FollowingNote{1, second[1]}},
      {"its own voice only", 0, first[6], FollowingNote{1, second[2]}},
      {"its own staff only", 0, note(0, 60, NoteDuration::Quarter, 1), std::nullopt},
      {"the last bar searches itself only", 1, second[1], FollowingNote{1, second[0]}},
      {"nothing after the last note", 1, second[0], std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(c.following_note(k.bar, k.from, false), k.found);
  }
}

}  // namespace
