// The score's single keys through a headless frame, on an editor with a
// temporary profile.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app_score/note_order.h"
#include "score_fixture.h"

namespace app_test {
namespace {

using score_view::ScoreTool;
using ui::Key;
using ui::Modifiers;
using D = notation::NoteDuration;

// Drives the score's single-key handler through headless frames and checks what each key does to
// the editor's score state, its chart and its undo list. A test builds an editor on the four-bar
// fixture, sets a selection or tool directly, and sends keys through take, which queues the key,
// runs frames until it arrives and returns whether the handler claimed it. The make_editor call
// has to come first, since the other helpers work on the editor it creates.
class ScoreKeys : public ::testing::Test {
 protected:
  VaroviApp& make_editor(Session s = scored_session()) {
    VaroviApp& e = h_->make(std::move(s));
    h_->requests();
    return e;
  }
  // One frame with the key pressed: whether the score keys took it, and
  // whether it was still there after them.
  std::pair<bool, bool> press(Key key, Modifiers mods = {}) {
    // The key is only queued here; the frames below deliver it.
    h_->h.key(key, mods);
    bool taken = false, left = false;
    // A change of the modifiers held starts a frame of its own: frames run
    // until the key has arrived.
    do {
      h_->h.frame([&](ui::Context& ctx) {
        // The handler is called first and its result is ORed in, so it runs in every frame and a
        // later frame without the key can't erase an earlier true.
        taken = h_->editor().handle_score_keys(ctx) || taken;
        // Read after the handler, so this sees the key only if the handler did not consume it.
        left = ctx.input().key_pressed(key) || left;
      });
    } while (h_->h.input_pending());
    return {taken, left};
  }
  bool take(Key key, Modifiers mods = {}) {
    auto [taken, left] = press(key, mods);
    // Taken but still present would let a later handler act on the key again; not taken but gone
    // would lose it. Both make the two flags equal and fail here.
    EXPECT_NE(taken, left) << "a key is taken exactly when it is reported";
    return taken;
  }
  // Looks the note up in the session on each call, so it reflects the latest edit. A missing note
  // index throws through at(), while the bar index is not checked.
  const notation::MidiNote& note(std::size_t bar, std::size_t i) {
    return h_->editor().session.chart.bars[bar].notation.notes.at(i);
  }
  // Selects a note with the given pitch and spelling alone in bar 0.
  void only_note(std::uint8_t pitch, std::optional<std::int16_t> spelling = std::nullopt) {
    VaroviApp& e = h_->editor();
    model::Chart c = e.session.chart;
    notation::MidiNote n = note_at(pitch, 0);
    n.spelling = spelling;
    c.bars[0].notation.notes = {n};
    // Goes through apply_edit, so each call adds an entry to the undo list; tests that count undo
    // steps must allow for it.
    e.apply_edit(c, {});
    // Selected after the edit, when index 0 of bar 0 is certain to mean the new note.
    e.score.selected_note = NotationRef{0, 0};
  }

  // Replaces the whole harness, so an editor reference obtained earlier must not be used
  // afterwards; call make_editor again.
  void fresh() { h_ = std::make_unique<Harness>(); }

  std::unique_ptr<Harness> h_ = std::make_unique<Harness>();
};

TEST_F(ScoreKeys, ToolAndValueKeysInTheirOrder) {
  struct Case {
    const char* name;
    Key key;
    // May be null when the common starting state is enough; check is called unconditionally and
    // must be set.
    std::function<void(VaroviApp&)> before;
    std::function<void(VaroviApp&)> check;
  };
  const Case cases[] = {
      {"R toggles rest mode and drops the selection", Key::R,
       [](VaroviApp& e) { e.score.tool = ScoreTool::Erase; },
       [](VaroviApp& e) {
         // The case starts from Erase, so finding Draw afterwards proves that the key changed the
         // tool as well as the rest mode.
         EXPECT_TRUE(e.score.rest_mode);
         EXPECT_EQ(e.score.tool, ScoreTool::Draw);
         EXPECT_FALSE(e.score.selected_note);
       }},
      {"V selects and copies from the note", Key::V, nullptr,
       [](VaroviApp& e) {
         EXPECT_EQ(e.score.tool, ScoreTool::Select);
         EXPECT_EQ(e.score.duration, D::Quarter);
       }},
      {"N draws", Key::N, [](VaroviApp& e) { e.score.tool = ScoreTool::Erase; },
       [](VaroviApp& e) { EXPECT_EQ(e.score.tool, ScoreTool::Draw); }},
      {"E erases", Key::E, nullptr, [](VaroviApp& e) { EXPECT_EQ(e.score.tool, ScoreTool::Erase); }},
      {"the dot on a quarter", Key::Period, nullptr,
       [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::DottedQuarter); }},
      {"the dot off", Key::Period, [](VaroviApp& e) { e.score.duration = D::DottedEighth; },
       [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::Eighth); }},
      {"T on a dotted quarter", Key::T, [](VaroviApp& e) { e.score.duration = D::DottedQuarter; },
       [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::TripletQuarter); }},
      {"T off", Key::T, [](VaroviApp& e) { e.score.duration = D::TripletQuarter; },
       [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::Quarter); }},
      {"1 is the whole note", Key::Num1, nullptr, [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::Whole); }},
      {"6 is the thirty-second", Key::Num6, nullptr,
       [](VaroviApp& e) { EXPECT_EQ(e.score.duration, D::ThirtySecond); }},
      {"Delete removes the note", Key::Delete, nullptr,
       [](VaroviApp& e) {
         // Bar 1 starts with three notes: C4, E4 and the selected G4.
         EXPECT_EQ(e.session.chart.bars[1].notation.notes.size(), 2u);
         EXPECT_FALSE(e.score.selected_note);
       }},
      {"Backspace removes the rest", Key::Backspace,
       [](VaroviApp& e) {
         e.score.selected_note.reset();
         e.score.selected_rest = NotationRef{1, 0};
       },
       [](VaroviApp& e) { EXPECT_TRUE(e.session.chart.bars[1].notation.rests.empty()); }},
      {"Right a semitone", Key::ArrowRight, nullptr,
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[1].notation.notes.at(2).pitch, 68); }},
      {"Left a semitone", Key::ArrowLeft, nullptr,
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[1].notation.notes.at(2).pitch, 66); }},
      {"Down a step", Key::ArrowDown, nullptr,
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[1].notation.notes.at(2).pitch, 65); }},
      {"Tab to the next note", Key::Tab, [](VaroviApp& e) { e.score.selected_note = NotationRef{1, 0}; },
       [](VaroviApp& e) { EXPECT_EQ(e.score.selected_note, (NotationRef{1, 1})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    VaroviApp& e = make_editor();
    // Set before the case's own setup runs, so that a case can replace the selection, as the rest
    // and Tab cases do.
    e.score.selected_note = NotationRef{1, 2};  // G4, beat 3
    if (c.before) c.before(e);
    EXPECT_TRUE(take(c.key));
    c.check(e);
  }
}

TEST_F(ScoreKeys, ModifiedMovesComeFirst) {
  VaroviApp& e = make_editor();
  only_note(61);  // C#4
  // An octave is 12 semitones, so 61 becomes 73. The note had no spelling of its own, yet the move
  // stores one, because pitch 73 alone could also be read as D flat.
  EXPECT_TRUE(take(Key::ArrowUp, Modifiers::shift_only()));
  EXPECT_EQ(note(0, 0).pitch, 73);
  EXPECT_EQ(note(0, 0).spelling, 35) << "C#5 keeps the letter C";
  only_note(61);
  // With Alt the same arrow moves one semitone, 61 to 62, and leaves no spelling behind.
  EXPECT_TRUE(take(Key::ArrowUp, Modifiers::alt_only()));
  EXPECT_EQ(note(0, 0).pitch, 62);
  EXPECT_EQ(note(0, 0).spelling, std::nullopt);
  // B to C and E to F are single-semitone steps, so a plain Up that always added two would fail on
  // both notes.
  only_note(71);  // B4
  EXPECT_TRUE(take(Key::ArrowUp));
  EXPECT_EQ(note(0, 0).pitch, 72);
  only_note(64);  // E4
  EXPECT_TRUE(take(Key::ArrowUp));
  EXPECT_EQ(note(0, 0).pitch, 65);
  EXPECT_EQ(e.score.selected_note, (NotationRef{0, 0}));
}

TEST_F(ScoreKeys, AMoveOutOfRangeIsTakenAndChangesNothing) {
  VaroviApp& e = make_editor();
  only_note(120);
  // Measured after the first only_note, so only the second one may add to it.
  const std::size_t depth = e.undo.size();
  // 120 + 12 = 132 lies above 127, the highest MIDI pitch. The key still counts as taken, so
  // nothing else reacts to it.
  EXPECT_TRUE(take(Key::ArrowUp, Modifiers::shift_only()));
  EXPECT_EQ(note(0, 0).pitch, 120);
  only_note(127);
  EXPECT_TRUE(take(Key::ArrowRight));
  EXPECT_EQ(note(0, 0).pitch, 127);
  EXPECT_EQ(e.undo.size(), depth + 1) << "only the fixture's edit";
  // A move the model refuses: onto the pitch of a chord neighbour.
  e.score.selected_note = NotationRef{1, 0};  // C4 beside E4
  // Three presses take C4 from 60 through 61 and 62 to 63; the fourth asks for 64, the pitch E4
  // already holds at that onset, and leaves a status message.
  EXPECT_TRUE(take(Key::ArrowRight, Modifiers::none()));
  EXPECT_TRUE(take(Key::ArrowRight, Modifiers::none()));
  EXPECT_TRUE(take(Key::ArrowRight, Modifiers::none()));
  EXPECT_TRUE(take(Key::ArrowRight, Modifiers::none()));
  EXPECT_TRUE(e.status_message) << "C4 moved up onto E4";
}

TEST_F(ScoreKeys, WhatIsLeftAlone) {
  VaroviApp& e = make_editor();
  // "." and T with a chart selection belong to the chord keys.
  e.selection = at(0, 0);
  EXPECT_FALSE(take(Key::Period));
  EXPECT_FALSE(take(Key::T));
  EXPECT_EQ(e.score.duration, D::Quarter);
  e.selection = {};
  // Arrows and Tab with a rest selected.
  e.score.selected_rest = NotationRef{1, 0};
  EXPECT_FALSE(take(Key::ArrowUp));
  EXPECT_FALSE(take(Key::Tab));
  e.score.selected_rest.reset();
  // A stale selection is cleared and the key left.
  e.score.selected_note = NotationRef{3, 7};
  // The fixture puts no notes in bar 3, so index 7 there points at nothing.
  EXPECT_FALSE(take(Key::ArrowUp));
  EXPECT_FALSE(e.score.selected_note);
  EXPECT_FALSE(take(Key::Delete)) << "nothing selected";
  // Nothing at all in the chord view, in Zen Mode or while the import runs.
  e.score.selected_note = NotationRef{1, 2};
  // Each entry switches one blocking condition on or off, so the loop can test it alone and
  // restore the editor before the next.
  const std::function<void(VaroviApp&, bool)> closes[] = {
      [](VaroviApp& e, bool on) {
        model::Chart c = e.session.chart;
        c.notation.visible = !on;
        e.session.chart = c;
      },
      [](VaroviApp& e, bool on) { e.session.zen = on; },
      [](VaroviApp& e, bool on) {
        if (on) e.session.chart.notation.source = pdf_source(notation::ImportState::Processing);
        else e.session.chart.notation.source.reset();
      },
  };
  for (const auto& close : closes) {
    close(e, true);
    // Several of these would leave a trace if handled: R drops the selection, V changes the tool,
    // Delete removes the note.
    for (Key k : {Key::R, Key::V, Key::Num3, Key::Delete, Key::ArrowUp, Key::Tab}) EXPECT_FALSE(take(k));
    close(e, false);
  }
  // Checked once after all three conditions, as a key that slipped through under one of them would
  // still show here.
  EXPECT_EQ(e.score.tool, ScoreTool::Draw);
  EXPECT_EQ(e.score.selected_note, (NotationRef{1, 2}));
}

TEST_F(ScoreKeys, TabWalksTheNotesInReadingOrder) {
  VaroviApp& e = make_editor();
  model::Chart c = e.session.chart;
  // Bar 3: the same pitch at one onset in two voices, listed voice 1 first.
  c.bars[3].notation.notes = {note_at(72, 0, D::Quarter, 1), note_at(72, 0, D::Quarter, 0), note_at(50, 0)};
  e.apply_edit(c, {});
  const auto order = app_score::collect_note_positions(e.session.chart);
  std::vector<std::pair<std::size_t, std::size_t>> got;
  for (const auto& p : order) got.emplace_back(p.bar, p.note);
  // Bar 1 as sorted by the model, then bar 3 by pitch, equal ones in list order.
  const auto& bar3 = e.session.chart.bars[3].notation.notes;
  // Three notes from bar 1 and three from bar 3; the other two bars add none.
  ASSERT_EQ(got.size(), 6u);
  // Pitch 50 was listed last in the bar, yet comes first among notes that share an onset.
  EXPECT_EQ(bar3[got[3].second].pitch, 50);
  EXPECT_LT(got[4].second, got[5].second) << "a stable sort";

  // Starting at the first note, Shift+Tab has nowhere to go: the key is taken and the selection
  // does not wrap to the end.
  e.score.selected_note = NotationRef{got[0].first, got[0].second};
  EXPECT_TRUE(take(Key::Tab, Modifiers::shift_only()));
  EXPECT_EQ(e.score.selected_note, (NotationRef{got[0].first, got[0].second})) << "stays on the first";
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_TRUE(take(Key::Tab));
    EXPECT_EQ(e.score.selected_note, (NotationRef{got[i].first, got[i].second}));
  }
  EXPECT_TRUE(take(Key::Tab));
  EXPECT_EQ(e.score.selected_note, (NotationRef{got.back().first, got.back().second})) << "stays on the last";
  // The last of six is got[5], so one step back is got[4], the other note of pitch 72; equal
  // pitches are still separate stops.
  EXPECT_TRUE(take(Key::Tab, Modifiers::shift_only()));
  EXPECT_EQ(e.score.selected_note, (NotationRef{got[4].first, got[4].second}));
}

TEST_F(ScoreKeys, ADigitChangesTheSelectedChordUnderSelect) {
  VaroviApp& e = make_editor();
  e.score.tool = ScoreTool::Select;
  e.score.selected_note = NotationRef{1, 0};
  EXPECT_TRUE(take(Key::Num4));
  // C4 and E4 share an onset, so changing the selected C4 changes both; G4 at beat 3 keeps its
  // quarter.
  EXPECT_EQ(note(1, 0).duration, D::Eighth);
  EXPECT_EQ(note(1, 1).duration, D::Eighth);
  EXPECT_EQ(note(1, 2).duration, D::Quarter);
  // Both notes change in a single edit, so one undo restores the chord.
  EXPECT_EQ(e.undo.size(), 1u);
}

}  // namespace
}  // namespace app_test
