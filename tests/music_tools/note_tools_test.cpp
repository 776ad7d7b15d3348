// The container, the voice row, the rhythm modifiers and the properties of
// the selected note.
#include <gtest/gtest.h>

#include "motion/motion.h"
#include "music_tools/panel_frame.h"
#include "panel_rig.h"
#include "ui/host.h"

namespace music_tools_test {
namespace {

using app_test::NotationRef;
using score_view::ScoreTool;
using D = notation::NoteDuration;

// The scored chart's bar 2 holds C4 and E4 as a quarter chord at beat 1 and
// G4 at beat 3, the last note of the chart.
constexpr NotationRef kChordNote{1, 0};
// Both indices count from 0, so this is the third note of bar 2.
constexpr NotationRef kLastNote{1, 2};

// Reads from the rig's current chart, so the tests call it again after each edit instead of
// keeping the reference. An index past the notes throws through at().
const notation::MidiNote& note(PanelRig& rig, NotationRef ref) {
  return rig.chart().bars[ref.bar].notation.notes.at(ref.index);
}

TEST(MusicToolsPanel, FadesInAndComesAliveAtTheEndOfItsReveal) {
  PanelRig rig;
  const ui::Id reveal = ui::Id::key("music_popup");
  auto frame = [&] {
    rig.h.h.frame(ui_test::in_window([&](ui::Context& ctx) {
      music_tools::panel_frame(rig.editor(), reveal, 300, 400, ctx);
    }));
  };
  // The reveal was seen closed before (the toolkit shows a first sight at once).
  rig.h.h.frame([&](ui::Context& ctx) { motion::reveal(ctx, reveal); });
  frame();
  ASSERT_NE(rig.find("1"), nullptr);
  EXPECT_FALSE(rig.find("1")->enabled) << "inert while it fades in";
  // The fade takes 0.18 s. At 0.1 s the buttons are still inert; the second step brings it to 0.2
  // s, past the end.
  rig.h.h.advance(0.1);
  frame();
  EXPECT_FALSE(rig.find("1")->enabled);
  rig.h.h.advance(0.1);
  frame();
  EXPECT_TRUE(rig.find("1")->enabled);
  // Drawn every frame, the reveal stays armed long after its 0.8 s.
  rig.h.h.advance(2);
  frame();
  EXPECT_TRUE(rig.find("1")->enabled);
  // The last arming was in the frame just drawn, so the reveal is active although more than 2 s
  // have passed since the first one.
  EXPECT_TRUE(motion::reveal(rig.h.h.context(), reveal).active);
}

TEST(MusicToolsPanel, ChordViewShowsOnlyChordRhythmAndTransposition) {
  PanelRig rig(app_test::scored_session(app_test::scored_chart(false)));
  rig.editor().selection = app_test::at(0, 0);
  rig.draw();
  EXPECT_EQ(rig.find(music_tools::kVoiceLabel, ui::Role::Label), nullptr);
  EXPECT_EQ(rig.find(music_tools::kDotLabel), nullptr);
  EXPECT_FALSE(rig.shows(music_tools::kNoNoteHint));
  EXPECT_TRUE(rig.shows("C \u00b7 comp\u00e1s 1"));
  EXPECT_TRUE(rig.shows("Transportar todo"));

  // Without a selected chord the rhythm section disappears, but transposition does not depend on a
  // selection.
  rig.editor().selection = {};
  rig.draw();
  EXPECT_FALSE(rig.shows("C \u00b7 comp\u00e1s 1"));
  EXPECT_TRUE(rig.shows("Transportar todo"));
}

TEST(MusicToolsPanel, StaffViewWithoutANoteAsksForOne) {
  PanelRig rig;
  rig.draw();
  EXPECT_TRUE(rig.shows(music_tools::kVoiceLabel));
  EXPECT_NE(rig.find(music_tools::kTripletLabel), nullptr);
  EXPECT_TRUE(rig.shows(music_tools::kNoNoteHint));
}

TEST(MusicToolsPanel, AnotherVoiceBringsTheDrawToolBackAndEndsStacking) {
  PanelRig rig;
  VaroviApp& e = rig.editor();
  e.score.tool = ScoreTool::Select;
  e.stack_notes = true;
  // Buttons count voices from 1 and the editor from 0, so button 3 sets voice 2.
  rig.click("3");
  EXPECT_EQ(e.score.voice, 2);
  EXPECT_EQ(e.score.tool, ScoreTool::Draw);
  EXPECT_FALSE(e.stack_notes);
  EXPECT_EQ(rig.find("3")->selected, true);

  // The voice in force again changes nothing.
  e.score.tool = ScoreTool::Erase;
  // Voice 2 is already in force, so the click must not bring back the Draw tool as the first one
  // did.
  rig.click("3");
  EXPECT_EQ(e.score.tool, ScoreTool::Erase);
}

TEST(MusicToolsPanel, DotAndTripletToggles) {
  struct Case {
    D from, dot, triplet;
  };
  const Case cases[] = {
      {D::Quarter, D::DottedQuarter, D::TripletQuarter},
      {D::DottedQuarter, D::Quarter, D::TripletQuarter},
      {D::TripletEighth, D::DottedEighth, D::Eighth},
      {D::Whole, D::DottedWhole, D::TripletWhole},
  };
  // The dot and the triplet exclude each other and keep the base value: a dot on a triplet eighth
  // gives a dotted eighth, not a plain one. Toggling the modifier already present returns the
  // plain value.
  for (const Case& c : cases) {
    EXPECT_EQ(music_tools::toggle_dot(c.from), c.dot) << int(c.from.code());
    EXPECT_EQ(music_tools::toggle_triplet(c.from), c.triplet) << int(c.from.code());
  }
}

TEST(MusicToolsPanel, RhythmButtonsChangeTheValueAndTheSelectedChord) {
  PanelRig rig;
  VaroviApp& e = rig.editor();
  rig.click(music_tools::kDotLabel);
  EXPECT_EQ(e.score.duration, D::DottedQuarter);
  EXPECT_EQ(rig.find(music_tools::kDotLabel)->selected, true);
  rig.click(music_tools::kDotLabel);
  EXPECT_EQ(e.score.duration, D::Quarter);
  // Starts from a dotted value to show that the triplet button replaces the dot in one click.
  e.score.duration = D::DottedQuarter;
  rig.click(music_tools::kTripletLabel);
  EXPECT_EQ(e.score.duration, D::TripletQuarter);
  EXPECT_EQ(rig.find(music_tools::kTripletLabel)->selected, true);
  EXPECT_TRUE(e.undo.empty()) << "the Draw tool changes no note";

  // Under the Select tool the selected note's chord takes the value.
  e.score.tool = ScoreTool::Select;
  e.score.selected_note = kChordNote;
  // The value is still a triplet quarter from the clicks above, so this click takes the triplet
  // off.
  rig.click(music_tools::kTripletLabel);
  EXPECT_EQ(e.score.duration, D::Quarter);
  // Set by hand to differ from the notes, which are quarters. The dotted eighth below therefore
  // shows that the button works on the editor's value and then writes the result to the chord.
  e.score.duration = D::Eighth;
  rig.click(music_tools::kDotLabel);
  // Both notes of the chord change although just the first is selected; G4 at beat 3 is outside
  // the chord and stays a quarter.
  EXPECT_EQ(note(rig, {1, 0}).duration, D::DottedEighth);
  EXPECT_EQ(note(rig, {1, 1}).duration, D::DottedEighth);
  EXPECT_EQ(note(rig, kLastNote).duration, D::Quarter);
}

TEST(MusicToolsPanel, NoteCaptionAndDynamics) {
  PanelRig rig;
  VaroviApp& e = rig.editor();
  e.score.selected_note = kChordNote;
  rig.draw();
  // The caption counts from 1: bar index 1 reads as 2 and voice index 0 as 1.
  EXPECT_TRUE(rig.shows("Nota \u00b7 comp\u00e1s 2 \u00b7 voz 1"));

  rig.click("mf");
  EXPECT_EQ(note(rig, kChordNote).dynamic, "mf");
  EXPECT_EQ(rig.find("mf")->selected, true);
  EXPECT_EQ(e.score.selected_note, kChordNote) << "the note stays selected";
  rig.click("p");
  EXPECT_EQ(note(rig, kChordNote).dynamic, "p");
  // Clicking the dynamic already set clears it, whereas clicking a different one replaces it. The
  // three clicks make three undo steps.
  rig.click("p");
  EXPECT_EQ(note(rig, kChordNote).dynamic, "");
  EXPECT_EQ(e.undo.size(), 3u);
  EXPECT_EQ(note(rig, {1, 1}).dynamic, "") << "only the selected note";
}

TEST(MusicToolsPanel, Articulations) {
  PanelRig rig;
  rig.editor().score.selected_note = kChordNote;
  rig.click("Acento", ui::Role::Button);
  EXPECT_EQ(note(rig, kChordNote).articulation, "accent");
  // Articulations follow the same rule as dynamics: another one replaces accent, and a second
  // click on it leaves the note with none.
  rig.click("Marcato");
  EXPECT_EQ(note(rig, kChordNote).articulation, "marcato");
  rig.click("Marcato");
  EXPECT_EQ(note(rig, kChordNote).articulation, "");
}

TEST(MusicToolsPanel, TieAndSlurFollowTheNextNote) {
  PanelRig rig;
  VaroviApp& e = rig.editor();
  // The last note of the chart: nothing to tie or slur to.
  e.score.selected_note = kLastNote;
  rig.draw();
  EXPECT_FALSE(rig.find(music_tools::kTieLabel, ui::Role::Toggle)->enabled);
  EXPECT_FALSE(rig.find(music_tools::kSlurLabel, ui::Role::Toggle)->enabled);
  // The tooltip appears after a delay, so one frame registers the pointer over the box and another
  // is drawn a second later.
  rig.h.h.move_to(rig.find(music_tools::kTieLabel, ui::Role::Toggle)->rect.center());
  rig.draw();
  rig.h.h.advance(1);
  rig.draw();
  EXPECT_TRUE(rig.tooltip_shown()) << "the disabled box tells why";
  // A click on the disabled box must leave the note as it is.
  rig.click(music_tools::kTieLabel, ui::Role::Toggle);
  EXPECT_FALSE(note(rig, kLastNote).tie);

  // C4 has G4 after it in its voice: a slur, but no tie.
  e.score.selected_note = kChordNote;
  rig.draw();
  // A tie needs the same pitch in the next note, and C4 is followed by G4. A slur has no such
  // condition. E4 sounds together with C4, so it does not count as the next note.
  EXPECT_FALSE(rig.find(music_tools::kTieLabel, ui::Role::Toggle)->enabled);
  rig.click(music_tools::kSlurLabel, ui::Role::Toggle);
  EXPECT_TRUE(note(rig, kChordNote).slur);

  // A C4 at beat 2 makes the tie possible; a tie already set stays open.
  model::Chart c = rig.chart();
  c.bars[1].notation.rests.clear();
  // Pitch 60 is C4 and tick 480 is beat 2, which puts the same pitch directly after the selected
  // quarter.
  c.bars[1].notation.notes.push_back(app_test::note_at(60, 480));
  e.apply_edit(c, {});
  // Selected again after the edit, so the click does not depend on the selection outliving
  // apply_edit.
  e.score.selected_note = kChordNote;
  rig.click(music_tools::kTieLabel, ui::Role::Toggle);
  EXPECT_TRUE(note(rig, kChordNote).tie);
  c = rig.chart();
  c.bars[1].notation.notes.pop_back();
  e.apply_edit(c, {});
  e.score.selected_note = kChordNote;
  rig.draw();
  EXPECT_TRUE(rig.find(music_tools::kTieLabel, ui::Role::Toggle)->enabled);
}

TEST(MusicToolsPanel, EveryLyricKeystrokeIsOneEdit) {
  PanelRig rig;
  VaroviApp& e = rig.editor();
  e.score.selected_note = kChordNote;
  rig.click("", ui::Role::TextField);
  rig.h.h.type("l");
  // A frame is drawn after each letter, so the two arrive as separate edits. Typed within one
  // frame they would not test the undo step per keystroke.
  rig.draw();
  rig.h.h.type("a");
  rig.draw();
  EXPECT_EQ(note(rig, kChordNote).lyric, "la");
  EXPECT_EQ(e.undo.size(), 2u);
  EXPECT_EQ(e.score.selected_note, kChordNote);
  // Steps back by one edit, which removes the last letter and not the whole word.
  e.step_history(false);
  EXPECT_EQ(note(rig, kChordNote).lyric, "l");
}

TEST(MusicToolsPanel, LyricHoldsAtMost128Characters) {
  PanelRig rig;
  rig.editor().score.selected_note = kChordNote;
  rig.click("", ui::Role::TextField);
  // The text comes in one piece, 12 characters over the limit, and is cut to 128 instead of being
  // refused. The letters are ASCII, so size() in bytes equals the number of characters.
  rig.h.h.type(std::string(140, 'a'));
  rig.draw();
  EXPECT_EQ(note(rig, kChordNote).lyric.size(), 128u);
}

TEST(MusicToolsPanel, AStaleNoteSelectionIsIgnored) {
  PanelRig rig;
  // The reference names a note the chart does not hold. The panel must check it before use and
  // fall back to the hint shown when no note is selected.
  rig.editor().score.selected_note = NotationRef{3, 7};
  rig.draw();
  EXPECT_TRUE(rig.shows(music_tools::kNoNoteHint));
}

}  // namespace
}  // namespace music_tools_test
