#include "app/menu_command.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using app::MenuCommand;
using app::MenuState;

MenuState sample_state() {
  MenuState s;
  s.tab_titles = {"Blue Bossa", "Autumn Leaves •"};
  s.active_tab = 1;
  s.zoom = 100.0f;
  s.bars_per_row = 4;
  return s;
}

TEST(MenuState, EveryFieldTakesPartInEquality) {
  struct Case {
    const char* field;
    std::function<void(MenuState&)> change;
  };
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

TEST(MenuState, ZoomIsComparedAsANumber) {
  MenuState a = sample_state(), b = sample_state();
  a.zoom = 0.0f;
  b.zoom = -0.0f;
  EXPECT_EQ(a, b);
  a.zoom = b.zoom = std::nanf("");
  EXPECT_NE(a, b);
}

TEST(MenuCommand, NamesAreTheCommandsOwnInNumberOrder) {
  std::set<std::string> names;
  for (std::size_t tag = 0; tag < MenuCommand::COUNT; ++tag) {
    names.insert(std::string(MenuCommand{static_cast<MenuCommand::Tag>(tag)}.name()));
  }
  EXPECT_EQ(names.size(), MenuCommand::COUNT);
  EXPECT_EQ(MenuCommand{MenuCommand::NewFile}.name(), "NewFile");
  EXPECT_EQ(MenuCommand{MenuCommand::ChartSettings}.name(), "ChartSettings");
  EXPECT_EQ(MenuCommand::measures_per_row(3).name(), "MeasuresPerRow");
  EXPECT_EQ(MenuCommand{MenuCommand::RefreshFiles}.name(), "RefreshFiles");
  EXPECT_EQ(MenuCommand::RefreshFiles, 44);
}

TEST(MenuCommand, PayloadTakesPartInEquality) {
  EXPECT_EQ(MenuCommand::measures_per_row(3), MenuCommand::measures_per_row(3));
  EXPECT_NE(MenuCommand::measures_per_row(3), MenuCommand::measures_per_row(4));
  EXPECT_NE(MenuCommand::select_tab(0), MenuCommand::select_tab(1));
  EXPECT_EQ(MenuCommand::select_tab(7).tab_index(), 7u);
  EXPECT_EQ(MenuCommand::measures_per_row(16).bars_per_row(), 16);
}

TEST(MenuCommand, SelectTabNeedsAnExistingTab) {
  const MenuState s = sample_state();  // two tabs
  EXPECT_TRUE(MenuCommand::select_tab(0).enabled_in(s));
  EXPECT_TRUE(MenuCommand::select_tab(1).enabled_in(s));
  EXPECT_FALSE(MenuCommand::select_tab(2).enabled_in(s));
  EXPECT_FALSE(MenuCommand::select_tab(0).enabled_in(MenuState{}));
}

}  // namespace
