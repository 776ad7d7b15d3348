// The editor's commands and the snapshot that enables them.
//
// A `MenuCommand` is what the menu bar, the app menu and several shortcuts
// send to the editor; `MenuState` is the editor's snapshot that decides which
// of them are allowed right now. Both are plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct MenuState;

struct MenuCommand {
  enum Tag : std::uint8_t {
    NewFile = 0,
    NewTab = 1,
    NewFolder = 2,
    OpenFile = 3,
    ImportMusicFile = 4,
    Save = 5,
    SaveAs = 6,
    ShareScore = 7,
    NewFromTemplate = 8,
    TypeVarovi = 9,
    DuplicateMeasures = 10,
    RepertoireHistory = 11,
    ExportPdf = 12,
    ExportMusicXml = 13,
    ExportMidi = 14,
    Print = 15,
    CloseTab = 16,
    ReopenClosedTab = 17,
    RestorePreviousVersion = 18,
    Copy = 19,
    Cut = 20,
    Paste = 21,
    SelectAll = 22,
    Undo = 23,
    Redo = 24,
    CopyChartAsText = 25,
    AddMeasure = 26,
    AddStaff = 27,
    EditSection = 28,
    EditTitle = 29,
    ChartSettings = 30,
    GeneralSettings = 31,
    ShowFileExplorer = 32,
    StaffView = 33,
    ZenMode = 34,
    AlwaysOnTop = 35,
    EnlargeVarovi = 36,
    ShrinkVarovi = 37,
    ResetZoom = 38,
    FixedMeasuresPerRow = 39,
    MeasuresPerRow = 40,  // payload: measures per row, 1 to 16
    NextTab = 41,
    PreviousTab = 42,
    SelectTab = 43,  // payload: tab index
    RefreshFiles = 44,
  };
  static constexpr std::size_t COUNT = 45;

  Tag tag = NewFile;
  // Only MeasuresPerRow and SelectTab carry one; 0 for every other command.
  std::size_t payload = 0;

  static constexpr MenuCommand measures_per_row(std::uint8_t n) { return {MeasuresPerRow, n}; }
  static constexpr MenuCommand select_tab(std::size_t index) { return {SelectTab, index}; }

  // The payload of MeasuresPerRow and of SelectTab.
  std::uint8_t bars_per_row() const { return static_cast<std::uint8_t>(payload); }
  std::size_t tab_index() const { return payload; }

  // The command's name without its payload ("NewFile", "MeasuresPerRow").
  std::string_view name() const;
  // The command's enable rule, the one that both the menu bar and the
  // dispatcher apply.
  bool enabled_in(const MenuState& state) const;

  friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

// The editor's menu snapshot, compared field by field with the last one the
// menu bar applied.
struct MenuState {
  // One per open tab, in tab order: the title, with " •" after it when the
  // tab has unsaved changes.
  std::vector<std::string> tab_titles;
  std::size_t active_tab = 0;
  float zoom = 0.0f;
  bool editable = false;        // the editor accepts document edits now
  bool files_free = false;      // saving, exporting, printing and sharing are allowed
  bool no_modal = false;        // no dialog, popover or chord editor is open
  bool can_undo = false;        // an undo step exists and edits are allowed
  bool can_redo = false;        // a redo step exists and edits are allowed
  bool can_reopen_tab = false;  // a closed tab exists and fewer than 32 tabs are open
  bool text_focused = false;    // a text field has keyboard focus
  bool has_workspace = false;   // a library folder root exists
  bool explorer_visible = false;
  bool staff_view = false;
  bool zen = false;
  bool always_on_top = false;
  bool fixed_per_row = false;
  std::uint8_t bars_per_row = 0;

  friend bool operator==(const MenuState&, const MenuState&) = default;
};

}  // namespace app
