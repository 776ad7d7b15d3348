// Note, rest and chord entry from keys on an editor with a temporary profile.
#include "keys/entry.h"

#include <gtest/gtest.h>

#include "../app/score_fixture.h"

namespace app_test {
namespace {

using D = notation::NoteDuration;

// Holds the harness that owns the editor. chart() and chord() read the live session on each call,
// so what they return follows the edits; a test that needs the earlier state must take a copy.
class Entry : public ::testing::Test {
 protected:
  VaroviApp& make(model::Chart chart) {
    VaroviApp& e = h_.make(scored_session(std::move(chart)));
    h_.requests();
    return e;
  }
  // A chart of `bars` 4/4 bars in the staff view, with these notes in bar 0.
  static model::Chart staff_chart(std::size_t bars, std::vector<notation::MidiNote> notes = {}) {
    model::Chart c = chart_of(bars);
    c.notation.visible = true;
    c.bars[0].notation.notes = std::move(notes);
    // The result is dereferenced without a check, so the notes passed in must make a valid chart.
    return *model::Chart::normalize(std::move(c));
  }
  const model::Chart& chart() { return h_.editor().session.chart; }
  const model::Chord& chord(std::size_t bar, std::size_t i = 0) { return chart().bars[bar].varovi.at(i); }

  Harness h_;
};

TEST_F(Entry, ANoteAfterAFullBarGoesToTheNextBarOrAppendsOne) {
  // A half note ending on the bar line of the first of two 4/4 bars.
  VaroviApp& e = make(staff_chart(2, {note_at(60, 960, D::Half)}));
  e.score.selected_note = NotationRef{0, 0};
  // The new note starts where the selected one ends: 960 + 960 = 1920 ticks, the full length of
  // the bar, which means tick 0 of the next bar.
  keys::insert_note_or_rest(e, true, 62);
  ASSERT_EQ(chart().bars[1].notation.notes.size(), 1u);
  EXPECT_EQ(chart().bars[1].notation.notes[0].start, 0u);
  EXPECT_EQ(chart().bars[1].notation.notes[0].pitch, 62);
  EXPECT_EQ(chart().bars[1].notation.notes[0].velocity, 96);
  EXPECT_EQ(e.score.selected_note, (NotationRef{1, 0}));
  EXPECT_EQ(h_.previews(), (std::vector<std::vector<std::uint8_t>>{{62}}));

  // After a whole note filling the last bar: a third bar is appended.
  model::Chart full = chart();
  // This replaces the note just entered in bar 1. A whole note fills ticks 0 to 1920 and no bar
  // follows, so the next entry has to append one.
  full.bars[1].notation.notes = {note_at(64, 0, D::Whole)};
  e.apply_edit(full, {});
  e.score.selected_note = NotationRef{1, 0};
  keys::insert_note_or_rest(e, true, 65);
  ASSERT_EQ(chart().bars.size(), 3u);
  EXPECT_EQ(chart().bars[2].varovi.size(), 1u);
  // The appended bar has one "none" chord over all four beats, the same shape the BlankBar test
  // checks for three.
  EXPECT_EQ(chord(2).quality, "none");
  EXPECT_EQ(chord(2).beats, 4.0);
  EXPECT_EQ(chart().bars[2].notation.notes.at(0).start, 0u);
  EXPECT_EQ(e.score.selected_note, (NotationRef{2, 0}));
}

// The whole note leaves no room in the last bar that model::kMaxBars allows, so the entry would
// need one bar more. The refusal gives a status message and leaves both the chart and the undo
// list alone.
TEST_F(Entry, AtFiveHundredAndTwelveBarsAFullLastBarRefuses) {
  model::Chart c = staff_chart(model::kMaxBars);
  c.bars[model::kMaxBars - 1].notation.notes = {note_at(60, 0, D::Whole)};
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  e.score.selected_note = NotationRef{model::kMaxBars - 1, 0};
  // A copy and not a reference: chart() returns the live chart, which would be compared with
  // itself below.
  const model::Chart before = chart();
  keys::insert_note_or_rest(e, true, 62);
  EXPECT_EQ(e.status_message, "L\u00edmite de compases alcanzado");
  EXPECT_EQ(chart(), before);
  EXPECT_TRUE(e.undo.empty());
}

TEST_F(Entry, AnotherVoiceGoesAfterThatVoiceOnTheAnchorsStaff) {
  // V1 note selected while V2 is current: after the last V2 event, or at 0.
  VaroviApp& e = make(staff_chart(2, {note_at(60, 0, D::Half, 0), note_at(55, 0, D::Quarter, 1)}));
  // Voices count from 0 in the model and from 1 in names, so 1 is V2.
  e.score.voice = 1;
  e.score.selected_note = NotationRef{0, 0};
  keys::insert_note_or_rest(e, true, 57);
  const auto& notes = chart().bars[0].notation.notes;
  ASSERT_EQ(notes.size(), 3u);
  // The last V2 event is a quarter from tick 0, so the new note starts at 480. Following the
  // selected V1 half note would have given 960.
  EXPECT_EQ(notes[2].start, 480u);
  EXPECT_EQ(notes[2].voice, 1);

  // An empty voice starts at tick 0; a rest the same way.
  e.score.voice = 2;
  e.score.selected_note = NotationRef{0, 0};
  keys::insert_note_or_rest(e, false, 0);
  ASSERT_EQ(chart().bars[0].notation.rests.size(), 1u);
  EXPECT_EQ(chart().bars[0].notation.rests[0].start, 0u);
  EXPECT_EQ(chart().bars[0].notation.rests[0].voice, 2);
  // Entering a rest moves the selection to it and clears the selected note, so the two are not
  // selected together.
  EXPECT_EQ(e.score.selected_rest, (NotationRef{0, 0}));
  EXPECT_FALSE(e.score.selected_note);
}

TEST_F(Entry, StackingKeepsTheStartAndValueOfTheSelectedNote) {
  VaroviApp& e = make(staff_chart(1, {note_at(60, 480, D::Half)}));
  e.stack_notes = true;
  e.score.duration = D::Eighth;  // not used while stacking
  e.score.selected_note = NotationRef{0, 0};
  keys::insert_note_or_rest(e, true, 64);
  // The second stacked note works from the selection the first one left. Had it followed in time,
  // it would start at 480 + 960 = 1440 and not at 480.
  keys::insert_note_or_rest(e, true, 67);
  const auto& notes = chart().bars[0].notation.notes;
  ASSERT_EQ(notes.size(), 3u);
  for (const auto& n : notes) {
    EXPECT_EQ(n.start, 480u);
    EXPECT_EQ(n.duration, D::Half);
  }
  EXPECT_EQ(e.score.selected_note, (NotationRef{0, 2}));
}

// An accidental is used up by the note that goes in. If the note is refused, the accidental stays
// set for the next try.
TEST_F(Entry, TheAccidentalLastsForOneNoteAndRefusalsKeepIt) {
  VaroviApp& e = make(staff_chart(1));
  e.entry_accidental = -1;
  keys::insert_note_or_rest(e, true, 63);
  EXPECT_EQ(e.entry_accidental, 0);

  // A refused note: the model's message, nothing else changes.
  e.entry_accidental = 1;
  // The only bar already holds a note, so a whole note of 1920 ticks placed after it would run
  // past the bar line.
  e.score.duration = D::Whole;
  keys::insert_note_or_rest(e, true, 61);
  EXPECT_EQ(chart().bars[0].notation.notes.size(), 1u);
  EXPECT_TRUE(e.status_message.has_value());
  EXPECT_EQ(e.entry_accidental, 1);

  // A closed gate: nothing at all.
  e.status_message.reset();
  e.score.duration = D::Quarter;
  // Zen mode closes the gate before anything is tried. The message was reset above, so the last
  // check can tell silence from a refusal.
  e.session.zen = true;
  keys::insert_note_or_rest(e, true, 61);
  EXPECT_EQ(chart().bars[0].notation.notes.size(), 1u);
  EXPECT_FALSE(e.status_message);
}

TEST_F(Entry, ChordKeys) {
  struct Case {
    std::string start;  // the chart text of one bar
    std::vector<std::string> keys;
    std::string result;  // as chart text, flats and sharps as signs
    bool bass_entry_after = false;
  };
  // A letter starts a plain chord and drops quality, tensions and bass, while an accidental keeps
  // them. A second press of a tension removes it, so 9, ♭13, 9 leaves ♭13 alone. A new quality
  // replaces the last one, and unknown keys do nothing. After "/" and G the flat belongs to the
  // bass just typed, but in C/E the sharp goes to the root.
  const Case cases[] = {
      {"| C |", {"/", "G", "\u266d"}, "| C/G\u266d |"},
      {"| N.C. |", {"\u266d"}, "| C\u266d |"},
      {"| D7 |", {"m7"}, "| D\u22127 |"},
      {"| D |", {"9", "\u266d13", "9"}, "| D(\u266d13) |"},
      {"| Bb7(9)/F |", {"N.C."}, "| N.C. |"},
      {"| Bb7(9)/F |", {"E"}, "| E |"},
      {"| C/E |", {"\u266f"}, "| C\u266f/E |"},
      {"| C |", {"/", "\u266f"}, "| C\u266f |", true},
      {"| G |", {"sus", "7sus", "\u00f87"}, "| G\u00f87 |"},
      {"| G |", {"Q", "add9"}, "| G |"},
  };
  {
    VaroviApp& e = make(chart_of(1));
    for (const char* key : {"/", "G", "\u266d"}) keys::apply_chord_key(e, key);
    // The stored bass uses a plain "b", while the key and the chart text use the flat sign.
    EXPECT_EQ(chord(0).bass, "Gb");
    EXPECT_EQ(chord(0).root, "C");
  }
  for (const Case& c : cases) {
    // "/" then an accidental with no bass yet: the accidental goes to the
    // root and the next letter still sets the bass.
    Harness h;
    model::Chart chart = model::Chart::make_default();
    chart.bars = model::BarList(*model::Chart::parse_text(c.start, 4));
    VaroviApp& e = h.make(scored_session(*model::Chart::normalize(std::move(chart))));
    for (const std::string& key : c.keys) keys::apply_chord_key(e, key);
    EXPECT_EQ(model::Chart::to_text(e.session.chart.bars), c.result) << c.start;
    EXPECT_EQ(e.bass_entry, c.bass_entry_after) << c.start;
  }
}

TEST_F(Entry, AKeyThatChangesNothingStillSoundsTheChordOnce) {
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text("| G7 | C |", 4));
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  e.selection = at(0, 0);
  // Reading the previews also empties them, so each count below covers just the key pressed since
  // the last read.
  h_.previews();
  keys::apply_chord_key(e, "7");
  // G7 is already a seventh chord, so there is no edit to undo, yet the key is still heard.
  EXPECT_TRUE(e.undo.empty());
  EXPECT_EQ(h_.previews().size(), 1u);
  keys::apply_chord_key(e, "m");  // a change: apply_edit sounds it, once
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_EQ(h_.previews().size(), 1u);
}

TEST_F(Entry, SiguienteWalksTheChordsThenAppendsABar) {
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text("| C F | G |", 4));
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  // The third argument is the range anchor. The step forward is compared with at(0, 1), which has
  // none, so moving on also ends a range. It ends bass entry too.
  e.selection = at(0, 0, 0);
  e.bass_entry = true;
  keys::advance_or_append(e);
  EXPECT_EQ(e.selection, at(0, 1));
  EXPECT_FALSE(e.bass_entry);
  keys::advance_or_append(e);
  EXPECT_EQ(e.selection, at(1, 0));
  keys::advance_or_append(e);
  ASSERT_EQ(chart().bars.size(), 3u);
  EXPECT_EQ(chord(2).quality, "none");
  EXPECT_EQ(chord(2).beats, 4.0);
  EXPECT_EQ(e.selection, at(2, 0));
  // Walking from chord to chord leaves no undo step; only the appended bar does.
  EXPECT_EQ(e.undo.size(), 1u);
}

// The argument is the number of beats, and the single chord takes all of them, so the bar is full
// from the start.
TEST(BlankBar, OneNoChordOnCOfTheBeats) {
  const model::Bar bar = keys::blank_bar(3);
  EXPECT_EQ(bar.barline, model::Barline::Single);
  EXPECT_TRUE(bar.section.empty());
  EXPECT_EQ(bar.notation, notation::MeasureNotation{});
  ASSERT_EQ(bar.varovi.size(), 1u);
  EXPECT_EQ(bar.varovi[0], model::Chord::make("C", "none", 3));
}

}  // namespace
}  // namespace app_test
