// The chord and measure commands around the selection, on an editor with a
// temporary profile: what each does to the chart and the selection, and the
// edges where it does nothing.
#include <gtest/gtest.h>

#include <functional>

#include "editor_harness.h"
#include "motion/motion.h"

namespace app_test {
namespace {

using chord_controls::ChordMenu;
using Cell = std::pair<std::size_t, std::size_t>;

notation::TimeSignature meter(std::uint8_t n, std::uint8_t d) { return {n, d}; }

// `make_editor` puts a new editor into the same harness. `chart` and `chord` ask the harness each
// time, so they follow the newest editor, while a reference returned earlier does not.
class MeasureEdits : public ::testing::Test {
 protected:
  VaroviApp& make_editor(model::Chart chart = chart_of(4)) {
    Session s;
    // Commands leave a normalised chart behind, so the start is normalised too. The result is not
    // checked, so a test must pass a chart that can be normalised.
    s.chart = *model::Chart::normalize(std::move(chart));
    VaroviApp& e = h_.make(std::move(s));
    return e;
  }
  const model::Chart& chart() { return h_.editor().session.chart; }
  const model::Chord& chord(std::size_t bar, std::size_t index) { return chart().bars[bar].varovi[index]; }
  void navigate(ChordMenu kind, std::optional<ui::Key> key = std::nullopt) {
    // The command needs a UI context, which is only at hand inside a frame.
    h_.h.frame([&](ui::Context& ctx) { h_.editor().navigate_or_chord_menu(ctx, kind, key); });
  }

  Harness h_;
};

// A chart whose bars hold the given chord symbols, one bar per string.
model::Chart chart_with(const std::string& text) {
  // The default chart supplies everything but the bars. Both results are used unchecked, so the
  // text must parse.
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text(text, 4));
  return *model::Chart::normalize(c);
}

// --- Measures ----------------------------------------------------------------------

TEST_F(MeasureEdits, DeletingMeasures) {
  VaroviApp& e = make_editor(chart_of(1));
  e.selection = at(0, 0);
  e.delete_selection();
  EXPECT_EQ(chart().bars.size(), 1u) << "a lone bar stays";
  // A refused deletion leaves no undo step, so undo never appears to do nothing.
  EXPECT_TRUE(e.undo.empty());

  make_editor(chart_of(3));
  // The cursor stands on the last bar, so after the deletion index 2 no longer exists and the
  // selection has to move back to 1.
  h_.editor().selection = at(2, 0);
  h_.editor().delete_selection();
  ASSERT_EQ(chart().bars.size(), 2u);
  EXPECT_EQ(h_.editor().selection, at(1, 0)) << "the new last bar is selected";

  // Without a selection the last bar goes; with a note selected, its bar.
  VaroviApp& f = make_editor(chart_of(4));
  f.delete_selection();
  EXPECT_EQ(model::Chart::to_text(chart().bars), "| C | D | E |");
  model::Chart noted = chart();
  noted.bars[1].notation.notes.push_back(notation::MidiNote{});
  f.apply_edit(noted, {});
  f.score.selected_note = app::NotationRef{1, 0};
  // The cursor is on bar 0 and the selected note in bar 1. The note decides, so D goes and C
  // stays.
  f.selection = at(0, 0);
  f.delete_selection();
  EXPECT_EQ(model::Chart::to_text(chart().bars), "| C | E |");
  EXPECT_EQ(f.selection, at(1, 0));
  // Three steps: the first deletion, the edit that added the note, and the second deletion.
  EXPECT_EQ(f.undo.size(), 3u);

  // Closed gate: nothing.
  f.session.zen = true;
  f.delete_selection();
  EXPECT_EQ(chart().bars.size(), 2u);
}

// The bars are C D E F G, with 3/4 and the key set on D. The selection runs from bar 2 back to bar
// 1, so D and E go. F has to take over both signatures, or the rest of the chart would fall back
// to the meter and key before them.
TEST_F(MeasureEdits, DeletingARangeKeepsTheSignaturesAfterIt) {
  model::Chart c = chart_of(5);
  c.bars[1].notation.signatures.meter = meter(3, 4);
  c.bars[1].notation.signatures.key = notation::KeySignature{-2};
  VaroviApp& e = make_editor(c);
  e.selection = at(2, 0, 1);
  e.delete_selection();
  ASSERT_EQ(chart().bars.size(), 3u);
  EXPECT_EQ(model::Chart::to_text(chart().bars), "| C | F | G |");
  EXPECT_EQ(chart().bars[1].notation.signatures.meter, meter(3, 4)) << "the bar after the range keeps 3/4";
  EXPECT_EQ(chart().bars[1].notation.signatures.key, notation::KeySignature{-2});
  // Bar 2 is G, which has no signature of its own. It still counts 3 beats because F now carries
  // the change.
  EXPECT_EQ(chart().beats_at(2), 3.0);
  EXPECT_EQ(e.selection, at(1, 0));
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(MeasureEdits, AddingAMeasure) {
  const struct {
    const char* name;
    std::function<void(model::Chart&)> shape;
    std::function<void(VaroviApp&)> select;
    // The index at which the new bar is expected, followed by the beats its one chord must fill.
    // Beats are quarters, so 6/8 gives 3 and 7/8 gives 3.5.
    std::size_t at;
    double beats;
  } cases[] = {
      {"appended without a selection", [](model::Chart&) {}, [](VaroviApp&) {}, 4, 4},
      {"after the cursor's bar", [](model::Chart&) {}, [](VaroviApp& e) { e.selection = at(1, 0); }, 2, 4},
      {"after a bar that changes to 3/4", [](model::Chart& c) { c.bars[1].notation.signatures.meter = meter(3, 4); },
       [](VaroviApp& e) { e.selection = at(1, 0); }, 2, 3},
      {"under an earlier change to 6/8", [](model::Chart& c) { c.bars[0].notation.signatures.meter = meter(6, 8); },
       [](VaroviApp& e) { e.selection = at(2, 0); }, 3, 3},
      {"in a custom meter", [](model::Chart& c) { c.meter = "custom"; c.beatsPerBar = 5; },
       [](VaroviApp&) {}, 4, 5},
      {"in 7/8 at the front", [](model::Chart& c) { c.meter = "7/8"; c.beatsPerBar = 3.5; },
       [](VaroviApp& e) { e.score.selected_rest = app::NotationRef{0, 0}; }, 1, 3.5},
  };
  for (const auto& c : cases) {
    model::Chart start = chart_of(4);
    c.shape(start);
    VaroviApp& e = make_editor(start);
    c.select(e);
    e.add_measure();
    ASSERT_EQ(chart().bars.size(), 5u) << c.name;
    const model::Bar& added = chart().bars[c.at];
    ASSERT_EQ(added.varovi.size(), 1u) << c.name;
    EXPECT_EQ(added.varovi[0].label(), "C") << c.name;
    EXPECT_EQ(added.varovi[0].beats, c.beats) << c.name;
    // The new bar takes its length from the meter in force and does not repeat the signature.
    EXPECT_TRUE(added.notation.empty()) << c.name;
    EXPECT_EQ(e.selection, at(c.at, 0)) << c.name;
    // A selected rest can decide where the bar goes, but it is cleared so that the new bar is the
    // only selection.
    EXPECT_FALSE(e.score.selected_rest) << c.name;
    EXPECT_TRUE(e.release_focus) << c.name;
  }
}

// Starts one below the limit: the first call reaches 512 and the second is refused. The single
// undo step shows that the refusal is not recorded.
TEST_F(MeasureEdits, TheFiveHundredTwelfthMeasureIsTheLast) {
  VaroviApp& e = make_editor(chart_of(511));
  e.add_measure();
  EXPECT_EQ(chart().bars.size(), 512u);
  e.add_measure();
  EXPECT_EQ(chart().bars.size(), 512u);
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(MeasureEdits, SteppingThroughMeasures) {
  VaroviApp& e = make_editor(chart_with("| C D E | F | G A |"));
  const struct {
    // An empty selection is written as `SheetSelection{}`, never as a missing value, because the
    // loop reads it without a check.
    std::optional<SheetSelection> from;
    int step;
    std::optional<Cell> to;
  } cases[] = {
      {at(0, 1), 1, Cell{1, 0}},
      {at(2, 1), 1, Cell{2, 1}},  // the last bar: the chord index stays too
      {at(0, 2), -1, Cell{0, 2}},
      {at(2, 1, 0), -1, Cell{1, 0}},
      {SheetSelection{}, -1, Cell{2, 0}},
      {SheetSelection{}, 1, Cell{0, 0}},
  };
  for (const auto& c : cases) {
    e.selection = *c.from;
    // Opened before each step to show that stepping closes it, even where the cursor cannot move.
    e.quality_wheel.active = true;
    e.step_measure(c.step);
    // A step to another bar lands on its first chord: from chord 1 of bar 0 to {1, 0}. At either
    // end the cell stays as it was, so {2, 1} remains {2, 1}. Without a cursor, forward starts at
    // the first bar and back at the last.
    EXPECT_EQ(e.selection.cursor, c.to);
    EXPECT_FALSE(e.selection.anchor);
    EXPECT_FALSE(e.quality_wheel.active);
  }
  EXPECT_EQ(chart().bars.size(), 3u) << "stepping never adds a measure";
}

// Unlike `step_measure`, moving forward past the last bar here adds a bar, and so an undo step.
TEST_F(MeasureEdits, NavigatingByMeasure) {
  VaroviApp& e = make_editor(chart_of(3));
  navigate(ChordMenu::NextMeasure);
  EXPECT_EQ(e.selection, at(0, 0)) << "forward with nothing selected";
  e.selection = {};
  navigate(ChordMenu::PreviousMeasure);
  EXPECT_EQ(e.selection, at(2, 0)) << "back with nothing selected";
  navigate(ChordMenu::PreviousMeasure);
  EXPECT_EQ(e.selection, at(1, 0));
  e.selection = at(0, 0);
  navigate(ChordMenu::PreviousMeasure);
  EXPECT_EQ(e.selection, at(0, 0)) << "bar 0 stays";

  // From a selected note, which goes.
  e.selection = {};
  // With no cursor, the note's bar is the starting point: from bar 1, forward leads to bar 2.
  e.score.selected_note = app::NotationRef{1, 0};
  e.chord_menu = ChordMenu::Tensions;
  navigate(ChordMenu::NextMeasure);
  EXPECT_EQ(e.selection, at(2, 0));
  EXPECT_FALSE(e.score.selected_note);
  EXPECT_EQ(e.chord_menu, ChordMenu::None);

  // Forward from the last bar appends one.
  e.selection = at(2, 0, 1);
  navigate(ChordMenu::NextMeasure);
  EXPECT_EQ(chart().bars.size(), 4u);
  EXPECT_EQ(e.selection, at(3, 0));
  EXPECT_EQ(e.undo.size(), 1u);

  e.session.zen = true;
  navigate(ChordMenu::PreviousMeasure);
  EXPECT_EQ(e.selection, at(3, 0)) << "a closed gate moves nothing";
}

TEST_F(MeasureEdits, TheChordMenusOpenForAChordAndToggle) {
  VaroviApp& e = make_editor(chart_with("| N.C. | D7/F# G | N.C. C |"));
  e.selection = at(0, 0);
  navigate(ChordMenu::Tensions, ui::Key::Comma);
  EXPECT_EQ(e.chord_menu, ChordMenu::None) << "only no-chords selected";

  e.selection = at(1, 0);
  // A value that the chord would not give, so that the check below proves the cursor was set when
  // the menu opened.
  e.bass_cursor = 7;
  e.quality_wheel.active = true;
  navigate(ChordMenu::Tensions, ui::Key::Comma);
  EXPECT_EQ(e.chord_menu, ChordMenu::Tensions);
  EXPECT_EQ(e.bass_cursor, 12) << "seeded from the chord's bass, F#";
  EXPECT_FALSE(e.quality_wheel.active);
  bool revealed = false;
  // Asks in a frame of its own whether the menu's reveal is running under the "Tensions" key.
  h_.h.frame([&](ui::Context& ctx) { revealed = motion::reveal(ctx, ui::Id::key("Tensions")).active; });
  EXPECT_TRUE(revealed);
  navigate(ChordMenu::Tensions, ui::Key::Comma);
  EXPECT_EQ(e.chord_menu, ChordMenu::None) << "the second press closes it";

  // Bass over a range: the first chord that is not a no-chord, which has no bass.
  e.selection = at(2, 0, 2);
  navigate(ChordMenu::Bass, ui::Key::Period);
  EXPECT_EQ(e.chord_menu, ChordMenu::Bass);
  EXPECT_EQ(e.bass_cursor, 0);
  navigate(ChordMenu::Tensions);
  EXPECT_EQ(e.chord_menu, ChordMenu::Tensions) << "one menu replaces the other";
}

// The two queries differ on no-chords: `selected_chord` skips them and may return null, while
// `selection_varovi` lists their cells too.
TEST_F(MeasureEdits, TheSelectedChordAndTheSelectedChords) {
  VaroviApp& e = make_editor(chart_with("| N.C. | N.C. Dm7 G7 | C |"));
  EXPECT_EQ(e.selected_chord(), nullptr);
  EXPECT_TRUE(e.selection_varovi().empty());
  e.selection = at(1, 0);
  EXPECT_EQ(e.selected_chord(), nullptr) << "a no-chord";
  EXPECT_EQ(e.selection_varovi(), (std::vector<Cell>{{1, 0}}));
  e.selection = at(1, 2);
  ASSERT_NE(e.selected_chord(), nullptr);
  EXPECT_EQ(e.selected_chord()->label(), "G7");
  // The range runs from bar 0 to bar 2. The no-chords at {0, 0} and {1, 0} are skipped, so the
  // first real chord is the one at {1, 1}.
  e.selection = at(0, 0, 2);
  ASSERT_NE(e.selected_chord(), nullptr);
  EXPECT_EQ(e.selected_chord()->label(), "D\u22127");
  // A range takes whole bars, so all three chords of bar 1 are listed although the cursor and the
  // anchor name only bars 0 and 2.
  EXPECT_EQ(e.selection_varovi(), (std::vector<Cell>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}));
}

TEST_F(MeasureEdits, EditSectionNeedsTheBarAndAnOpenEditor) {
  VaroviApp& e = make_editor();
  e.chord_editor = Cell{0, 0};
  // The chart has four bars, 0 to 3, so bar 4 does not exist. The call must leave the open chord
  // editor alone as well.
  e.edit_section(4);
  EXPECT_FALSE(e.section_editor);
  EXPECT_TRUE(e.chord_editor);
  e.session.zen = true;
  e.edit_section(1);
  EXPECT_FALSE(e.section_editor);
  e.session.zen = false;
  // An import that runs does not stop it: the section editor's edits do.
  notation::ScoreSource source;
  source.import_state = notation::ImportState::Processing;
  source.extension = "pdf";
  // Written straight into the session instead of through an edit, since the test needs only the
  // state of a running import.
  e.session.chart.notation.source = source;
  e.edit_section(1);
  ASSERT_TRUE(e.section_editor);
  EXPECT_EQ(e.section_editor->bar, 1u);
  EXPECT_FALSE(e.chord_editor) << "the popovers closed";
}

TEST(ChartExtension, OnlyTheTwoExactNames) {
  EXPECT_TRUE(app::is_chart_extension("quillet"));
  EXPECT_TRUE(app::is_chart_extension("json"));
  // Near misses: wrong case, a leading dot, a trailing space, a whole file name. The comparison is
  // exact and does no trimming.
  for (const char* other : {"", "JSON", "Quillet", ".json", "json ", "mxl", "quillet.json"}) {
    EXPECT_FALSE(app::is_chart_extension(other)) << other;
  }
}

// --- Chords ------------------------------------------------------------------------

TEST_F(MeasureEdits, InsertingAChordAfterTheCursor) {
  model::Chart c = chart_with("| C@1 G@3 | F |");
  VaroviApp& e = make_editor(c);
  // Makes sure that G has a fixed start. Otherwise the check that the copy has none would prove
  // nothing.
  ASSERT_TRUE(chord(0, 1).start);
  e.selection = at(0, 1);
  e.insert_chord_after();
  ASSERT_EQ(chart().bars[0].varovi.size(), 3u);
  EXPECT_EQ(chord(0, 2).label(), "G");
  EXPECT_FALSE(chord(0, 2).start) << "the normaliser places the copy";
  EXPECT_EQ(e.selection, at(0, 2));

  model::Chart full = chart_with("| C C C C C C C C C C C C C C C C | F |");
  VaroviApp& f = make_editor(full);
  f.selection = at(0, 3);
  // The bar already holds 16 chords, so no copy is added. The call after it has no cursor. The
  // empty undo list covers both.
  f.insert_chord_after();
  EXPECT_EQ(chart().bars[0].varovi.size(), 16u);
  f.selection = {};
  f.insert_chord_after();
  EXPECT_TRUE(f.undo.empty());
}

// A third argument to `at` makes a range of whole bars, so `at(0, 0, 0)` changes every chord of
// bar 0 while `at(0, 0)` changes just the first. To the right, accidentals go from natural to
// sharp to flat and back to natural, which turns C into C♯ and F♯ into F♭.
TEST_F(MeasureEdits, ChangingTheSelectedChords) {
  const struct {
    const char* name;
    const char* chart;
    SheetSelection selection;
    std::function<void(VaroviApp&)> change;
    const char* after;
  } cases[] = {
      {"right on a flat", "| Bb |", at(0, 0), [](VaroviApp& e) { e.cycle_accidental(1); }, "| B |"},
      {"left on a natural", "| B |", at(0, 0), [](VaroviApp& e) { e.cycle_accidental(-1); }, "| B\u266d |"},
      {"right through sharp", "| C F# |", at(0, 0, 0), [](VaroviApp& e) { e.cycle_accidental(1); },
       "| C\u266f F\u266d |"},
      {"a no-chord keeps no accidental", "| N.C. Eb |", at(0, 0, 0), [](VaroviApp& e) { e.cycle_accidental(1); },
       "| N.C. E |"},
      {"F on a no-chord", "| N.C. |", at(0, 0), [](VaroviApp& e) { e.set_root("F"); }, "| F |"},
      {"a root keeps the accidental", "| Bb7 | N.C. |", at(1, 0, 0), [](VaroviApp& e) { e.set_root("E"); },
       "| E\u266d7 | E |"},
      {"a tension on the range, not on no-chords", "| C7 N.C. | G |", at(1, 0, 0),
       [](VaroviApp& e) { e.apply_chord_change(chord_controls::chord_change::Tension{"9", true}); },
       "| C7(9) N.C. | G(9) |"},
      {"a folding tension", "| C |", at(0, 0),
       [](VaroviApp& e) { e.apply_chord_change(chord_controls::chord_change::Tension{"6", true}); }, "| C6 |"},
      {"a bass", "| C Am |", at(0, 1),
       [](VaroviApp& e) { e.apply_chord_change(chord_controls::chord_change::Bass{"G"}); }, "| C A\u2212/G |"},
      {"no bass", "| C/E N.C. |", at(0, 0, 0),
       [](VaroviApp& e) { e.apply_chord_change(chord_controls::chord_change::Bass{""}); }, "| C N.C. |"},
  };
  for (const auto& c : cases) {
    VaroviApp& e = make_editor(chart_with(c.chart));
    e.selection = c.selection;
    e.quality_wheel.active = true;
    c.change(e);
    EXPECT_EQ(model::Chart::to_text(chart().bars), c.after) << c.name;
    // The selection stays, anchor included, so commands can follow one another on the same chords.
    EXPECT_EQ(e.selection, c.selection) << c.name;
    // One undo step for each command, even when a range changes several chords.
    EXPECT_EQ(e.undo.size(), 1u) << c.name;
  }
}

TEST_F(MeasureEdits, ChordChangesNeedACursorAndAnOpenGate) {
  VaroviApp& e = make_editor(chart_with("| C |"));
  e.cycle_accidental(1);
  e.set_root("D");
  e.apply_chord_change(chord_controls::chord_change::Bass{"G"});
  e.selection = at(0, 0);
  // From here on there is a cursor, so the lock alone has to stop the commands. The three calls
  // before had no cursor.
  e.locked = true;
  e.cycle_accidental(1);
  e.set_root("D");
  e.insert_chord_after();
  EXPECT_EQ(model::Chart::to_text(chart().bars), "| C |");
  EXPECT_TRUE(e.undo.empty());
}

}  // namespace
}  // namespace app_test
