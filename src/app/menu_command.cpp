/*
 * Gives a menu command its name and decides, from the MenuState passed in, whether it can be used.
 * The command's tag selects both the entry in a name table and the case in a switch, and the
 * payload matters only for choosing a tab. A tag unknown to either lookup is tolerated: it is
 * named "?" and counts as disabled.
 */
#include "app/menu_command.h"

#include <array>

namespace app {

namespace {

// Indexed by tag, so the order must follow the tag values. Too many names fail to compile, but too
// few leave empty names at the end without an error.
constexpr std::array<std::string_view, MenuCommand::COUNT> NAMES = {
    "NewFile",           "NewTab",          "NewFolder",
    "OpenFile",          "ImportMusicFile", "Save",
    "SaveAs",            "ShareScore",      "NewFromTemplate",
    "TypeVarovi",        "DuplicateMeasures", "RepertoireHistory",
    "ExportPdf",         "ExportMusicXml",  "ExportMidi",
    "Print",             "CloseTab",        "ReopenClosedTab",
    "RestorePreviousVersion", "Copy",       "Cut",
    "Paste",             "SelectAll",       "Undo",
    "Redo",              "CopyChartAsText", "AddMeasure",
    "AddStaff",          "EditSection",     "EditTitle",
    "ChartSettings",     "GeneralSettings", "ShowFileExplorer",
    "StaffView",         "ZenMode",         "AlwaysOnTop",
    "EnlargeVarovi",     "ShrinkVarovi",    "ResetZoom",
    "FixedMeasuresPerRow", "MeasuresPerRow", "NextTab",
    "PreviousTab",       "SelectTab",       "RefreshFiles",
};

}  // namespace

std::string_view MenuCommand::name() const {
  return tag < NAMES.size() ? NAMES[tag] : std::string_view("?");
}

bool MenuCommand::enabled_in(const MenuState& s) const {
  switch (tag) {
    case NewFile:
    case NewTab:
    case OpenFile:
    case ImportMusicFile:
    case NewFromTemplate:
    case RepertoireHistory:
    case CloseTab:
    case RestorePreviousVersion:
    case GeneralSettings:
    case ShowFileExplorer:
    case ZenMode:
    case AlwaysOnTop:
      return true;
    case NewFolder:
    case RefreshFiles:
      return s.has_workspace;
    case Save:
    case SaveAs:
    case ShareScore:
    case ExportPdf:
    case ExportMusicXml:
    case ExportMidi:
    case Print:
      return s.files_free;
    case TypeVarovi:
    case DuplicateMeasures:
    case AddMeasure:
    case AddStaff:
    case EditSection:
    case EditTitle:
    case ChartSettings:
    case StaffView:
    case EnlargeVarovi:
    case ShrinkVarovi:
    case ResetZoom:
    case FixedMeasuresPerRow:
    case MeasuresPerRow:
      return s.editable;
    case ReopenClosedTab:
      return s.can_reopen_tab;
    case Copy:
    case SelectAll:
      // A focused text field can serve these even while a modal is open; the chart can only
      // without one.
      return s.text_focused || s.no_modal;
    case CopyChartAsText:
      return s.no_modal;
    case Cut:
      return s.text_focused || (s.editable && s.no_modal);
    case Paste:
      return s.text_focused || s.editable;
    case Undo:
      return s.text_focused || s.can_undo;
    case Redo:
      return s.text_focused || s.can_redo;
    case NextTab:
    case PreviousTab:
      return s.tab_titles.size() > 1;
    case SelectTab:
      // The payload is a zero-based tab index: with three tabs, 0 to 2 are enabled.
      return payload < s.tab_titles.size();
  }
  // Reached by a tag without a case above, so a new command stays disabled until it is listed.
  return false;
}

}  // namespace app
