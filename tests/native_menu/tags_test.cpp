/*
 * Pins the fixed numbering between menu commands and integer item tags, then follows a tag through
 * the menu target to the channel. The first three tests check tag_for and command_for_tag against
 * a hand-written table, against each other over a range, and for uniqueness. The next compares the
 * built menu bar with the same numbering. The last two hand tags to a MenuTarget, which turns them
 * back into commands, sends them over a channel and calls a repaint callback.
 */
#include "native_menu/tags.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "channel/channel.h"
#include "native_menu/menu_bar.h"
#include "native_menu/recording_backend.h"
#include "native_menu/target.h"

namespace {

using app::MenuCommand;
using native_menu::command_for_tag;
using native_menu::tag_for;
using native_menu::test_support::describe;

// The item tags as the menu bar defines them.
const std::map<std::int64_t, MenuCommand> TAGS = {
    {1, {MenuCommand::NewFile}},          {2, {MenuCommand::NewTab}},
    {3, {MenuCommand::NewFolder}},        {4, {MenuCommand::OpenFile}},
    {5, {MenuCommand::Save}},             {6, {MenuCommand::SaveAs}},
    {7, {MenuCommand::ShareScore}},       {8, {MenuCommand::NewFromTemplate}},
    {9, {MenuCommand::TypeVarovi}},       {10, {MenuCommand::DuplicateMeasures}},
    {11, {MenuCommand::RepertoireHistory}}, {12, {MenuCommand::ExportPdf}},
    {13, {MenuCommand::ExportMusicXml}},  {14, {MenuCommand::ExportMidi}},
    {15, {MenuCommand::Print}},           {16, {MenuCommand::CloseTab}},
    {17, {MenuCommand::ReopenClosedTab}}, {18, {MenuCommand::RestorePreviousVersion}},
    {19, {MenuCommand::Copy}},            {20, {MenuCommand::Cut}},
    {21, {MenuCommand::Paste}},           {22, {MenuCommand::SelectAll}},
    {23, {MenuCommand::Undo}},            {24, {MenuCommand::Redo}},
    {25, {MenuCommand::CopyChartAsText}}, {26, {MenuCommand::AddMeasure}},
    {27, {MenuCommand::EditSection}},     {28, {MenuCommand::EditTitle}},
    {29, {MenuCommand::ChartSettings}},   {30, {MenuCommand::GeneralSettings}},
    {31, {MenuCommand::ShowFileExplorer}}, {32, {MenuCommand::ZenMode}},
    {33, {MenuCommand::AlwaysOnTop}},     {34, {MenuCommand::EnlargeVarovi}},
    {35, {MenuCommand::ShrinkVarovi}},    {36, {MenuCommand::ResetZoom}},
    {37, {MenuCommand::FixedMeasuresPerRow}}, {38, {MenuCommand::NextTab}},
    {39, {MenuCommand::PreviousTab}},     {40, {MenuCommand::RefreshFiles}},
    {41, {MenuCommand::StaffView}},       {42, {MenuCommand::AddStaff}},
    {43, {MenuCommand::ImportMusicFile}}, {101, MenuCommand::measures_per_row(1)},
    {103, MenuCommand::measures_per_row(3)}, {116, MenuCommand::measures_per_row(16)},
    {1000, MenuCommand::select_tab(0)},   {1002, MenuCommand::select_tab(2)},
    {1031, MenuCommand::select_tab(31)},
};

// Both directions are checked per row, so a changed number fails even if the two functions still
// agree with each other. Payload tags are a base plus the payload: 103 is 100 + 3 measures per
// row, 1002 is 1000 + tab index 2.
TEST(Tags, FollowTheTable) {
  for (const auto& [tag, command] : TAGS) {
    EXPECT_EQ(tag_for(command), tag) << describe(command);
    EXPECT_EQ(command_for_tag(tag), command) << tag;
  }
}

// Sweeps past both ends of the numbering, from negative tags to beyond the last tab tag in the
// table. Tags of 1000 and up need only survive the round trip; the count below covers the smaller
// ones.
TEST(Tags, AreExactInversesAndEveryOtherTagNamesNothing) {
  int named_below_1000 = 0;
  for (std::int64_t tag = -3; tag < 1100; ++tag) {
    const auto command = command_for_tag(tag);
    if (!command) continue;
    EXPECT_EQ(tag_for(*command), tag) << describe(*command);
    if (tag < 1000) ++named_below_1000;
  }
  // Tags 1 to 43 and 101 to 116, 59 in total. A stray tag in a gap that happened to round-trip
  // would raise this count.
  EXPECT_EQ(named_below_1000, 43 + 16);
  // The neighbours of the ranges: 0 before 1, 44 after 43, 100 and 117 around 101 to 116, and 999
  // just below the first tab.
  for (std::int64_t tag : {-1, 0, 44, 100, 117, 999}) EXPECT_FALSE(command_for_tag(tag)) << tag;
}

TEST(Tags, MapOneToOneOntoTheCommands) {
  // Every command but the two with payloads has one tag of 1 to 43, and no
  // two commands share one.
  std::set<std::int64_t> seen;
  // The cast relies on the enumerators running from 0 to COUNT - 1 without gaps.
  for (std::size_t number = 0; number < MenuCommand::COUNT; ++number) {
    const MenuCommand command{static_cast<MenuCommand::Tag>(number)};
    if (command.tag == MenuCommand::MeasuresPerRow || command.tag == MenuCommand::SelectTab) continue;
    const std::int64_t tag = tag_for(command);
    EXPECT_GE(tag, 1);
    EXPECT_LE(tag, 43);
    EXPECT_TRUE(seen.insert(tag).second) << describe(command) << " shares tag " << tag;
  }
  // With the bounds and uniqueness above, 43 distinct values leave no number from 1 to 43 unused.
  EXPECT_EQ(seen.size(), 43u);
}

TEST(Tags, EveryItemCarriesItsCommandsTagAndEveryCommandHasAnItem) {
  const auto bar = native_menu::build_menu_bar();
  std::set<std::string> commands;
  std::set<std::int64_t> tags;
  for (native_menu::ItemId id : bar.command_items) {
    const auto& item = bar.items[id];
    EXPECT_EQ(item.tag, tag_for(item.command)) << item.title;
    EXPECT_TRUE(tags.insert(item.tag).second) << item.title;
    // The described text includes the payload, so MeasuresPerRow(3) and MeasuresPerRow(4) count as
    // two commands.
    EXPECT_TRUE(commands.insert(describe(item.command)).second) << item.title;
  }
  // 43 commands without payload, the sixteen measures-per-row items; the
  // tab items come with the first state.
  EXPECT_EQ(commands.size(), 43u + 16u);
  // The converse of the loop above: a command added to the enum without a menu item fails here by
  // name.
  for (std::size_t number = 0; number < MenuCommand::COUNT; ++number) {
    const MenuCommand command{static_cast<MenuCommand::Tag>(number)};
    if (command.tag == MenuCommand::MeasuresPerRow || command.tag == MenuCommand::SelectTab) continue;
    EXPECT_TRUE(commands.contains(describe(command))) << describe(command);
  }
}

TEST(MenuTarget, SendsTheTagsCommandAndAsksForOneRepaint) {
  auto [tx, rx] = channel::channel<MenuCommand>();
  int repaints = 0;
  // The callback holds a reference to repaints, so the counter is declared before the target and
  // outlives it.
  native_menu::MenuTarget target(std::move(tx), [&] { ++repaints; });
  target.action(116);
  target.action(1002);
  target.action(44);  // names no command: nothing sent, no repaint
  EXPECT_EQ(rx.try_recv(), MenuCommand::measures_per_row(16));
  EXPECT_EQ(rx.try_recv(), MenuCommand::select_tab(2));
  // An empty channel after two receives shows that tag 44 queued nothing.
  EXPECT_FALSE(rx.try_recv());
  EXPECT_EQ(repaints, 2);
}

TEST(MenuTarget, DropsTheCommandWithoutRepaintWhenTheReceiverIsGone) {
  auto [tx, rx] = channel::channel<MenuCommand>();
  int repaints = 0;
  native_menu::MenuTarget target(std::move(tx), [&] { ++repaints; });
  // Closed before the action, so tag 5 (Save) is a valid command whose send fails; the repaint
  // depends on the send succeeding.
  rx.close();
  target.action(5);
  EXPECT_EQ(repaints, 0);
}

}  // namespace
