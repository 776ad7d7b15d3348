// The one door for document changes, apply_edit, with undo and redo, the
// selection's clamp and the chord click, on an editor whose current document
// has a file in the library.
#include <gtest/gtest.h>

#include <functional>

#include "editor_harness.h"
#include "playback/sequence/sequence.h"

namespace app_test {
namespace {

using app::HistoryEntry;
using app::NotationRef;

// The editor's current chart with the title changed.
model::Chart retitled_in(const VaroviApp& e, const std::string& title) {
  // Works on a copy, so the session's chart keeps its old title until apply_edit installs the
  // result. Writing to the session directly would make the new chart equal to the current one, and
  // an equal chart records no history.
  model::Chart c = e.session.chart;
  c.title = title;
  return c;
}

// The tests vary only the import state. The extension and data are fixed filler that the
// assertions never look at.
notation::ScoreSource source_in(notation::ImportState state) {
  notation::ScoreSource source;
  source.import_state = state;
  source.extension = "pdf";
  source.data = "JVBERi0=";
  return source;
}

// A 4-bar chart whose bars 1 and 3 hold one note and one rest each.
model::Chart scored_chart() {
  // Bar indices count from zero, so the notes sit in the second and the last bar. Cutting the
  // chart to two bars therefore loses bar 3's note and rest but keeps bar 1's, which the clamp
  // table relies on.
  model::Chart c = chart_of(4);
  for (std::size_t bar : {1u, 3u}) {
    notation::MidiNote n;
    n.start = 0;
    c.bars[bar].notation.notes.push_back(n);
    c.bars[bar].notation.rests.push_back({0, 0, 480, notation::NoteDuration::Quarter});
  }
  // The dereference assumes that normalisation succeeds. Starting from a normalised chart matters
  // because apply_edit compares in normalised form: a session chart outside that form could make
  // an unchanged edit look like a change.
  return *model::Chart::normalize(std::move(c));
}

// GoogleTest builds a new fixture for every test, so each test body has its own editor, request
// log and session store. Tests that loop over a table still create a local Harness per row,
// because the fixture's one would carry state from row to row.
class History : public ::testing::Test {
 protected:
  // An editor on the scored 4-bar chart "Chart", stored in "a.json".
  VaroviApp& make_editor(std::expected<Session, std::string> session = start()) {
    // Reading the requests drains them, so whatever start-up asked for is gone and later checks
    // see only what the test itself caused. The returned reference belongs to h_ and is valid as
    // long as the fixture's editor is.
    VaroviApp& e = h_.make(std::move(session));
    h_.requests();
    return e;
  }
  static Session start() {
    Session s;
    s.chart = scored_chart();
    // The path gives the document a file to be saved to; it is the one that the expected "Write
    // ... a.json save" requests name.
    s.active_file = Path("/profile/Vazarediri/a.json");
    return s;
  }
  model::Chart retitled(const std::string& title) { return retitled_in(h_.editor(), title); }
  // Nothing reached the explorer, the player or the session file.
  void expect_nothing_written() {
    // The order counts: finish_session_writes lets any waiting session save reach the disk before
    // the file is looked for. Without it a save still under way would go unnoticed and the check
    // would pass too early.
    EXPECT_TRUE(h_.requests().empty());
    h_.editor().finish_session_writes();
    EXPECT_FALSE(std::filesystem::exists(h_.store.session_file()));
  }

  Harness h_;
};

// --- apply_edit ------------------------------------------------------------------------

TEST_F(History, EachClosureOfTheGateDropsTheEditSilently) {
  // One way to make editable() false. The function runs on a finished editor, after start-up
  // requests are drained, so that the closed state is the only difference from an editor that
  // accepts edits.
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> close;
  };
  const Case cases[] = {
      {"zen", [](VaroviApp& e) { e.session.zen = true; }},
      {"pending open", [](VaroviApp& e) { e.pending_open = Path("/profile/Vazarediri/b.json"); }},
      {"deferred open", [](VaroviApp& e) { e.deferred_open = Path("/profile/Vazarediri/b.json"); }},
      {"import queued", [](VaroviApp& e) { e.session.chart.notation.source = source_in(notation::ImportState::Queued); }},
      {"import processing",
       [](VaroviApp& e) { e.session.chart.notation.source = source_in(notation::ImportState::Processing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per row, because a closure such as zen or a pending open would otherwise still
    // hold in the next row and hide which condition did the refusing.
    Harness h;
    h.make(start());
    VaroviApp& e = h.editor();
    h.requests();
    c.close(e);
    EXPECT_FALSE(e.editable());
    // Taken after close, not before: the two import rows write a source into the chart itself, so
    // an earlier copy would differ from the session even when the edit is dropped.
    const model::Chart before = e.session.chart;
    model::Chart changed = before;
    // Both the title and the bar count change, so the edit cannot be turned away merely for being
    // equal. The cursor passed along would show up in the selection if any part of the edit got
    // through.
    changed.title = "Changed";
    changed.bars.pop_back();
    e.apply_edit(changed, at(0, 0));
    EXPECT_EQ(e.session.chart, before);
    EXPECT_TRUE(e.undo.empty());
    EXPECT_FALSE(e.selection.cursor);
    EXPECT_FALSE(e.status_message);
    EXPECT_TRUE(h.requests().empty());
    EXPECT_TRUE(h.previews().empty());
  }
  // A locked editor: an unreadable session file.
  Harness h;
  // The session arrives as an error instead of a value, which leaves the editor on the default
  // chart with the load error as its message. The refused edit must not replace that message,
  // since it is what tells the user why the editor is locked.
  VaroviApp& e = h.make(std::unexpected(std::string("Invalid saved chart JSON: oops")));
  e.apply_edit(chart_of(2, "Changed"), at(0, 0));
  EXPECT_EQ(e.session.chart, model::Chart::make_default());
  EXPECT_TRUE(e.undo.empty());
  EXPECT_EQ(e.status_message, "Invalid saved chart JSON: oops");
  // Session writes are flushed first, so the missing file means that nothing was saved over the
  // unreadable session, not that a save was late.
  e.finish_session_writes();
  EXPECT_FALSE(std::filesystem::exists(h.store.session_file()));
}

TEST_F(History, ANormalisationFailureSetsOnlyTheMessage) {
  VaroviApp& e = make_editor();
  // This differs from the selection handed to apply_edit below, at(3, 0), so the later comparison
  // can tell "kept" from "replaced".
  e.selection = at(1, 0);
  model::Chart bad = e.session.chart;
  // One chord more than the limit makes normalisation fail. Only bar 1 is affected; the rest of
  // the chart stays valid.
  bad.bars[1].varovi.assign(model::kMaxChordsPerBar + 1, model::Chord::make("G", "7", 0.25));
  // The expected text comes from normalize itself, so the test checks that the message is passed
  // on unchanged and does not fix its wording. The assertion after it makes sure the error speaks
  // of a measure, matching "Measure" as well as "measure".
  const std::string expected = model::Chart::normalize(bad).error();
  ASSERT_NE(expected.find("easure"), std::string::npos) << expected;

  const model::Chart before = e.session.chart;
  e.apply_edit(bad, at(3, 0));
  EXPECT_EQ(e.status_message, expected);
  EXPECT_EQ(e.session.chart, before);
  EXPECT_EQ(e.selection, at(1, 0));
  EXPECT_TRUE(e.undo.empty());
  expect_nothing_written();
}

TEST_F(History, AnEqualChartLeavesHistorySelectionAndFilesAlone) {
  VaroviApp& e = make_editor();
  e.selection = at(2, 0);
  // Equal once normalised: chord lengths are computed again.
  model::Chart same = e.session.chart;
  // Only the chord's length differs from the session's chart. Comparing before normalising would
  // see a change here and record an entry that undo could not visibly act on.
  same.bars[0].varovi[0].beats = 1;
  e.apply_edit(same, at(0, 0));
  EXPECT_EQ(e.selection, at(2, 0)) << "the given selection is not applied either";
  EXPECT_TRUE(e.undo.empty());
  EXPECT_FALSE(e.session.document_dirty);
  expect_nothing_written();
}

TEST_F(History, AnAppliedEditRecordsInstallsAndSaves) {
  VaroviApp& e = make_editor();
  e.selection = at(1, 0);
  // The edit passes a new sheet selection but has no say over the score's own selection. The same
  // reference must therefore appear twice: still live in the editor, and stored in the history
  // entry.
  e.score.selected_note = NotationRef{1, 0};
  const model::Chart before = e.session.chart;
  e.apply_edit(retitled("Blue"), at(2, 0, 0));
  EXPECT_EQ(e.session.chart.title, "Blue");
  EXPECT_EQ(e.selection, at(2, 0, 0));
  EXPECT_EQ(e.score.selected_note, (NotationRef{1, 0})) << "score selections stay as they are";
  ASSERT_EQ(e.undo.size(), 1u);
  // An entry holds the state from before the edit: the old chart, the old cursor at(1, 0) and the
  // old score selection. The new state lives only in the session until an undo moves it to redo.
  EXPECT_EQ(e.undo[0].chart, before);
  EXPECT_EQ(e.undo[0].selection, at(1, 0));
  EXPECT_EQ(e.undo[0].selected_note, (NotationRef{1, 0}));
  EXPECT_TRUE(e.session.document_dirty) << "a Write is outstanding";
  EXPECT_EQ(h_.requests(), std::vector<std::string>{"Write /profile/Vazarediri/a.json save"});
  // Reads the session back from the store, which shows that the edit was saved there along with
  // its dirty flag. A restart before the document's Write is answered would thus still know of
  // unsaved changes.
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->chart.title, "Blue");
  EXPECT_TRUE(stored->document_dirty);
}

TEST_F(History, TheChordPreviewFollowsItsRuleOnly) {
  // Each row applies one edit with one selection and says whether a chord should sound. An empty
  // selection stands for an edit made without a cursor.
  struct Case {
    const char* name;
    std::function<void(model::Chart&)> edit;
    std::optional<SheetSelection> selection;
    bool sounds;
  };
  // Always changes bar 1, so a row decides by its selection alone whether the changed chord is the
  // one under the cursor.
  const auto change_chord = [](model::Chart& c) { c.bars[1].varovi[0] = model::Chord::make("G", "7", 4); };
  const Case cases[] = {
      {"the chord under the cursor changes", change_chord, at(1, 0), true},
      {"its quality changes", [](model::Chart& c) { c.bars[1].varovi[0].quality = "minor"; }, at(1, 0),
       true},
      {"a chord change plus an added bar",
       [&](model::Chart& c) {
         // The chord under the cursor changes just as in the first row, yet the added bar keeps it
         // silent: a different bar count rules the preview out.
         change_chord(c);
         c.bars.push_back(c.bars[0]);
       },
       at(1, 0), false},
      {"the change lies elsewhere", change_chord, at(2, 0), false},
      {"no cursor", change_chord, std::nullopt, false},
      {"a chord new at the cursor",
       [](model::Chart& c) {
         // The old chord is shortened to 2 beats so that it and the new one fill the bar's 4. The
         // cursor points at index 1, where the old chart had no chord, and that counts as a
         // change. In the last row the given index 3 does not exist in the new bar, so nothing
         // sounds, even though the clamp would bring the cursor back to a real chord.
         c.bars[1].varovi[0].beats = 2;
         c.bars[1].varovi.push_back(model::Chord::make("A", "minor", 2));
       },
       at(1, 1), true},
      {"the cursor past the new chart's chords", change_chord, at(1, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(start());
    model::Chart next = e.session.chart;
    c.edit(next);
    e.apply_edit(next, c.selection.value_or(SheetSelection{}));
    // Proves that the edit was applied. Otherwise a dropped edit would pass every silent row for
    // the wrong reason.
    ASSERT_EQ(e.undo.size(), 1u);
    const auto previews = h.previews();
    if (c.sounds) {
      // Reached only by sounding rows, all of which have a cursor that exists in the new chart, so
      // neither the dereference nor the indexing can miss.
      const auto [bar, chord] = *c.selection->cursor;
      const model::Chord& now = std::as_const(e.session.chart).bars[bar].varovi[chord];
      // The whole list is compared, so one edit must produce exactly one preview, made of the
      // pitches of the chord as stored after normalisation.
      EXPECT_EQ(previews, std::vector<std::vector<std::uint8_t>>{playback::sequence::chord_pitches(now)});
    } else {
      EXPECT_TRUE(previews.empty());
    }
  }
}

TEST_F(History, EightyOneEditsKeepEightyAndTheFirstCannotBeUndone) {
  VaroviApp& e = make_editor();
  // Each edit records the title it replaces, so the entries run "Chart", "1", "2" up to "80". That
  // is 81 entries; the limit of 80 pushes out the oldest, "Chart", leaving "1" at the front and
  // "80" at the back.
  for (int k = 1; k <= 81; ++k) e.apply_edit(retitled(std::to_string(k)), {});
  ASSERT_EQ(e.undo.size(), app::kMaxHistory);
  EXPECT_EQ(e.undo.front().chart.title, "1");
  EXPECT_EQ(e.undo.back().chart.title, "80");
  // One step more than there are entries. The first 80 undos walk from "81" back to "1"; the last
  // finds the list empty and changes nothing, so the original title stays out of reach.
  for (int k = 0; k < 81; ++k) e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "1");
  EXPECT_EQ(e.redo.size(), app::kMaxHistory);
  EXPECT_TRUE(e.undo.empty());
}

TEST_F(History, AnEditEmptiesRedo) {
  VaroviApp& e = make_editor();
  e.apply_edit(retitled("One"), {});
  e.apply_edit(retitled("Two"), {});
  e.apply_edit(retitled("Three"), {});
  // After three edits undo holds "Chart", "One", "Two". Two steps back make "One" current, leave
  // only "Chart" in undo and put two states in redo.
  e.step_history(false);
  e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "One");
  EXPECT_EQ(e.redo.size(), 2u);
  // The new edit records "One" behind "Chart" and discards both redo states, since they would lead
  // on from a chart that is no longer current.
  e.apply_edit(retitled("Four"), {});
  EXPECT_TRUE(e.redo.empty());
  ASSERT_EQ(e.undo.size(), 2u) << "the entries before the undone ones, plus one";
  EXPECT_EQ(e.undo[0].chart.title, "Chart");
  EXPECT_EQ(e.undo[1].chart.title, "One");
}

// --- step_history -------------------------------------------------------------------------

TEST_F(History, UndoRestoresTheStateFromBeforeTheUndoneEdit) {
  VaroviApp& e = make_editor();
  e.selection = at(1, 0);
  // Set before the edit, so the history entry records a selected rest and no selected note. The
  // undo has to bring back exactly this pair.
  e.score.selected_rest = NotationRef{1, 0};
  e.apply_edit(retitled("Blue"), at(3, 0, 2));
  // Settles the Write that belongs to the edit, so that the one expected after the undo is clearly
  // the undo's own.
  h_.answer_writes();
  // From here on everything the undo should restore or close is moved away from its recorded
  // value. Without these changes the checks would pass even if step_history replaced only the
  // chart.
  e.score.selected_rest.reset();
  e.score.selected_note = NotationRef{3, 0};
  e.score.note_drag = score_view::NoteDrag{3, 0, 30, 31};
  e.section_editor = app::SectionEditor{1, "A"};
  e.chord_menu = chord_controls::ChordMenu::Bass;
  h_.requests();

  // False steps back, true steps forward. Before installing the entry the step stores the present
  // state on the other list, which is how the redo below can return to it.
  e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "Chart");
  EXPECT_EQ(e.selection, at(1, 0));
  EXPECT_EQ(e.score.selected_rest, (NotationRef{1, 0}));
  EXPECT_FALSE(e.score.selected_note);
  EXPECT_FALSE(e.score.note_drag);
  EXPECT_FALSE(e.section_editor) << "popovers close";
  EXPECT_EQ(e.chord_menu, chord_controls::ChordMenu::None);
  EXPECT_EQ(h_.requests(), std::vector<std::string>{"Write /profile/Vazarediri/a.json save"});

  e.step_history(true);
  EXPECT_EQ(e.session.chart.title, "Blue");
  EXPECT_EQ(e.selection, at(3, 0, 2));
  // Redo gives back the state at the moment of the undo, not the one right after the edit: the
  // note was selected in between, and it is the note that returns.
  EXPECT_EQ(e.score.selected_note, (NotationRef{3, 0}));
  EXPECT_FALSE(e.score.selected_rest);
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_TRUE(e.redo.empty());
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->chart.title, "Blue");
}

TEST_F(History, UndoAndRedoAreRefusedWhileLockedInZenOrWhileAnOpenWaits) {
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> close;
    // Tells whether step_history still acts once the condition holds. Only the import row says
    // yes, unlike apply_edit, which refuses edits while an import is queued.
    bool acts;
  };
  const Case cases[] = {
      {"locked", [](VaroviApp& e) { e.locked = true; }, false},
      {"zen", [](VaroviApp& e) { e.session.zen = true; }, false},
      {"pending open", [](VaroviApp& e) { e.pending_open = Path("/b.json"); }, false},
      {"deferred open", [](VaroviApp& e) { e.deferred_open = Path("/b.json"); }, false},
      // The command layer gates undo on the import; the operation does not.
      {"import queued", [](VaroviApp& e) { e.session.chart.notation.source = source_in(notation::ImportState::Queued); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(start());
    e.apply_edit(retitled_in(e, "One"), {});
    e.apply_edit(retitled_in(e, "Two"), {});
    // Leaves "One" current with one entry on each side, so both directions have something to do
    // and a refusal cannot be mistaken for an empty list.
    e.step_history(false);
    c.close(e);
    // A refused row stays at "One" throughout and keeps its single redo state. In the acting row
    // this undo goes to "Chart", then the two redos pass "One" and end at "Two" with redo empty.
    e.step_history(false);
    EXPECT_EQ(e.session.chart.title, c.acts ? "Chart" : "One");
    e.step_history(true);
    e.step_history(true);
    EXPECT_EQ(e.session.chart.title, c.acts ? "Two" : "One");
    EXPECT_EQ(e.redo.size(), c.acts ? 0u : 1u);
  }
}

TEST_F(History, AnEmptyUndoListDoesNothingAndWritesNothing) {
  VaroviApp& e = make_editor();
  e.selection = at(2, 0);
  // An open editor and a cursor are set up because a real step replaces the selection and closes
  // popovers. With nothing to step to, step_history must return before doing either.
  e.section_editor = app::SectionEditor{2, "B"};
  e.step_history(false);
  e.step_history(true);
  EXPECT_EQ(e.selection, at(2, 0));
  EXPECT_TRUE(e.section_editor) << "nothing closes either";
  expect_nothing_written();
}

TEST_F(History, AnUndoneChartIsNotNormalisedAgain) {
  VaroviApp& e = make_editor();
  // A state recorded as it was: its chord length is not the one
  // normalisation would compute.
  model::Chart recorded = e.session.chart;
  recorded.bars[0].varovi[0].beats = 3;
  // Pushed straight onto the list, since apply_edit would normalise the chart and compute the
  // length of 3 away.
  e.undo.push_back(HistoryEntry{at(0, 0), std::nullopt, std::nullopt, recorded});
  e.step_history(false);
  // std::as_const selects the read-only access to the bars, so looking at the length cannot go
  // through the mutable path.
  EXPECT_EQ(std::as_const(e.session.chart).bars[0].varovi[0].beats, 3);
  EXPECT_EQ(e.session.chart, recorded);
}

// --- clamp_selection --------------------------------------------------------------------

TEST_F(History, TheClampAfterBarsGo) {
  // The before fields are set on the editor, given is passed to apply_edit, and the after fields
  // are what the clamp must leave. The pairs for the chord editor are bar and chord, in that
  // order.
  struct Case {
    const char* name;
    std::size_t bars_left;
    SheetSelection given, cursor_after;
    std::optional<std::pair<std::size_t, std::size_t>> editor_before, editor_after;
    std::optional<std::size_t> section_before, section_after;
    // Notes and rests are not handled alike. A note that no longer exists clears the selected rest
    // too, even one that still fits, while a lost rest clears only itself and leaves the note.
    std::optional<NotationRef> note_before, note_after;
    std::optional<NotationRef> rest_before, rest_after;
  };
  using P = std::pair<std::size_t, std::size_t>;
  // In the first row two bars remain, so bar 3 becomes bar 1 for the cursor, the anchor and the
  // chord editor. A section editor is treated differently: on a removed bar it closes and does not
  // move to a neighbour. In the row with at(2, 5) the bar count is unchanged and only the chord
  // index comes down, to 0.
  const Case cases[] = {
      {"cursor, anchor and chord editor move to the new last bar", 2, at(3, 0, 3), at(1, 0, 1), P{3, 0}, P{1, 0},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"an anchor inside stays, the cursor moves", 3, at(3, 0, 1), at(2, 0, 1), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"an anchor without a cursor goes", 3, SheetSelection{std::nullopt, 2}, SheetSelection{}, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a chord index past the bar's chords", 4, at(2, 5), at(2, 0), P{1, 9}, P{1, 0}, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a section editor on a removed bar closes", 3, at(0, 0), at(0, 0), std::nullopt, std::nullopt, 3,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a section editor on a kept bar stays", 3, at(0, 0), at(0, 0), std::nullopt, std::nullopt, 2, 2,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a note in a removed bar goes with the rest", 2, at(0, 0), at(0, 0), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, NotationRef{3, 0}, std::nullopt, NotationRef{1, 0}, std::nullopt},
      {"a note past its bar's notes goes with the rest", 4, at(0, 0), at(0, 0), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, NotationRef{1, 1}, std::nullopt, NotationRef{1, 0}, std::nullopt},
      {"a rest in a removed bar goes alone", 2, at(0, 0), at(0, 0), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, NotationRef{1, 0}, NotationRef{1, 0}, NotationRef{3, 0}, std::nullopt},
      {"selections that fit stay", 4, at(3, 0, 0), at(3, 0, 0), P{3, 0}, P{3, 0}, 3, 3, NotationRef{3, 0},
       NotationRef{3, 0}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(start());
    // The editor state is written directly before the edit, so it refers to the 4-bar chart. It is
    // then up to apply_edit to make it fit the shorter one.
    e.chord_editor = c.editor_before;
    if (c.section_before) e.section_editor = app::SectionEditor{*c.section_before, "A"};
    e.score.selected_note = c.note_before;
    e.score.selected_rest = c.rest_before;
    if (c.note_before) e.score.note_drag = score_view::NoteDrag{c.note_before->bar, 0, 1, 2};
    model::Chart next = e.session.chart;
    next.bars.resize(c.bars_left);
    next.title = "Edited";  // an edit even when no bar goes
    e.apply_edit(next, c.given);
    // Stops the row if the edit was not applied as asked, since the comparisons below mean nothing
    // without the shortened chart.
    ASSERT_EQ(e.session.chart.bars.size(), c.bars_left);
    EXPECT_EQ(e.selection, c.cursor_after);
    EXPECT_EQ(e.chord_editor, c.editor_after);
    // Turns the section editor into an optional bar number, so that "closed" and "open on bar n"
    // can be compared with the table in one go.
    EXPECT_EQ(e.section_editor ? std::optional(e.section_editor->bar) : std::nullopt, c.section_after);
    EXPECT_EQ(e.score.selected_note, c.note_after);
    EXPECT_EQ(e.score.selected_rest, c.rest_after);
    EXPECT_EQ(e.score.note_drag.has_value(), c.note_after.has_value()) << "the drag goes with its note";
  }
}

// --- select_chord ----------------------------------------------------------------------

ui::Input click_input(ui::Modifiers mods) {
  // A press and a release at the same point within one frame make a click. Both events carry the
  // modifiers, so Shift is known whichever of the two is consulted.
  ui::Input input;
  input.begin_frame(1.0, {ui::Event::pointer_button({10, 10}, ui::PointerButton::Primary, true, mods),
                          ui::Event::pointer_button({10, 10}, ui::PointerButton::Primary, false, mods)});
  return input;
}

TEST_F(History, ShiftClicksSelectAMeasureRangeFromOneAnchor) {
  VaroviApp& e = make_editor();
  const ui::Input shift = click_input(ui::Modifiers::shift_only());
  const ui::Input plain = click_input({});

  // The clicked chord is 1, but the range is stored with chord 0: a Shift click selects whole
  // measures, with the clicked bar as cursor and the anchor in the last place of at().
  e.select_chord(shift, 2, 1);
  EXPECT_EQ(e.selection, at(2, 0, 2)) << "no selection: the clicked bar alone";
  e.select_chord(shift, 0, 0);
  EXPECT_EQ(e.selection, at(0, 0, 2)) << "extended from the same anchor";
  // A plain click drops the old anchor at bar 2. The next Shift click must therefore start from
  // bar 3, giving cursor 1 and anchor 3.
  e.select_chord(plain, 3, 0);
  e.select_chord(shift, 1, 0);
  EXPECT_EQ(e.selection, at(1, 0, 3)) << "from the selected bar";

  // Opens or sets what a plain chord click has to clear, plus the typed text, which it has to
  // keep.
  e.chord_editor = std::pair<std::size_t, std::size_t>{1, 0};
  e.creation = app::Creation{};
  e.score.selected_note = NotationRef{1, 0};
  e.score.note_drag = score_view::NoteDrag{};
  e.score_popover.kind = score_view::ScorePopover::Kind::Clef;
  e.text_entry_focus = true;
  e.chord_entry = "Dm7 G7";
  e.select_chord(plain, 2, 1);
  EXPECT_EQ(e.selection, at(2, 1));
  EXPECT_FALSE(e.chord_editor);
  EXPECT_FALSE(e.creation);
  EXPECT_FALSE(e.score.selected_note);
  EXPECT_FALSE(e.score.note_drag);
  EXPECT_FALSE(e.score_popover.open());
  EXPECT_FALSE(e.text_entry_focus);
  EXPECT_EQ(e.chord_entry, "Dm7 G7") << "the typed text stays";
  EXPECT_TRUE(e.undo.empty()) << "a selection is no history entry";
  // Selecting marks nothing for saving: no request goes out and no session file appears, in
  // contrast to an applied edit.
  expect_nothing_written();
}

TEST_F(History, ClosePopoversLeavesTheStartImportAndTypedEntryAlone) {
  VaroviApp& e = make_editor();
  // Everything is opened at once, even combinations a user could hardly reach, so a single call
  // shows which states close_popovers resets and which it leaves.
  e.chord_menu = chord_controls::ChordMenu::Tensions;
  e.quality_wheel.active = true;
  e.score_popover.kind = score_view::ScorePopover::Kind::TimeSignature;
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  e.account_profile_open = e.general_settings_open = e.chart_settings_open = e.measure_drag = true;
  e.creation = app::Creation{};
  e.file_edit = app::FileEditDialog{"/profile/Vazarediri/a.json", app::FileEditDialog::Mode::Delete};
  e.section_editor = app::SectionEditor{0, ""};
  e.text_entry_open = true;
  e.close_popovers();
  EXPECT_EQ(e.chord_menu, chord_controls::ChordMenu::None);
  EXPECT_FALSE(e.quality_wheel.active);
  EXPECT_FALSE(e.score_popover.open());
  EXPECT_FALSE(e.chord_editor || e.creation || e.file_edit || e.section_editor);
  EXPECT_FALSE(e.account_profile_open || e.general_settings_open || e.chart_settings_open || e.measure_drag);
  // The entry panel is no popover in this sense and has to survive, because edits and undo close
  // popovers too and would otherwise shut it while the user works.
  EXPECT_TRUE(e.text_entry_open);
}

}  // namespace
}  // namespace app_test
