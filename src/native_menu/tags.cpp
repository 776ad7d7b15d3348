/*
 * Maps menu commands to integer item tags and back. TAGGED is the single source for the commands
 * without payload: tag_table() inverts it at compile time, so both directions follow from one
 * list, and reordering that list renumbers the items. Commands with a payload bypass the table and
 * carry their number as an offset from a base, which the reverse mapping subtracts again.
 */
#include "native_menu/tags.h"

#include <array>

namespace native_menu {

namespace {

using app::MenuCommand;

// Index: tag - 1, for tags 1 to 43.
constexpr std::array<MenuCommand::Tag, 43> TAGGED = {
    MenuCommand::NewFile,           // 1
    MenuCommand::NewTab,            // 2
    MenuCommand::NewFolder,         // 3
    MenuCommand::OpenFile,          // 4
    MenuCommand::Save,              // 5
    MenuCommand::SaveAs,            // 6
    MenuCommand::ShareScore,        // 7
    MenuCommand::NewFromTemplate,   // 8
    MenuCommand::TypeVarovi,        // 9
    MenuCommand::DuplicateMeasures, // 10
    MenuCommand::RepertoireHistory, // 11
    MenuCommand::ExportPdf,         // 12
    MenuCommand::ExportMusicXml,    // 13
    MenuCommand::ExportMidi,        // 14
    MenuCommand::Print,             // 15
    MenuCommand::CloseTab,          // 16
    MenuCommand::ReopenClosedTab,   // 17
    MenuCommand::RestorePreviousVersion,  // 18
    MenuCommand::Copy,              // 19
    MenuCommand::Cut,               // 20
    MenuCommand::Paste,             // 21
    MenuCommand::SelectAll,         // 22
    MenuCommand::Undo,              // 23
    MenuCommand::Redo,              // 24
    MenuCommand::CopyChartAsText,   // 25
    MenuCommand::AddMeasure,        // 26
    MenuCommand::EditSection,       // 27
    MenuCommand::EditTitle,         // 28
    MenuCommand::ChartSettings,     // 29
    MenuCommand::GeneralSettings,   // 30
    MenuCommand::ShowFileExplorer,  // 31
    MenuCommand::ZenMode,           // 32
    MenuCommand::AlwaysOnTop,       // 33
    MenuCommand::EnlargeVarovi,     // 34
    MenuCommand::ShrinkVarovi,      // 35
    MenuCommand::ResetZoom,         // 36
    MenuCommand::FixedMeasuresPerRow,  // 37
    MenuCommand::NextTab,           // 38
    MenuCommand::PreviousTab,       // 39
    MenuCommand::RefreshFiles,      // 40
    MenuCommand::StaffView,         // 41
    MenuCommand::AddStaff,          // 42
    MenuCommand::ImportMusicFile,   // 43
};

constexpr std::array<std::int64_t, MenuCommand::COUNT> tag_table() {
  std::array<std::int64_t, MenuCommand::COUNT> tags{};
  // The command's enum value is the index and its place in TAGGED plus one is the tag, so the
  // entry at index 4 gets tag 5. A command left out of TAGGED keeps 0, which command_for_tag()
  // maps to nothing.
  for (std::size_t i = 0; i < TAGGED.size(); ++i) tags[TAGGED[i]] = static_cast<std::int64_t>(i) + 1;
  return tags;
}

constexpr auto TAGS = tag_table();

}  // namespace

std::int64_t tag_for(MenuCommand command) {
  switch (command.tag) {
    case MenuCommand::MeasuresPerRow:
      return MEASURES_PER_ROW_TAG_BASE + command.bars_per_row();
    case MenuCommand::SelectTab:
      return TAB_TAG_BASE + static_cast<std::int64_t>(command.tab_index());
    default:
      return TAGS[command.tag];
  }
}

std::optional<MenuCommand> command_for_tag(std::int64_t tag) {
  // The base itself is outside the range: 104 gives 4 bars per row, while 100 and 117 name no
  // command.
  if (tag > MEASURES_PER_ROW_TAG_BASE && tag <= MEASURES_PER_ROW_TAG_BASE + 16) {
    return MenuCommand::measures_per_row(static_cast<std::uint8_t>(tag - MEASURES_PER_ROW_TAG_BASE));
  }
  // This range has no upper end, as the number of tabs is not bounded here: 1000 is tab 0 and 1002
  // is tab 2.
  if (tag >= TAB_TAG_BASE) return MenuCommand::select_tab(static_cast<std::size_t>(tag - TAB_TAG_BASE));
  if (tag >= 1 && tag <= static_cast<std::int64_t>(TAGGED.size())) return MenuCommand{TAGGED[tag - 1]};
  return std::nullopt;
}

}  // namespace native_menu
