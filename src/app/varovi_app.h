// The editor: one object per opened profile, built by the sign-in gate once a
// profile is chosen and run once per frame inside the desktop shell.
//
// It holds the profile's session (kept live: its chart, active file and
// unsaved flag are the current document's), the open tabs, the selections and
// the state of the editor's popovers and dialogs. Everything runs on the UI
// thread.
//
// So far the editor shows the current chart's title, its message (the
// workspace's message bar is still to come) and the print dialog when
// a document is handed to the printer, keeps the window state (title, window
// level, decorations, minimum size) in step with the session, records the
// window size, answers the menu snapshot, carries out the commands
// that need nothing beyond its own state (the sidebar, Zen Mode, Always on
// Top, Select All), asks for the clipboard's text on Paste, hands Copy, Cut,
// Select All, Undo and Redo to a focused text field, and saves the session. Every other command is accepted by
// its enable rule and then does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_command.h"
#include "app/profile_files.h"
#include "model/chart.h"
#include "storage/store.h"
#include "sync/settings.h"
#include "ui/context.h"
#include "ui/frame.h"

namespace app {

inline constexpr std::string_view kRecoveredNotice =
    "Recovered unsaved changes. Use Save As before opening another file.";
// Beside the message while the editor is locked: the message cannot be dismissed.
inline constexpr std::string_view kLockedHint = "Open another chart or create a new one to continue.";
inline constexpr std::string_view kUnsavedTabNotice =
    "Unsaved changes. Use Save As to keep them if the original file has changed.";

// The chart selection: a chord cell, and while a measure range is selected
// the range's other end.
struct SheetSelection {
  std::optional<std::pair<std::size_t, std::size_t>> cursor;  // (bar, chord)
  std::optional<std::size_t> anchor;                          // bar
  friend bool operator==(const SheetSelection&, const SheetSelection&) = default;
};

// A note or rest of the score view: its bar and its index in that bar's list.
struct NotationRef {
  std::size_t bar = 0;
  std::size_t index = 0;
  friend bool operator==(const NotationRef&, const NotationRef&) = default;
};

// One open document. The tab at `current_tab` is a stale copy of the editor's
// own fields until `store_current_tab` refreshes it.
struct Tab {
  model::Chart chart;
  std::optional<std::filesystem::path> file;
  bool dirty = false;
  SheetSelection selection;
  std::optional<NotationRef> selected_note;
  std::optional<NotationRef> selected_rest;
  std::optional<std::string> notice;
  std::uint64_t id = 0;

  static Tab from_stored(const StoredTab& stored, std::uint64_t id);
};

// The new-chart / new-folder dialog.
struct Creation {
  enum class Kind : std::uint8_t { Chart, Folder };
  std::filesystem::path folder;
  Kind kind = Kind::Chart;
  std::string name;
};

struct SectionEditor {
  std::size_t bar = 0;
  std::string text;
};

class VaroviApp {
 public:
  // Builds the editor for the profile in `store` from the result of reading
  // its session file. An unreadable session starts the editor locked on a
  // fresh session, with the read error as its status message. Sync is not
  // part of the editor yet: `pairing` and `sync_enabled` are dropped.
  VaroviApp(ui::Context& ctx, storage::Store store, std::expected<Session, std::string> session,
            std::optional<library_sync::Pairing> pairing, bool sync_enabled, ProfileFiles files);
  VaroviApp(const VaroviApp&) = delete;
  VaroviApp& operator=(const VaroviApp&) = delete;

  // The editor's frame, drawn in `area` (the window below the menu bar).
  void ui(ui::Context& ctx, ui::Rect area, const ui::Frame& frame);

  // The menu snapshot; changes nothing.
  MenuState menu_state(const ui::Context& ctx) const;
  // The same written into `out`, reusing its storage (the shell's per-frame call).
  void menu_state_into(const ui::Context& ctx, MenuState& out) const;
  // Carries the command out after its enable rule; a refused command has no effect.
  void run_command(ui::Context& ctx, MenuCommand command);
  // Ends the editor before the window closes: drops pending opens and saves the session.
  void on_exit();

  // The current document may be edited now.
  bool editable() const;
  // One (title, file) per tab, the current tab's from the live fields;
  // "Untitled" for an empty title.
  std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> tab_titles() const;

  void save_session();
  void store_current_tab();
  void apply_window_state(ui::Context& ctx) const;
  void toggle_zen(ui::Context& ctx);
  void close_popovers();

  // --- State (what the diagnostics report and the sign-in gate read) ---
  Session session;
  storage::Store store;
  SheetSelection selection;
  std::optional<NotationRef> selected_note;
  std::optional<NotationRef> selected_rest;
  std::vector<Tab> tabs;
  std::size_t current_tab = 0;
  std::optional<std::string> document_notice;
  std::optional<std::string> status_message;
  std::optional<std::filesystem::path> pending_open;
  std::optional<std::filesystem::path> deferred_open;
  bool locked = false;
  std::string title_text;
  bool title_editing = false;
  std::optional<std::pair<std::size_t, std::size_t>> chord_editor;  // (bar, chord)
  std::optional<SectionEditor> section_editor;
  std::optional<Creation> creation;
  bool chart_settings_open = false;
  bool general_settings_open = false;
  bool account_profile_open = false;
  bool paste_open = false;
  bool release_focus = false;
  // The last session save that failed, or while locked the reason no
  // session can be saved; cleared by a successful save.
  std::optional<std::string> save_error;
  bool sign_out_requested = false;
  std::string window_title;  // the chart title the window title was last set for

 private:
  void record_window_size(const ui::Context& ctx);
  void draw_sheet(ui::Context& ctx, ui::Rect area);
  void draw_status_line(ui::Context& ctx, float width);
  void record_save_error(std::string message);
  void update_window_title(ui::Context& ctx);

  ProfileFiles files_;
  std::uint64_t next_tab_id_ = 1;
};

// What a focused text field is handed in place of the command: Copy, Cut,
// Select All (Command+A), Undo (Command+Z) and Redo (Command+Shift+Z); the
// field performs them in its next pass. None for the other commands.
std::optional<ui::Event> text_field_event(MenuCommand::Tag tag);

// "{} — Varnok".
std::string window_title_for(std::string_view chart_title);

}  // namespace app
