// The command dispatcher on an editor with a temporary profile: the gate
// before anything else, Zen Mode left first, the commands' own work, and the
// menu snapshot's dialog test.
#include <gtest/gtest.h>

#include <functional>

#include "editor_harness.h"

namespace app_test {
namespace {

using app::MenuCommand;
using chord_controls::ChordMenu;

// Each test owns one harness and drives its editor through run_command, inside a headless frame
// because the command needs a ui::Context. The checks then read the editor's fields, the
// clipboard, the queued file requests and the window commands.
class Commands : public ::testing::Test {
 protected:
  // Starting an editor may queue requests of its own. Taking them here leaves the list empty, so a
  // later requests() shows only what the test's commands caused.
  VaroviApp& make_editor(Session session = start()) {
    VaroviApp& e = h_.make(std::move(session));
    h_.requests();
    return e;
  }
  // Four bars, C D E F, with an active file so that edits have somewhere to be written. No library
  // root is set; a test that needs one adds it to the session before calling make_editor.
  static Session start() {
    Session s;
    s.chart = chart_of(4);
    s.active_file = Path("/profile/Vazarediri/a.json");
    return s;
  }
  void run(MenuCommand c) {
    h_.h.frame([&](ui::Context& ctx) { h_.editor().run_command(ctx, c); });
  }
  // Reads and empties the viewport's list, so each call returns only what was sent since the last
  // one.
  std::vector<ui::ViewportCommand::Kind> window_commands() {
    std::vector<ui::ViewportCommand::Kind> kinds;
    for (const auto& c : h_.h.viewport().commands) kinds.push_back(c.kind);
    h_.h.viewport().commands.clear();
    return kinds;
  }

  Harness h_;
};

TEST_F(Commands, ARefusedCommandLeavesTheChordMenuAndTheWheel) {
  VaroviApp& e = make_editor();  // no library root, one tab, nothing to undo
  // Each of these is turned down by the starting state itself, with no dialog open and nothing
  // locked.
  const MenuCommand refused[] = {{MenuCommand::NewFolder}, {MenuCommand::RefreshFiles}, {MenuCommand::Undo},
                                 {MenuCommand::NextTab}, MenuCommand::select_tab(1), {MenuCommand::ReopenClosedTab}};
  for (const MenuCommand& c : refused) {
    // Both are set again on every round, so a command that wrongly closed them fails under its own
    // name and does not spoil the next check.
    e.chord_menu = ChordMenu::Tensions;
    e.quality_wheel.active = true;
    run(c);
    EXPECT_EQ(e.chord_menu, ChordMenu::Tensions) << c.name();
    EXPECT_TRUE(e.quality_wheel.active) << c.name();
  }
  // A refused command must not reach the file worker either.
  EXPECT_TRUE(h_.requests().empty());

  // An accepted command closes both first, even one that then changes nothing.
  run({MenuCommand::ExportPdf});
  EXPECT_EQ(e.chord_menu, ChordMenu::None);
  EXPECT_FALSE(e.quality_wheel.active);

  // While locked, the document commands are refused too.
  e.locked = true;
  // The open menu serves as the marker here: an accepted command would have reset it to None, so
  // finding Bass afterwards means the command stopped at the gate.
  e.chord_menu = ChordMenu::Bass;
  for (MenuCommand c : {MenuCommand{MenuCommand::AddMeasure}, MenuCommand{MenuCommand::Copy},
                        MenuCommand{MenuCommand::Save}}) {
    run(c);
    EXPECT_EQ(e.chord_menu, ChordMenu::Bass) << c.name();
  }
  // An accepted AddMeasure would give 5 bars, and an accepted Copy would fill the clipboard.
  EXPECT_EQ(e.session.chart.bars.size(), 4u);
  EXPECT_TRUE(h_.h.clipboard.empty());
}

TEST_F(Commands, SomeCommandsLeaveZenModeFirst) {
  Session s = start();
  // NewFolder is refused without a library root, and a refused command would leave Zen Mode on, so
  // the root is needed for the expected true.
  s.workspace_root = h_.store.library_dir();
  VaroviApp& e = make_editor(s);
  // The flag tells whether Zen Mode must be off after the command has run.
  const std::pair<MenuCommand, bool> cases[] = {
      {{MenuCommand::NewFile}, true},
      {{MenuCommand::NewTab}, true},
      {{MenuCommand::NewFolder}, true},
      {{MenuCommand::OpenFile}, true},
      {{MenuCommand::ImportMusicFile}, true},
      {{MenuCommand::RestorePreviousVersion}, true},
      {{MenuCommand::GeneralSettings}, true},  // its own action leaves it
      {{MenuCommand::NewFromTemplate}, false},
      {{MenuCommand::Save}, false},
      {{MenuCommand::Copy}, false},
      {{MenuCommand::CloseTab}, false},
  };
  for (const auto& [command, leaves] : cases) {
    // The previous command may have left a dialog open, which counts as a modal in the menu state.
    // Closing it gives each command the same starting point.
    e.close_popovers();
    e.session.zen = true;
    run(command);
    EXPECT_EQ(e.session.zen, !leaves) << command.name();
  }
}

// A plain toggle would hide a sidebar whose flag was already true, although Zen Mode had kept it
// out of view. Both starting values must therefore end as shown.
TEST_F(Commands, ShowFileExplorerInZenModeAlwaysShowsTheSidebar) {
  VaroviApp& e = make_editor();
  for (bool sidebar : {false, true}) {
    e.session.zen = true;
    e.session.sidebar_visible = sidebar;
    run({MenuCommand::ShowFileExplorer});
    EXPECT_FALSE(e.session.zen);
    EXPECT_TRUE(e.session.sidebar_visible) << "shown before: " << sidebar;
  }
  // The loop ends with Zen Mode off and the sidebar shown, so this run turns true into false.
  run({MenuCommand::ShowFileExplorer});
  EXPECT_FALSE(e.session.sidebar_visible) << "outside Zen Mode it toggles";
  // The toggle must reach the stored session as well as the one in memory.
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->sidebar_visible);
}

TEST_F(Commands, MeasuresPerRowAndItsFixedFlagAreUndoableEdits) {
  VaroviApp& e = make_editor();
  // Switched off first, to prove that choosing a count also turns the fixed flag on, within the
  // same undo step.
  e.session.chart.fixedBarsPerRow = false;
  run(MenuCommand::measures_per_row(3));
  EXPECT_TRUE(e.session.chart.fixedBarsPerRow);
  EXPECT_EQ(e.session.chart.barsPerRow, 3);
  EXPECT_EQ(e.undo.size(), 1u);
  // One edit gives exactly one save, sent to the active file.
  EXPECT_EQ(h_.requests(), std::vector<std::string>{"Write /profile/Vazarediri/a.json save"});

  // Switching the flag off and on again adds two steps to the first, 1 + 2 = 3, and the count of 3
  // survives both.
  run({MenuCommand::FixedMeasuresPerRow});
  EXPECT_FALSE(e.session.chart.fixedBarsPerRow);
  run({MenuCommand::FixedMeasuresPerRow});
  EXPECT_TRUE(e.session.chart.fixedBarsPerRow);
  EXPECT_EQ(e.undo.size(), 3u);
  EXPECT_EQ(e.session.chart.barsPerRow, 3);
}

TEST_F(Commands, SelectAllThenCopyCopiesTheWholeChart) {
  VaroviApp& e = make_editor();
  // The cursor is on bar 1 and the range's other end on bar 3. With the selected note below, there
  // are two kinds of selection for SelectAll to clear.
  e.selection = at(1, 0, 3);
  e.score.selected_note = app::NotationRef{0, 0};
  run({MenuCommand::SelectAll});
  // Selecting all is expressed as an empty selection, which Copy takes to mean the whole chart.
  EXPECT_EQ(e.selection, SheetSelection{});
  EXPECT_FALSE(e.score.selected_note);
  run({MenuCommand::Copy});
  EXPECT_EQ(h_.h.clipboard, *e.session.chart.to_json());
  EXPECT_TRUE(h_.h.clipboard.starts_with("{\"version\":"));
}

TEST_F(Commands, CopyChartAsTextTakesTheRangeOutsideZenMode) {
  VaroviApp& e = make_editor();
  // Bars 1 to 2, counted from 0, hold D and E.
  e.selection = at(2, 0, 1);
  run({MenuCommand::CopyChartAsText});
  EXPECT_EQ(h_.h.clipboard, "| D | E |");
  // The range is still set, but in Zen Mode the whole chart is copied.
  e.session.zen = true;
  run({MenuCommand::CopyChartAsText});
  EXPECT_EQ(h_.h.clipboard, "| C | D | E | F |");
  e.session.zen = false;
  e.selection = at(2, 0);
  run({MenuCommand::CopyChartAsText});
  EXPECT_EQ(h_.h.clipboard, "| C | D | E | F |") << "a single chord is no range";
}

TEST_F(Commands, CloseTabFirstKeepsTheWindowOpen) {
  VaroviApp& e = make_editor();
  run({MenuCommand::NewTab});
  ASSERT_EQ(e.tabs.size(), 2u);
  // Drops the window commands sent so far, so that the list read below belongs to CloseTab alone.
  window_commands();
  run({MenuCommand::CloseTab});
  EXPECT_EQ(e.tabs.size(), 1u);
  const auto kinds = window_commands();
  ASSERT_FALSE(kinds.empty());
  // The cancel has to come ahead of any other window command that closing the tab sends.
  EXPECT_EQ(kinds.front(), ui::ViewportCommand::Kind::CancelClose);
}

TEST_F(Commands, UndoIsRefusedWhileTheImportRunsEvenWithHistory) {
  VaroviApp& e = make_editor();
  // Gives undo something to take back, so the refusal below can come only from the import and not
  // from an empty history.
  run({MenuCommand::AddMeasure});
  ASSERT_EQ(e.undo.size(), 1u);
  notation::ScoreSource source;
  // A queued import already blocks undo; the fifth bar and the single undo step must both stay.
  source.import_state = notation::ImportState::Queued;
  source.extension = "pdf";
  e.session.chart.notation.source = source;
  run({MenuCommand::Undo});
  EXPECT_EQ(e.undo.size(), 1u);
  EXPECT_EQ(e.session.chart.bars.size(), 5u);
  // With the source gone the same history works again: 5 bars to 4 on undo, and back to 5 on redo.
  e.session.chart.notation.source.reset();
  run({MenuCommand::Undo});
  EXPECT_EQ(e.session.chart.bars.size(), 4u);
  run({MenuCommand::Redo});
  EXPECT_EQ(e.session.chart.bars.size(), 5u);
}

TEST_F(Commands, CommandsThatOpenSomething) {
  struct Case {
    MenuCommand command;
    // Reads the editor after the command; some cases also require another field to have been
    // cleared.
    std::function<bool(const VaroviApp&)> opened;
  };
  const Case cases[] = {
      {{MenuCommand::NewFromTemplate}, [](const VaroviApp& e) { return e.start_dialog_open && !e.start_templates_page; }},
      {{MenuCommand::TypeVarovi}, [](const VaroviApp& e) { return e.text_entry_open && e.text_entry_focus; }},
      {{MenuCommand::EditTitle}, [](const VaroviApp& e) { return e.title_editing && !e.chord_editor; }},
      {{MenuCommand::ChartSettings}, [](const VaroviApp& e) { return e.chart_settings_open && e.release_focus; }},
      {{MenuCommand::GeneralSettings}, [](const VaroviApp& e) { return e.general_settings_open && e.release_focus; }},
  };
  for (const Case& c : cases) {
    VaroviApp& e = make_editor();
    // Both are set beforehand so that the template and title cases prove the command clears them,
    // rather than finding them clear.
    e.start_templates_page = true;
    e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
    run(c.command);
    EXPECT_TRUE(c.opened(e)) << c.command.name();
  }
}

TEST_F(Commands, EditSectionOpensOnTheSelectedBar) {
  VaroviApp& e = make_editor();
  model::Chart chart = e.session.chart;
  chart.bars[2].section = "Bridge";
  // One note in bar 2 and one rest in bar 3 give the references used below something real to point
  // at.
  chart.bars[2].notation.notes.push_back(notation::MidiNote{});
  chart.bars[3].notation.rests.push_back(notation::Rest{0, 0, 0, notation::NoteDuration::Quarter});
  e.session.chart = *model::Chart::normalize(chart);
  // The cases run from the strongest source to the weakest. The first sets note, rest and cursor
  // together and expects the note's bar 2; each later case drops the strongest one left.
  const struct {
    const char* name;
    std::function<void(VaroviApp&)> select;
    std::size_t bar;
  } cases[] = {
      {"the selected note's bar", [](VaroviApp& v) { v.score.selected_note = app::NotationRef{2, 0}; v.score.selected_rest = app::NotationRef{3, 0}; v.selection = at(1, 0); }, 2},
      {"the selected rest's bar", [](VaroviApp& v) { v.score.selected_rest = app::NotationRef{3, 0}; v.selection = at(1, 0); }, 3},
      {"the cursor's bar", [](VaroviApp& v) { v.selection = at(1, 0); }, 1},
      {"bar 0", [](VaroviApp&) {}, 0},
  };
  for (const auto& c : cases) {
    // An editor left open, or a selection from the case before, would decide the bar instead of
    // this case's own.
    e.section_editor.reset();
    e.selection = {};
    e.score.clear_selection();
    c.select(e);
    run({MenuCommand::EditSection});
    ASSERT_TRUE(e.section_editor) << c.name;
    EXPECT_EQ(e.section_editor->bar, c.bar) << c.name;
    // Only bar 2 was given a section, so the other bars must open with empty text.
    EXPECT_EQ(e.section_editor->text, c.bar == 2 ? "Bridge" : "") << c.name;
    EXPECT_TRUE(e.section_editor->focus_request) << c.name;
  }
}

TEST_F(Commands, AddStaffShowsTheStaves) {
  VaroviApp& e = make_editor();
  // Adding a staff also makes the notation visible within one undo step; hiding it again is the
  // second.
  run({MenuCommand::AddStaff});
  EXPECT_EQ(e.session.chart.notation.staves.size(), 2u);
  EXPECT_TRUE(e.session.chart.notation.visible);
  run({MenuCommand::StaffView});
  EXPECT_FALSE(e.session.chart.notation.visible);
  EXPECT_EQ(e.undo.size(), 2u);
}

TEST_F(Commands, EveryDialogCountsForNoModal) {
  // Each entry opens one dialog by setting its state directly, without a command.
  const struct {
    const char* name;
    std::function<void(VaroviApp&)> open;
  } dialogs[] = {
      {"chord editor", [](VaroviApp& e) { e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0}; }},
      {"import dialog", [](VaroviApp& e) { e.import.dialog_open = true; }},
      {"shared-library dialog", [](VaroviApp& e) { e.sync_dialog_open = true; }},
      {"library item dialog", [](VaroviApp& e) { e.file_edit = app::FileEditDialog{}; }},
      {"chart settings", [](VaroviApp& e) { e.chart_settings_open = true; }},
      {"general settings", [](VaroviApp& e) { e.general_settings_open = true; }},
      {"account profile", [](VaroviApp& e) { e.account_profile_open = true; }},
      {"new item", [](VaroviApp& e) { e.creation = app::Creation{}; }},
      {"section editor", [](VaroviApp& e) { e.section_editor = app::SectionEditor{}; }},
      {"signature popover", [](VaroviApp& e) { e.score_popover.kind = score_view::ScorePopover::Kind::Clef; }},
  };
  VaroviApp& e = make_editor();
  for (const auto& d : dialogs) {
    d.open(e);
    const app::MenuState s = e.menu_state(h_.h.context());
    EXPECT_FALSE(s.no_modal) << d.name;
    // An open dialog clears no_modal only; editable is a separate answer and stays true.
    EXPECT_TRUE(s.editable) << d.name;
    e.close_popovers();
    // These two flags are cleared by hand next to close_popovers. The check that follows proves
    // nothing is left open, so the next round's result comes from its own dialog.
    e.import.dialog_open = e.sync_dialog_open = false;
    EXPECT_TRUE(e.menu_state(h_.h.context()).no_modal) << d.name;
  }
  // Not dialogs for this test: the start screen and the typed chord entry.
  e.start_dialog_open = e.text_entry_open = true;
  EXPECT_TRUE(e.menu_state(h_.h.context()).no_modal);
}

}  // namespace
}  // namespace app_test
