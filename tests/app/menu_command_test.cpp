/*
 * Checks the values behind the application menu: the MenuState snapshot, compared field by field,
 * and the MenuCommand tags and payloads that enabled_in() judges against such a snapshot.
 * sample_state() supplies a two-tab snapshot to the equality and tab-range tests, while the
 * enable-rule test builds its own one-tab snapshots. That last test crosses a list of snapshots
 * with a table of commands in tag order, so adding or moving a tag means editing the table, and
 * the literal number of RefreshFiles too if it shifts. The tests share no mutable state and can
 * run in any order.
 */
#include "app/menu_command.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::MenuCommand;
using app::MenuState;

// The flags are left at their defaults, which must be false: the equality cases switch each flag
// on and expect a difference. active_tab is 1 rather than 0 so that setting it to 0 counts as a
// change.
MenuState sample_state() {
  MenuState s;
  s.tab_titles = {"Blue Bossa", "Autumn Leaves •"};
  s.active_tab = 1;
  s.zoom = 100.0f;
  s.bars_per_row = 4;
  return s;
}

// Each case alters one field of a fresh sample, so an unexpected equality points at exactly the
// field that operator== skips. A field added to MenuState is covered once it has a row here.
TEST(MenuState, EveryFieldTakesPartInEquality) {
  struct Case {
    const char* field;
    std::function<void(MenuState&)> change;
  };
  // Each lambda has to move its field off the value in sample_state(), or the case fails for the
  // wrong reason: zoom goes from 100 to 110, bars_per_row from 4 to 5, and the first title loses
  // its trailing bullet while the tab count stays at two.
  const Case cases[] = {
      {"tab_titles text", [](MenuState& s) { s.tab_titles[1] = "Autumn Leaves"; }},
      {"tab_titles count", [](MenuState& s) { s.tab_titles.push_back("Blue Bossa"); }},
      {"active_tab", [](MenuState& s) { s.active_tab = 0; }},
      {"zoom", [](MenuState& s) { s.zoom = 110.0f; }},
      {"editable", [](MenuState& s) { s.editable = true; }},
      {"files_free", [](MenuState& s) { s.files_free = true; }},
      {"no_modal", [](MenuState& s) { s.no_modal = true; }},
      {"can_undo", [](MenuState& s) { s.can_undo = true; }},
      {"can_redo", [](MenuState& s) { s.can_redo = true; }},
      {"can_reopen_tab", [](MenuState& s) { s.can_reopen_tab = true; }},
      {"text_focused", [](MenuState& s) { s.text_focused = true; }},
      {"has_workspace", [](MenuState& s) { s.has_workspace = true; }},
      {"explorer_visible", [](MenuState& s) { s.explorer_visible = true; }},
      {"staff_view", [](MenuState& s) { s.staff_view = true; }},
      {"zen", [](MenuState& s) { s.zen = true; }},
      {"always_on_top", [](MenuState& s) { s.always_on_top = true; }},
      {"fixed_per_row", [](MenuState& s) { s.fixed_per_row = true; }},
      {"bars_per_row", [](MenuState& s) { s.bars_per_row = 5; }},
  };
  EXPECT_EQ(sample_state(), sample_state());
  for (const Case& c : cases) {
    MenuState changed = sample_state();
    c.change(changed);
    EXPECT_NE(changed, sample_state()) << c.field;
  }
}

// Pins floating-point comparison for zoom. Comparing the bytes would give the opposite answer in
// both halves, since 0.0f and -0.0f differ in their sign bit and two copies of one NaN do not
// differ at all.
TEST(MenuState, ZoomIsComparedAsANumber) {
  MenuState a = sample_state(), b = sample_state();
  a.zoom = 0.0f;
  b.zoom = -0.0f;
  EXPECT_EQ(a, b);
  // Both sides get the same NaN, and NaN is unequal even to itself, so a snapshot holding one
  // never equals its own copy.
  a.zoom = b.zoom = std::nanf("");
  EXPECT_NE(a, b);
}

TEST(MenuCommand, NamesAreTheCommandsOwnInNumberOrder) {
  std::set<std::string> names;
  // Tags run from 0 to COUNT - 1 without gaps. The set drops repeated names, so its size reaches
  // COUNT only if no two commands share one.
  for (std::size_t tag = 0; tag < MenuCommand::COUNT; ++tag) {
    names.insert(std::string(MenuCommand{static_cast<MenuCommand::Tag>(tag)}.name()));
  }
  EXPECT_EQ(names.size(), MenuCommand::COUNT);
  EXPECT_EQ(MenuCommand{MenuCommand::NewFile}.name(), "NewFile");
  EXPECT_EQ(MenuCommand{MenuCommand::ChartSettings}.name(), "ChartSettings");
  EXPECT_EQ(MenuCommand::measures_per_row(3).name(), "MeasuresPerRow");
  EXPECT_EQ(MenuCommand{MenuCommand::RefreshFiles}.name(), "RefreshFiles");
  // RefreshFiles is the last tag, so 44 goes with a COUNT of 45. Inserting a command before it
  // changes this number.
  EXPECT_EQ(MenuCommand::RefreshFiles, 44);
}

TEST(MenuCommand, PayloadTakesPartInEquality) {
  EXPECT_EQ(MenuCommand::measures_per_row(3), MenuCommand::measures_per_row(3));
  EXPECT_NE(MenuCommand::measures_per_row(3), MenuCommand::measures_per_row(4));
  EXPECT_NE(MenuCommand::select_tab(0), MenuCommand::select_tab(1));
  EXPECT_EQ(MenuCommand::select_tab(7).tab_index(), 7u);
  EXPECT_EQ(MenuCommand::measures_per_row(16).bars_per_row(), 16);
}

// The index must be below the number of titles: with two tabs 0 and 1 pass and 2 is one past the
// end. A default MenuState has no tabs, so even index 0 is refused.
TEST(MenuCommand, SelectTabNeedsAnExistingTab) {
  const MenuState s = sample_state();  // two tabs
  EXPECT_TRUE(MenuCommand::select_tab(0).enabled_in(s));
  EXPECT_TRUE(MenuCommand::select_tab(1).enabled_in(s));
  EXPECT_FALSE(MenuCommand::select_tab(2).enabled_in(s));
  EXPECT_FALSE(MenuCommand::select_tab(0).enabled_in(MenuState{}));
}

// The enable rule of every command over snapshots that each allow one thing
// (one tab unless named). A row's mask marks the snapshots that enable it.
TEST(MenuCommand, EnableRulesOfEveryCommand) {
  // Starts from one tab and default flags, then lets `set` switch on a single thing, so an enabled
  // command can be traced to that one cause.
  auto with = [](auto set) {
    MenuState s;
    s.tab_titles = {"Untitled"};
    set(s);
    return s;
  };
  // The position in this list is the column in the masks: 0 is "nothing", 4 is "editable, no
  // modal", 10 is "two tabs". Inserting a snapshot shifts the columns of all the masks below.
  const std::vector<std::pair<const char*, MenuState>> fixtures = {
      {"nothing", with([](MenuState&) {})},
      {"editable", with([](MenuState& s) { s.editable = true; })},
      {"files free", with([](MenuState& s) { s.files_free = true; })},
      {"no modal", with([](MenuState& s) { s.no_modal = true; })},
      {"editable, no modal", with([](MenuState& s) { s.editable = s.no_modal = true; })},
      {"text focused", with([](MenuState& s) { s.text_focused = true; })},
      {"can undo", with([](MenuState& s) { s.can_undo = true; })},
      {"can redo", with([](MenuState& s) { s.can_redo = true; })},
      {"can reopen", with([](MenuState& s) { s.can_reopen_tab = true; })},
      {"workspace", with([](MenuState& s) { s.has_workspace = true; })},
      {"two tabs", with([](MenuState& s) { s.tab_titles.push_back("Two"); })},
  };
  // Columns in the order of `fixtures`.
  const std::string always = "xxxxxxxxxxx", editable = ".x..x......", files = "..x........";
  // Reading a mask: Cut is "....xx.....", columns 4 and 5, so it needs editable together with no
  // modal, or a focused text field; neither flag is enough alone. Paste also has column 1, so
  // editable suffices there.
  const std::vector<std::pair<MenuCommand, std::string>> rows = {
      {{MenuCommand::NewFile}, always},
      {{MenuCommand::NewTab}, always},
      {{MenuCommand::NewFolder}, ".........x."},
      {{MenuCommand::OpenFile}, always},
      {{MenuCommand::ImportMusicFile}, always},
      {{MenuCommand::Save}, files},
      {{MenuCommand::SaveAs}, files},
      {{MenuCommand::ShareScore}, files},
      {{MenuCommand::NewFromTemplate}, always},
      {{MenuCommand::TypeVarovi}, editable},
      {{MenuCommand::DuplicateMeasures}, editable},
      {{MenuCommand::RepertoireHistory}, always},
      {{MenuCommand::ExportPdf}, files},
      {{MenuCommand::ExportMusicXml}, files},
      {{MenuCommand::ExportMidi}, files},
      {{MenuCommand::Print}, files},
      {{MenuCommand::CloseTab}, always},
      {{MenuCommand::ReopenClosedTab}, "........x.."},
      {{MenuCommand::RestorePreviousVersion}, always},
      {{MenuCommand::Copy}, "...xxx....."},
      {{MenuCommand::Cut}, "....xx....."},
      {{MenuCommand::Paste}, ".x..xx....."},
      {{MenuCommand::SelectAll}, "...xxx....."},
      {{MenuCommand::Undo}, ".....xx...."},
      {{MenuCommand::Redo}, ".....x.x..."},
      {{MenuCommand::CopyChartAsText}, "...xx......"},
      {{MenuCommand::AddMeasure}, editable},
      {{MenuCommand::AddStaff}, editable},
      {{MenuCommand::EditSection}, editable},
      {{MenuCommand::EditTitle}, editable},
      {{MenuCommand::ChartSettings}, editable},
      {{MenuCommand::GeneralSettings}, always},
      {{MenuCommand::ShowFileExplorer}, always},
      {{MenuCommand::StaffView}, editable},
      {{MenuCommand::ZenMode}, always},
      {{MenuCommand::AlwaysOnTop}, always},
      {{MenuCommand::EnlargeVarovi}, editable},
      {{MenuCommand::ShrinkVarovi}, editable},
      {{MenuCommand::ResetZoom}, editable},
      {{MenuCommand::FixedMeasuresPerRow}, editable},
      {MenuCommand::measures_per_row(3), editable},
      {{MenuCommand::NextTab}, "..........x"},
      {{MenuCommand::PreviousTab}, "..........x"},
      {MenuCommand::select_tab(1), "..........x"},
      {{MenuCommand::RefreshFiles}, ".........x."},
  };
  ASSERT_EQ(rows.size(), MenuCommand::COUNT);
  for (std::size_t tag = 0; tag < rows.size(); ++tag) {
    const auto& [command, mask] = rows[tag];
    // The row index doubles as the tag, so a misplaced row stops the test here instead of
    // producing a run of misleading mask failures.
    ASSERT_EQ(command.tag, tag) << "rows follow the tags";
    for (std::size_t f = 0; f < fixtures.size(); ++f) {
      EXPECT_EQ(command.enabled_in(fixtures[f].second), mask[f] == 'x')
          << command.name() << " with " << fixtures[f].first;
    }
  }
}

}  // namespace
