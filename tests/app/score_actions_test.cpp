// The score view's actions applied on an editor with a temporary profile,
// the note value of the selection, the view switch and the signature edits.
#include <gtest/gtest.h>

#include <functional>

#include "score_fixture.h"

namespace app_test {
namespace {

using namespace score_view::action;
using score_view::ScoreAction;
using score_view::ScorePopover;
using score_view::ScoreTool;
namespace sig = app_score::signature;
using Kind = ScorePopover::Kind;

// gtest builds a new fixture for each test, so h_ starts fresh. Tests that loop over cases leave
// h_ alone and make a Harness per case, so that no case inherits edits or requests from another.
class ScoreActions : public ::testing::Test {
 protected:
  VaroviApp& make_editor(Session s = scored_session()) {
    VaroviApp& e = h_.make(std::move(s));
    // Drops the requests sent while the editor was built, so that later counts cover only what the
    // test itself causes.
    h_.requests();
    return e;
  }
  // Reads through h_, so it works only after make_editor and not for a local Harness. Each call
  // looks the bar up again, because an edit may replace the chart a kept reference points into.
  const notation::MeasureNotation& bar(std::size_t i) { return h_.editor().session.chart.bars[i].notation; }

  Harness h_;
};

// --- Every variant ---------------------------------------------------------------------

TEST_F(ScoreActions, EachVariantOnTheScoredChart) {
  struct Case {
    const char* name;
    ScoreAction action;
    std::size_t undo;  // depth after; every undo step writes once
    std::function<void(VaroviApp&)> check;
  };
  const Case cases[] = {
      {"OpenOriginal without a source", OpenOriginal{}, 0,
       [](VaroviApp& e) { EXPECT_EQ(e.status_message, "No saved original."); }},
      {"MarkReviewed", MarkReviewed{2}, 1,
       [](VaroviApp& e) { EXPECT_TRUE(e.session.chart.bars[2].notation.review.empty()); }},
      {"SelectNote", SelectNote{1, 2}, 0,
       [](VaroviApp& e) {
         // A NotationRef names a bar and an index in it. Selecting a note also takes the chord
         // cursor away and closes the popover that the loop opened.
         EXPECT_EQ(e.score.selected_note, (NotationRef{1, 2}));
         EXPECT_FALSE(e.selection.cursor);
         EXPECT_FALSE(e.score_popover.open());
       }},
      {"SelectRest", SelectRest{1, 0}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.score.selected_rest, (NotationRef{1, 0}));
         EXPECT_FALSE(e.score.selected_note);
         EXPECT_FALSE(e.selection.cursor);
       }},
      {"InsertRest", InsertRest{0, {0, 0, 0, notation::NoteDuration::Half}}, 1,
       [](VaroviApp& e) {
         EXPECT_EQ(e.session.chart.bars[0].notation.rests.size(), 1u);
         // Bar 0 had no rests, so the new one is at index 0 and becomes the selection. Unlike the
         // selecting actions, an insert leaves the popover open.
         EXPECT_EQ(e.score.selected_rest, (NotationRef{0, 0}));
         EXPECT_FALSE(e.selection.cursor);
         EXPECT_TRUE(e.score_popover.open()) << "transient UI stays";
       }},
      {"RemoveRest", RemoveRest{1, 0}, 1,
       [](VaroviApp& e) {
         EXPECT_TRUE(e.session.chart.bars[1].notation.rests.empty());
         EXPECT_FALSE(e.score.selected_note);
       }},
      {"InsertNote", InsertNote{note_at(72, 0), 0}, 1,
       [](VaroviApp& e) {
         EXPECT_EQ(e.session.chart.bars[0].notation.notes.at(0).pitch, 72);
         EXPECT_EQ(e.score.selected_note, (NotationRef{0, 0}));
         EXPECT_FALSE(e.selection.cursor);
       }},
      {"RemoveNote", RemoveNote{1, 2}, 1,
       [](VaroviApp& e) {
         EXPECT_EQ(e.session.chart.bars[1].notation.notes.size(), 2u);
         EXPECT_FALSE(e.score.selected_note);
         EXPECT_EQ(e.selection, at(3, 0));
       }},
      {"MoveNoteToStep", MoveNoteToStep{1, 2, 33}, 1,  // G4 to A4
       [](VaroviApp& e) {
         // Spelling counts letter steps, seven to an octave, so A4 is 4 * 7 + 5 = 33, one above G4
         // at 32. The pitch rises by two semitones, from 67 to 69.
         const auto& n = e.session.chart.bars[1].notation.notes.at(2);
         EXPECT_EQ(n.pitch, 69);
         EXPECT_EQ(n.spelling, 33);
       }},
      {"SelectChord", SelectChord{2, 0}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.selection, at(2, 0));
         EXPECT_FALSE(e.score.selected_note);
         EXPECT_FALSE(e.score_popover.open());
       }},
      {"SelectMeasure", SelectMeasure{2}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.selection, at(2, 0, 2));
         EXPECT_TRUE(e.measure_drag);
         EXPECT_FALSE(e.score.selected_note);
       }},
      {"EditChord", EditChord{0, 0}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.selection, at(0, 0));
         EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{0, 0}));
       }},
      {"EditSection", EditSection{3}, 0,
       [](VaroviApp& e) {
         ASSERT_TRUE(e.section_editor);
         EXPECT_EQ(e.section_editor->bar, 3u);
         EXPECT_FALSE(e.score_popover.open());
       }},
      {"EditClef", EditClef{2, 0}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.score_popover.kind, Kind::Clef);
         EXPECT_EQ(e.score_popover.bar, 2u);
         // The point combines two corners of popover_anchor, which the loop sets to {10, 20} and
         // {30, 40}: x 10 comes from the first corner and y 40 from the second.
         EXPECT_EQ(e.score_popover.anchor, (ui::Vec2{10, 40}));
         EXPECT_TRUE(e.score_popover.fresh);
       }},
      {"EditKey", EditKey{1, 0}, 0, [](VaroviApp& e) { EXPECT_EQ(e.score_popover.kind, Kind::KeySignature); }},
      {"EditMeter", EditMeter{3}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.score_popover.kind, Kind::TimeSignature);
         EXPECT_EQ(e.score_popover.staff, 5u) << "the time popover keeps the staff";
       }},
      {"SetRepeatStart", SetRepeatStart{1, true}, 1,
       [](VaroviApp& e) { EXPECT_TRUE(e.session.chart.bars[1].notation.repeatStart); }},
      {"SetRepeatEnd", SetRepeatEnd{2, true}, 1,
       [](VaroviApp& e) { EXPECT_TRUE(e.session.chart.bars[2].notation.repeatEnd); }},
      {"SetEnding", SetEnding{3, 2}, 1,
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[3].notation.ending, 2); }},
      {"AddStaff", AddStaff{}, 1,
       [](VaroviApp& e) {
         ASSERT_EQ(e.session.chart.notation.staves.size(), 2u);
         EXPECT_EQ(e.session.chart.notation.staves[1].clef, notation::Clef::Treble);
       }},
      {"RemoveStaff of the only staff", RemoveStaff{0}, 0,
       [](VaroviApp& e) {
         EXPECT_EQ(e.status_message, "Keep at least one staff. Use the view switch to hide it.");
       }},
  };
  // A new action does not compile until it has a row here. Together with the index check in the
  // loop, this proves that every alternative is tried exactly once and in order.
  static_assert(std::size(cases) == std::variant_size_v<ScoreAction>);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.action.index(), i) << "the table follows the variants' order";
    // A new Harness per row matters for the count of writes: an unanswered Write would hold back
    // the one of the next row.
    Harness h;
    VaroviApp& e = h.make(scored_session());
    h.requests();
    // The starting state is chosen to show side effects: with a cursor in bar 3, an open popover
    // and an anchor, the checks can tell whether an action clears, moves or keeps each of them.
    e.selection = at(3, 0);
    e.score_popover.kind = Kind::Clef;  // an open popover, staff 5
    e.score_popover.staff = 5;
    e.score.popover_anchor = ui::Rect{{10, 20}, {30, 40}};
    e.apply_score_action(c.action);
    c.check(e);
    EXPECT_EQ(e.undo.size(), c.undo);
    EXPECT_EQ(writes_in(h.requests()), c.undo);
    if (c.undo == 0 && !std::holds_alternative<OpenOriginal>(c.action) &&
        !std::holds_alternative<RemoveStaff>(c.action)) {
      EXPECT_FALSE(e.status_message);
    }
    EXPECT_FALSE(e.score.selected_note && e.score.selected_rest) << "never both";
  }
}

TEST_F(ScoreActions, TheGateDropsEverythingButOpenOriginal) {
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> close;
  };
  // Each row closes the gate in a different way after the editor is built; everything tried
  // afterwards must leave chart, selection, undo history and requests as they were.
  const Case cases[] = {
      {"zen", [](VaroviApp& e) { e.session.zen = true; }},
      {"pending open", [](VaroviApp& e) { e.pending_open = Path("/profile/Vazarediri/b.json"); }},
      {"deferred open", [](VaroviApp& e) { e.deferred_open = Path("/profile/Vazarediri/b.json"); }},
      {"import queued", [](VaroviApp& e) { e.session.chart.notation.source = pdf_source(notation::ImportState::Queued); }},
      {"import processing",
       [](VaroviApp& e) { e.session.chart.notation.source = pdf_source(notation::ImportState::Processing); }},
      {"locked", [](VaroviApp& e) { e.locked = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(scored_session());
    h.requests();
    c.close(e);
    e.selection = at(3, 0);
    // Taken after the row has closed the gate, because the import rows change the chart
    // themselves.
    const model::Chart before = e.session.chart;
    const ScoreAction actions[] = {SelectNote{1, 0}, SelectMeasure{0}, EditMeter{0}, InsertNote{note_at(72, 0), 0},
                                   RemoveNote{1, 0}, AddStaff{},       EditSection{0}, SetRepeatEnd{0, true}};
    for (const ScoreAction& a : actions) e.apply_score_action(a);
    // The signature edits, the note value and the view switch have entry points of their own
    // beside apply_score_action, so each is tried separately.
    e.apply_signature_edit(sig::SetKeyAt{0, 3});
    // Puts apply_duration in the state in which it acts, the Select tool with a rest selected, so
    // that doing nothing is the gate's work and not due to an empty selection.
    e.score.tool = ScoreTool::Select;
    e.score.selected_rest = NotationRef{1, 0};
    e.score.duration = notation::NoteDuration::Whole;
    e.apply_duration();
    e.score.selected_rest.reset();
    e.toggle_notation_view();
    EXPECT_EQ(e.session.chart, before);
    EXPECT_EQ(e.selection, at(3, 0));
    EXPECT_FALSE(e.score_popover.open());
    EXPECT_FALSE(e.section_editor);
    EXPECT_TRUE(e.undo.empty());
    EXPECT_TRUE(h.requests().empty());
    // Showing the original passes: without a source it answers.
    e.session.chart.notation.source.reset();
    e.apply_score_action(OpenOriginal{});
    EXPECT_EQ(e.status_message, "No saved original.");
  }
}

// --- Selections and the note value -----------------------------------------------------

TEST_F(ScoreActions, MarkReviewedCompletesTheImportOnlyWithoutAPendingTranscription) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "not pending");
    Harness h;
    model::Chart chart = scored_chart();
    chart.notation.source = pdf_source();
    chart.notation.source->transcription_pending = pending;
    VaroviApp& e = h.make(scored_session(*model::Chart::normalize(chart)));
    e.apply_score_action(MarkReviewed{2});
    EXPECT_TRUE(e.session.chart.bars[2].notation.review.empty());
    // Marking bar 2 settles the last open review in this chart, so the import becomes Completed. A
    // pending transcription holds it at Review even though the bar's own review is cleared.
    EXPECT_EQ(e.session.chart.notation.source->import_state,
              pending ? notation::ImportState::Review : notation::ImportState::Completed);
  }
}

TEST_F(ScoreActions, SelectingCopiesValueAndVoiceUnderSelectOnly) {
  VaroviApp& e = make_editor();
  model::Chart c = e.session.chart;
  // The note and the rest differ from each other and from the quarter and voice 0 set in the loop,
  // so each copy shows.
  c.bars[3].notation.notes = {note_at(62, 0, notation::NoteDuration::DottedHalf, 2)};
  c.bars[3].notation.rests = {{1, 0, 1440, notation::NoteDuration::Eighth}};
  e.apply_edit(c, {});
  for (ScoreTool tool : {ScoreTool::Draw, ScoreTool::Select}) {
    SCOPED_TRACE(static_cast<int>(tool));
    e.score.tool = tool;
    e.score.duration = notation::NoteDuration::Quarter;
    e.score.voice = 0;
    e.apply_score_action(SelectNote{3, 0});
    const bool copies = tool == ScoreTool::Select;
    EXPECT_EQ(e.score.duration, copies ? notation::NoteDuration::DottedHalf : notation::NoteDuration::Quarter);
    EXPECT_EQ(e.score.voice, copies ? 2 : 0);
    e.apply_score_action(SelectRest{3, 0});
    // Under Select the rest overwrites what the note left: dotted half and voice 2 become eighth
    // and voice 1. Under Draw the quarter and voice 0 survive both selections.
    EXPECT_EQ(e.score.duration, copies ? notation::NoteDuration::Eighth : notation::NoteDuration::Quarter);
    EXPECT_EQ(e.score.voice, copies ? 1 : 0);
    EXPECT_FALSE(e.score.selected_note);
  }
  // A stale selection is ignored without error.
  e.apply_score_action(SelectNote{3, 7});
  EXPECT_EQ(e.score.selected_note, (NotationRef{3, 7}));
  // The loop ended on Select, so the tool does not stop this call. Bar 3 holds one note, index 7
  // points at nothing, and the single undo step is the edit that set up the bar.
  e.apply_duration();
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(ScoreActions, ARefusedInsertShowsTheModelsMessageAndKeepsTheSelection) {
  VaroviApp& e = make_editor();
  e.apply_score_action(SelectNote{1, 2});
  const model::Chart before = e.session.chart;
  // The refused insert is first tried on a copy, so the expected text comes from the model and not
  // from a second wording here. Calling error() is valid only because the insert fails.
  model::Chart probe = before;
  const std::string message = probe.insert_note(1, note_at(60, 0)).error();
  e.apply_score_action(InsertNote{note_at(60, 0), 1});  // C4 is there already
  EXPECT_EQ(e.status_message, message);
  EXPECT_EQ(e.score.selected_note, (NotationRef{1, 2}));
  EXPECT_EQ(e.session.chart, before);
  EXPECT_TRUE(e.undo.empty());
  // A rest over a note.
  e.apply_score_action(InsertRest{1, {0, 0, 0, notation::NoteDuration::Quarter}});
  EXPECT_EQ(e.status_message, "The rest overlaps another note or rest.");
  EXPECT_EQ(e.score.selected_note, (NotationRef{1, 2}));
}

TEST_F(ScoreActions, EditMeterWithoutAnAnchorOpensAtTheDefaultPoint) {
  VaroviApp& e = make_editor();
  e.score_popover.staff = 3;
  e.apply_score_action(EditMeter{1});
  EXPECT_EQ(e.score_popover.kind, Kind::TimeSignature);
  // No anchor rectangle was set, so the popover falls back to this fixed point instead of a
  // corner.
  EXPECT_EQ(e.score_popover.anchor, (ui::Vec2{100, 100}));
  EXPECT_EQ(e.score_popover.staff, 3u);
  EXPECT_TRUE(e.score_popover.fresh);
}

TEST_F(ScoreActions, ApplyDurationChangesTheWholeChordOnly) {
  VaroviApp& e = make_editor();
  model::Chart c = e.session.chart;
  c.notation.staves.push_back({notation::Clef::Bass});
  auto& notes = c.bars[1].notation.notes;
  // A chord here is the notes that share start, staff and voice. This one joins C4 and E4; the
  // next two start with them but differ in voice or staff and must keep their value.
  notes.push_back(note_at(62, 0, notation::NoteDuration::Quarter, 0));  // a third chord note
  notes.push_back(note_at(72, 0, notation::NoteDuration::Quarter, 1));  // another voice
  notes.push_back(note_at(48, 0, notation::NoteDuration::Quarter, 0, 1));  // another staff
  c.bars[1].notation.rests.clear();
  e.apply_edit(c, {});
  e.score.tool = ScoreTool::Select;
  e.apply_score_action(SelectNote{1, 0});
  e.score.duration = notation::NoteDuration::Eighth;
  e.apply_duration();
  ASSERT_EQ(e.undo.size(), 2u);
  std::vector<notation::NoteDuration> got;
  for (const auto& n : bar(1).notes) got.push_back(n.duration);
  using D = notation::NoteDuration;
  // Sorted by the model: C4, D4, E4 (voice 0), G4 at beat 3, C5 voice 1, C3 staff 1.
  std::map<std::tuple<std::uint8_t, std::uint64_t, std::uint8_t>, D> by_note;
  // The notes are looked up by pitch, staff and voice, since their order in the bar is the model's
  // and not the order they were added in.
  for (const auto& n : bar(1).notes) by_note[{n.pitch, n.staff, n.voice}] = n.duration;
  EXPECT_EQ((by_note[{60, 0, 0}]), D::Eighth);
  EXPECT_EQ((by_note[{62, 0, 0}]), D::Eighth);
  EXPECT_EQ((by_note[{64, 0, 0}]), D::Eighth);
  // Same staff and voice as the chord, but it starts on beat 3, so it keeps the quarter.
  EXPECT_EQ((by_note[{67, 0, 0}]), D::Quarter);
  EXPECT_EQ((by_note[{72, 0, 1}]), D::Quarter);
  EXPECT_EQ((by_note[{48, 1, 0}]), D::Quarter);
  // A selected rest takes the value, under Select only.
  e.apply_score_action(SelectRest{0, 0});  // none there: nothing happens
  e.apply_duration();
  EXPECT_EQ(e.undo.size(), 2u);
}

TEST_F(ScoreActions, TheViewSwitchIsOneUndoableEdit) {
  for (bool keypad : {false, true}) {
    SCOPED_TRACE(keypad ? "keypad shown" : "keypad hidden");
    Harness h;
    VaroviApp& e = h.make(scored_session());
    h.requests();
    e.keypad_open = keypad;
    e.apply_score_action(SelectNote{1, 2});
    e.score_popover.kind = Kind::Clef;
    e.toggle_notation_view();
    EXPECT_FALSE(e.session.chart.notation.visible);
    EXPECT_FALSE(e.score.selected_note);
    EXPECT_FALSE(e.score_popover.open());
    EXPECT_TRUE(e.release_focus);
    if (keypad) {
      // With the keypad shown the selection moves to the bar whose note was selected, bar 1 here;
      // with it hidden the selection goes back to its default.
      EXPECT_EQ(e.selection, at(1, 0));
    } else {
      EXPECT_EQ(e.selection, SheetSelection{});
    }
    EXPECT_EQ(writes_in(h.requests()), 1u);
    e.step_history(false);
    EXPECT_TRUE(e.session.chart.notation.visible);
    EXPECT_EQ(e.session.chart, scored_chart());
  }
}

// --- Signature edits -------------------------------------------------------------------

TEST_F(ScoreActions, TheNinthStaffIsRefusedWithNothingChanged) {
  model::Chart c = scored_chart(false);
  c.notation.staves.assign(8, notation::Staff{notation::Clef::Bass});
  VaroviApp& e = make_editor(scored_session(*model::Chart::normalize(c)));
  const model::Chart before = e.session.chart;
  e.apply_signature_edit(sig::AddStaff{});
  EXPECT_EQ(e.status_message, "The score supports up to 8 staves.");
  EXPECT_EQ(e.session.chart, before);
  // A successful add makes a hidden score visible, so a score that is still hidden shows that the
  // refused one left nothing half done.
  EXPECT_FALSE(e.session.chart.notation.visible);
  EXPECT_TRUE(e.undo.empty());
  EXPECT_TRUE(h_.requests().empty());
}

TEST_F(ScoreActions, AddStaffShowsAHiddenScoreAndUndoesInOneStep) {
  VaroviApp& e = make_editor(scored_session(scored_chart(false)));
  e.apply_signature_edit(sig::AddStaff{});
  EXPECT_TRUE(e.session.chart.notation.visible);
  ASSERT_EQ(e.session.chart.notation.staves.size(), 2u);
  EXPECT_EQ(e.session.chart.notation.staves[1].clef, notation::Clef::Treble);
  // Showing the score and adding the staff are two changes in one step; a single undo must hide it
  // again as well.
  EXPECT_EQ(e.undo.size(), 1u);
  e.step_history(false);
  EXPECT_EQ(e.session.chart, scored_chart(false));
}

TEST_F(ScoreActions, TheAddStaffCommandAddsOneStaff) {
  VaroviApp& e = make_editor(scored_session(scored_chart(false)));
  h_.h.frame([&](ui::Context& ctx) { e.run_command(ctx, app::MenuCommand{app::MenuCommand::AddStaff}); });
  EXPECT_EQ(e.session.chart.notation.staves.size(), 2u);
  EXPECT_TRUE(e.session.chart.notation.visible);
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(ScoreActions, SignatureEditsAtMeasureZeroAndTheirFailures) {
  VaroviApp& e = make_editor();
  e.selection = at(2, 0);
  // An edit at measure 0 changes the chart's own meter, key or clef; bar 0 gets no meter of its
  // own, as the check on signatures.meter shows.
  e.apply_signature_edit(sig::SetMeterAt{0, 3, 4});
  EXPECT_EQ(e.session.chart.meter, "3/4");
  EXPECT_EQ(e.session.chart.beatsPerBar, 3.0);
  EXPECT_FALSE(bar(0).signatures.meter);
  EXPECT_EQ(e.selection, at(2, 0));
  e.apply_signature_edit(sig::SetKeyAt{0, -2});
  EXPECT_EQ(e.session.chart.notation.key.fifths, -2);
  e.apply_signature_edit(sig::SetClefAt{0, 0, notation::Clef::Bass});
  EXPECT_EQ(e.session.chart.notation.staves[0].clef, notation::Clef::Bass);
  EXPECT_EQ(e.undo.size(), 3u);

  struct Failure {
    app_score::SignatureEdit edit;
    std::string message;
  };
  const Failure failures[] = {
      {sig::SetMeterAt{1, 2, 4}, ""},  // filled in below: the half note on beat 3 of bar 2
      {sig::SetKeyAt{1, 8}, "A key signature supports up to seven sharps or flats."},
      {sig::SetClefAt{9, 0, notation::Clef::Alto}, "Measure not found."},
      {sig::ClearClefAt{1, 4}, "Staff not found."},
      {sig::SetMeterAt{1, 5, 3}, "Invalid measure."},
  };
  // Back to 4/4 with a half note on beat 3 of bar 1.
  e.apply_signature_edit(sig::SetMeterAt{0, 4, 4});
  model::Chart c = e.session.chart;
  c.bars[1].notation.notes[2].duration = notation::NoteDuration::Half;
  e.apply_edit(c, at(2, 0));
  for (const Failure& f : failures) {
    // Index 1 is the second bar, hence "Measure 2" in the text. The half note starts after two
    // quarters and ends after four, while 2/4 has room for two.
    const std::string message = f.message.empty() ? "Measure 2: The note extends beyond the measure." : f.message;
    SCOPED_TRACE(message);
    const model::Chart before = e.session.chart;
    const std::size_t depth = e.undo.size();
    e.apply_signature_edit(f.edit);
    EXPECT_EQ(e.status_message, message);
    EXPECT_EQ(e.session.chart, before);
    EXPECT_EQ(e.undo.size(), depth);
  }
  // A blocked edit leaves even the status alone.
  e.status_message = "Earlier";
  // The gate is asked before the edit is validated: eight sharps would otherwise replace the
  // status with the key signature message.
  e.session.zen = true;
  e.apply_signature_edit(sig::SetKeyAt{1, 8});
  e.apply_signature_edit(sig::AddStaff{});
  EXPECT_EQ(e.status_message, "Earlier");
}

}  // namespace
}  // namespace app_test
