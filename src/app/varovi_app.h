// The editor: one object per opened profile, built by the sign-in gate once a
// profile is chosen and run once per frame inside the desktop shell.
//
// It holds the profile's session (kept live: its chart, active file and
// unsaved flag are the current document's), the open tabs, the selections,
// the current document's undo and redo history, the owners of the background
// work (the file explorer, the player, the session writer) and the state of
// the editor's popovers and dialogs. Everything runs on the UI thread.
//
// Every change of the current chart passes one door, `apply_edit`; undo and
// redo swap whole charts; documents move between the editor's own fields and
// their tabs. Each change sends a Write of the current file to the explorer
// worker and hands the session to its writer thread.
//
// Its frame runs in a fixed order of steps (frame.h): the workers' results,
// the keys, playback and the playhead, the panels, the sheet with the chart
// under its editable title, the sheet's actions, the dialogs and the window
// title. So far the frame draws the sheet, its message and the print dialog
// when a document is handed to the printer; it keeps the window state in
// step with the session, answers the menu snapshot and carries out the
// menu's commands (those whose dialogs are still to come are accepted by
// their enable rule and then do nothing), edits chords and measures around
// the selection, keeps the measure clipboard, runs the keyboard's shortcuts
// and editing keys and enters the notes of a MIDI keyboard.
//
// The code is spread by topic:
//   varovi_app.cpp ..... start-up, menu snapshot and commands, window state and zoom
//   frame.cpp .......... the frame's steps in their order, the playhead, the message
//   sheet_host.cpp ..... the sheet column and its grip, the view pass, the heading, the off-screen pass
//   title_field.cpp .... the chart's title field
//   view_actions.cpp ... the views' actions and the measure drag
//   history.cpp ........ the editing gate, apply_edit, undo and redo, selections, popovers
//   tabs.cpp ........... the tab record and every tab operation
//   measure_edits.cpp .. chord and measure commands around the selection
//   clipboard.cpp ...... copy, cut and paste, measure replacement
//   score_actions.cpp .. the score view's edits, signature edits, the view switch
//   score_keys.cpp ..... the score's single keys
//   saving.cpp ......... request_save, save_session and the writer's answers
//   session_load_steps.cpp  the session opened off the UI thread, taken in
//   opening.cpp ........ opening, Save As, new items, replacing the document, start-up reopen, exit
//   library_events.cpp . the explorer's events and the writes held back behind them
//   library_intake.cpp . library sync at start-up, the sync status and re-reads after sync passes
//   keyboard.cpp ....... the keyboard step, the file tree's actions, the MIDI keyboard's notes
//   dialogs.cpp ........ the dialogs in order, their backdrop, the settings, sound and profile hosts
//   chord_editor.cpp, section_editor.cpp, chart_settings.cpp ... those dialogs
//   (dialog_frame.h: the frame every dialog shares)
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/import_panel.h"
#include "app/menu_command.h"
#include "app/profile_files.h"
#include "app/repert_seams.h"
#include "app/session_load.h"
#include "app/session_writer.h"
#include "app/sheet_host.h"
#include "app_score/open_original.h"
#include "app_score/signature_edit.h"
#include "chart_view/sheet.h"
#include "chord_controls/chord_menu.h"
#include "chord_controls/quality_wheel.h"
#include "explorer/explorer.h"
#include "explorer/tree_action.h"
#include "model/chart.h"
#include "playback/player.h"
#include "score_view/score_edit.h"
#include "storage/store.h"
#include "sync/configuration.h"
#include "sync/handle.h"
#include "sync/settings.h"
#include "ui/context.h"
#include "ui/frame.h"
#include "ui/input_state.h"
#include "ui/panels.h"

namespace app {

inline constexpr std::string_view kRecoveredNotice =
    "Recovered unsaved changes. Use Save As before opening another file.";
// Beside the message while the editor is locked: the message cannot be dismissed.
inline constexpr std::string_view kLockedHint = "Open another chart or create a new one to continue.";
inline constexpr std::string_view kUnsavedTabNotice =
    "Unsaved changes. Use Save As to keep them if the original file has changed.";

// The chart selection: a chord cell, and while a measure range is selected
// the range's other end. The range spans every bar from the smaller to the
// larger of `anchor` and the cursor's bar; after `clamp_selection` an anchor
// never stands without a cursor.
struct SheetSelection {
  std::optional<std::pair<std::size_t, std::size_t>> cursor;  // (bar, chord)
  std::optional<std::size_t> anchor;                          // bar
  friend bool operator==(const SheetSelection&, const SheetSelection&) = default;
};

using NotationRef = score_view::NotationRef;

// One state of a document, kept for undo or redo. The note drag and the
// popovers are not part of it.
struct HistoryEntry {
  SheetSelection selection;
  std::optional<NotationRef> selected_note;
  std::optional<NotationRef> selected_rest;
  model::Chart chart;
};

// Undo and redo of one document hold at most this many entries together.
inline constexpr std::size_t kMaxHistory = 80;

// A fresh tab id. One counter serves the whole process, so no two tabs ever
// share an id, not even those of two editors (a sign-out and a new sign-in):
// widget state kept under an id (a title field's cursor, a scroll position)
// never passes to another document.
std::uint64_t next_tab_id();

// The document of a new tab: the default chart titled "Untitled" with one bar
// holding a C major chord of 4 beats.
model::Chart untitled_chart();

// One open document. While the tab is current its document lives in the
// editor's own fields, and this record is a stale copy until
// `store_current_tab` refreshes it; its history lists are empty then, since
// they move into the editor and back.
struct Tab {
  SheetSelection selection;
  std::optional<NotationRef> selected_note;
  std::optional<NotationRef> selected_rest;
  model::Chart chart;
  std::optional<std::filesystem::path> file;  // none for an untitled document
  bool document_dirty = false;                // a Write is outstanding, or the file was lost
  std::vector<HistoryEntry> undo, redo;       // newest last
  std::optional<std::string> document_notice;
  std::uint64_t id = next_tab_id();

  // A restored or reopened tab: the stored chart, file and unsaved flag, no
  // selection or history, a fresh id, and the unsaved-changes notice when the
  // stored tab was dirty.
  static Tab from_stored(const StoredTab& stored);
};

// The new-chart / new-folder dialog.
struct Creation {
  enum class Kind : std::uint8_t { Chart, Folder };
  std::filesystem::path folder;
  Kind kind = Kind::Chart;
  std::string name;
  bool focus_request = false;  // the name field takes the focus when next drawn
};

// The rename or delete dialog of a library item.
struct FileEditDialog {
  enum class Mode : std::uint8_t { Rename, Delete };
  std::filesystem::path path;
  Mode mode = Mode::Rename;
  std::string text;            // the rename field's text
  bool focus_request = false;  // the dialog's field or button takes the focus when next drawn
};

struct SectionEditor {
  std::size_t bar = 0;
  std::string text;
  bool focus_request = false;  // the text field takes the focus when next drawn
};

// What the editor uses from outside beyond its profile files: the file
// explorer and the player's engine and clock. Left empty, the explorer starts
// its worker "quillet-files" over the session's library root and open folders,
// and the player its audio thread on first use.
struct EditorServices {
  EditorServices(ProfileFiles profile_files = {}) : files(std::move(profile_files)) {}

  using StartExplorer = std::function<explorer::Explorer(ui::Repainter, const Session&)>;
  ProfileFiles files;
  StartExplorer explorer;
  playback::PlayerSeams player;
  // The repertoire sync, share jobs, export and printer (repert_seams.h).
  RepertSeams repert;
};

class VaroviApp {
 public:
  // Builds the editor for the profile in `store` from the result of reading
  // its session file. An unreadable session starts the editor locked on a
  // fresh session, with the read error as its status message. Library sync
  // runs only when `sync_enabled` (a signed-in account) and the pairing, or
  // the profile's pairing file, fits the session's library folder.
  VaroviApp(ui::Context& ctx, storage::Store store, std::expected<Session, std::string> session,
            std::optional<library_sync::Pairing> pairing, bool sync_enabled, EditorServices services);
  // --- A session opened off the UI thread (session_load_steps.cpp) ---
  // Builds the editor on the preview of the session that `load` is opening:
  // the current chart in one tab, the switches, no library shown yet. It
  // accepts no edits or commands and writes nothing until the whole session
  // is in; then it starts on that session exactly as the constructor above
  // would have, failures included.
  VaroviApp(ui::Context& ctx, storage::Store store, Session preview, std::shared_ptr<SessionLoad> load,
            std::optional<library_sync::Pairing> pairing, bool sync_enabled, EditorServices services);
  // The whole session is not in yet.
  bool loading() const { return loading_ != nullptr; }
  // Starts on the opened session once it is in; the first thing each frame does.
  void take_session_load(ui::Context& ctx);
  // Blocks until the opened session is in, then starts on it.
  void wait_for_session(ui::Context& ctx);

  VaroviApp(const VaroviApp&) = delete;
  VaroviApp& operator=(const VaroviApp&) = delete;

  // The editor's frame, drawn in `area` (the window below the menu bar), in
  // the order of `FrameStep` (frame.cpp).
  void ui(ui::Context& ctx, ui::Rect area, const ui::Frame& frame);

  // The menu snapshot; changes nothing.
  MenuState menu_state(const ui::Context& ctx) const;
  // The same written into `out`, reusing its storage (the shell's per-frame call).
  void menu_state_into(const ui::Context& ctx, MenuState& out) const;
  // Carries the command out after its enable rule; a refused command has no effect.
  void run_command(ui::Context& ctx, MenuCommand command);
  // Ends the editor before the window closes: pauses a running import,
  // drops pending opens, lets the explorer worker finish every save asked
  // for, applies its last answers, saves the session and waits until it is
  // written.
  void on_exit();

  // --- Edits and history (history.cpp) ---
  // The editing gate: the current document may be edited now (not locked, no
  // import of the chart queued or processing, not in Zen Mode, no open
  // pending or postponed). The menu's editable flag is this test.
  bool editable() const;
  // The one door for changes of the current chart: normalises the changed
  // chart and, unless it equals the current one, records an undo step,
  // installs it with `next` as the selection, and saves.
  void apply_edit(model::Chart chart, SheetSelection next);
  // Undo (false) or redo (true): swaps in the whole chart of the history entry.
  void step_history(bool forward);
  // Brings every index into the current chart back inside it.
  void clamp_selection();
  // Closes the transient editing UI: menus, the wheel, popovers, the chord
  // and section editors and the small dialogs; not the start dialog, the
  // import dialog or the typed chord entry.
  void close_popovers();
  // A click on a chord cell; with Shift held at the click it selects a
  // measure range from the anchor (or the selected bar) to this bar.
  void select_chord(const ui::Input& input, std::size_t bar, std::size_t chord);
  // Stops a running playback: the transport gets its stop value and is let go.
  void stop_playback();

  // --- Tabs (tabs.cpp) ---
  // Opens the chart in a new tab and makes it current; false, with a message,
  // when 32 are open or the unreadable session file cannot be copied aside.
  bool open_in_new_tab(model::Chart chart, std::optional<std::filesystem::path> file);
  void new_tab();
  void switch_tab(std::size_t index);
  void cycle_tab(std::ptrdiff_t step);
  void close_tab(std::size_t index);
  void reopen_closed_tab();
  void store_current_tab();
  void load_current_tab();
  // One (title, file) per tab, the current tab's from the live fields;
  // "Untitled" for an empty title.
  std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> tab_titles() const;

  // --- Saving (saving.cpp) ---
  // Sends a Write of the current document to the explorer worker, unless an
  // open is outstanding, its import is queued or processing, or it has no file.
  void request_save();
  // Hands the session, with every tab, to the writer thread.
  void save_session();
  // Takes the writer's answers: a failed write becomes `save_error` and the
  // status message. Runs at the start of every frame.
  void take_session_writes();
  // Waits until the session handed over last is written, then takes the answers.
  void finish_session_writes();
  // Shows what opening the profile left as it was (files beside the session
  // that could not be read or copied) as the status message, and writes it
  // to standard error; the editor stays open for editing.
  void report_profile_notice(std::string notice);

  // --- Opening and saving documents, library events and sync intake ---
  // (opening.cpp, library_events.cpp, library_intake.cpp)
  // Opens a chart file: switches to the tab that shows it, else asks the
  // explorer for it (after the current document's save when it is dirty).
  // Nothing happens in Zen Mode.
  void open_path(const std::filesystem::path& path);
  // The open panel "Open chart" on the library folder; its answer arrives on
  // a later frame (`take_file_panel_answers`).
  void open_dialog(ui::Context& ctx);
  // The chosen file of the open panel: opened when it lies inside the library
  // folder, else imported.
  void open_chosen_file(const std::filesystem::path& file);
  // The save panel "Save chart"; refused while locked or opening.
  void save_as_dialog(ui::Context& ctx);
  // Writes the current chart to `file` chosen in the save panel, and makes it
  // the document's file; refused outside the library folder and onto the
  // file of another tab.
  void save_as(const std::filesystem::path& file);
  // The answers of the open and save panels, once each.
  void take_file_panel_answers(ui::Context& ctx);
  // New chart: the new-item dialog for the library root, else a new tab.
  void new_file();
  // Opens the new-item dialog for a chart or a folder in `folder`.
  void begin_create(std::filesystem::path folder, Creation::Kind kind);
  // The current tab's document becomes `chart` with `file`; a changed chart
  // first keeps the outgoing one in "previous-chart.json". Refused while the
  // document is dirty.
  void replace_document(model::Chart chart, std::optional<std::filesystem::path> file);
  // The same without a file (dropped in Zen Mode).
  void replace_chart(model::Chart chart);
  // Swaps in the chart of "previous-chart.json".
  void restore_previous_version();
  // The explorer's root and open folders into the session, then a session save.
  void save_workspace_state();
  // Applies every event the explorer's poll returns, in order.
  void apply_explorer_events();
  // The frame's sync step: the worker's status, the tree's pending badges and
  // the re-reads of files a sync pass changed.
  void library_intake();
  // Start-up: with the current tab as loaded (chart, file, unsaved flag),
  // keeps an unsaved document as it is, with its recovery notice, or reads
  // its file again.
  void reopen_or_recover(const StoredTab& current);
  // A file outside the library chosen in the open panel: it is imported.
  void import_outside_library(std::filesystem::path file);
  // A tab other than the current one shows `file`.
  bool path_open_in_other_tab(const std::filesystem::path& file) const;

  // --- Score editing (score_actions.cpp, score_keys.cpp) ---
  // One action of the score view, the score keys, cut, paste or the keypad.
  // Refused silently by the editing gate, except OpenOriginal.
  void apply_score_action(score_view::ScoreAction action);
  // One signature edit; refused silently by the editing gate.
  void apply_signature_edit(const app_score::SignatureEdit& edit);
  void move_note(std::size_t bar, std::size_t note, std::uint8_t pitch, std::optional<std::int16_t> spelling);
  // Under the Select tool: the note value and voice of the selected rest or note.
  void sync_tool_from_selection();
  // Under the Select tool: the selected rest, or the selected note's chord, takes the note value.
  void apply_duration();
  // Chord chart view against staff view, as one undoable edit.
  void toggle_notation_view();
  // The score's single keys; true when one was taken.
  bool handle_score_keys(ui::Context& ctx);
  // Takes the outcomes of the originals being shown: a message on failure
  // (the copy deleted), else the copy kept in `score.original_file`.
  void take_original_openings();

  // --- Window state and zoom (varovi_app.cpp) ---
  // Window level, decorations, minimum size and title for the current state.
  void apply_window_state(ui::Context& ctx) const;
  // Refused while locked; closes the popovers, drops the keyboard focus,
  // sends the window state and saves.
  void toggle_zen(ui::Context& ctx);
  // The chart's zoom, held within 35 to 240, as one edit through apply_edit.
  void set_zoom(float zoom);

  // --- The sheet (sheet_host.cpp, title_field.cpp) ---
  // The view pass over the sheet column `column`: the heading inline while
  // there is no breadcrumb bar (`breadcrumb`), the score view or the chord
  // sheet in an area of the current tab, the floating title's layout into
  // `heading`. The chord sheet's actions are returned; the score view's
  // replace `score_actions`.
  std::vector<chart_view::SheetAction> sheet_ui(ui::Context& ctx, std::optional<ui::Rect> breadcrumb,
                                                std::vector<score_view::ScoreAction>& score_actions,
                                                std::optional<ChartHeadingLayout>& heading, ui::Rect column);
  // The chart's title at `size` points: a label in Zen Mode (nothing for an
  // empty title), else the title field, whose changes are edits.
  void chart_heading(ui::Context& ctx, float size);
  // Something in this frame keeps the quality wheel from showing.
  bool quality_wheel_blocked(const ui::Context& ctx) const;
  // The selected measure range as the views get it, with the measure drag's
  // flag; none without both a cursor and an anchor.
  std::optional<chart_view::MeasureRange> sheet_range() const;

  // --- The views' actions (view_actions.cpp) ---
  // Applies this frame's actions of the chord sheet, then those of the score
  // view, then extends a measure drag to the bar under the pointer; all of it
  // is dropped in Zen Mode, while locked and while an open is pending.
  void apply_view_actions(ui::Context& ctx, std::vector<chart_view::SheetAction>& chart_actions,
                          std::vector<score_view::ScoreAction>& score_actions);

  // --- Chord and measure commands (measure_edits.cpp) ---
  // Each edits a copy of the chart through apply_edit, so it is one undo
  // step and does nothing while the editing gate is closed.
  // Removes the measure range, else the measure of the selected note, rest
  // or chord (the last one without a selection); a lone bar stays.
  void delete_selection();
  // Inserts a bar holding one C major chord after the selection, or appends one.
  void add_measure();
  // Inserts a copy of the cursor's chord after it (at most 16 chords a bar).
  void insert_chord_after();
  // A tension switched or a bass set on every selected chord but no-chords.
  void apply_chord_change(const chord_controls::ChordChange& change);
  // Steps the accidental of the selected chords: none, sharp, flat (+1) or back (-1).
  void cycle_accidental(int step);
  // Sets the root letter ("A" to "G") of the selected chords; a no-chord becomes major.
  void set_root(std::string_view letter);
  // Moves the cursor one bar back (step <= 0) or on, never past either end.
  void step_measure(int step);
  // PreviousMeasure and NextMeasure move the selection by one bar (forward
  // from the last bar appends one); Tensions and Bass open or close that
  // chord menu for the selected chord. `key` is the key that asked.
  void navigate_or_chord_menu(ui::Context& ctx, chord_controls::ChordMenu kind, std::optional<ui::Key> key);
  // The chord the chord menus act on: the cursor's, or the first of the
  // measure range; never a no-chord. Valid until the chart changes.
  const model::Chord* selected_chord() const;
  // The selected chords as (bar, chord): every chord of the measure range,
  // or the cursor's chord; no-chords included. Empty without a cursor.
  std::vector<std::pair<std::size_t, std::size_t>> selection_varovi() const;
  // Opens the section editor on the bar, with the focus for its text field,
  // unless locked, in Zen Mode or past the last bar.
  void edit_section(std::size_t bar);

  // --- Dialogs (dialogs.cpp, chord_editor.cpp, section_editor.cpp, chart_settings.cpp) ---
  // Each host draws its dialog in the shared frame while its field is set
  // and applies what the dialog asked for; `content` is the window's area.
  // Any dialog that puts the blurred, dimmed backdrop under the dialogs is open.
  bool any_dialog_open() const;
  // The backdrop, once per frame before the dialogs: the blur with a GPU
  // renderer, the dim in any case.
  void dialog_backdrop(ui::Context& ctx, const ui::Frame& frame);
  // The open dialogs in their drawing order.
  void draw_dialogs(ui::Context& ctx, ui::Rect content);
  void sound_dialog(ui::Context& ctx, ui::Rect content);
  void chord_editor_dialog(ui::Context& ctx, ui::Rect content);
  void profile_dialog(ui::Context& ctx, ui::Rect content);
  void general_settings_dialog(ui::Context& ctx, ui::Rect content);
  void chart_settings_dialog(ui::Context& ctx, ui::Rect content);
  void section_editor_dialog(ui::Context& ctx, ui::Rect content);

  // --- The measure clipboard (clipboard.cpp) ---
  // Puts the selection on the clipboard: the measure range, the selected
  // rest or note, the cursor's chord symbol, or the whole chart.
  void copy_measures(ui::Context& ctx);
  // Copies, then removes what was copied.
  void cut(ui::Context& ctx);
  // Pastes clipboard text: copied measures, a note or rest, chart JSON or chart text.
  void paste_measures(std::string_view text);
  // Replaces bars first..=last by `bars`, adding the staves of `staves` that
  // the chart lacks, and keeps the signatures in force after them; the new
  // bars end up selected as a range.
  void replace_measures(std::size_t first, std::size_t last, std::vector<model::Bar> bars,
                        std::span<const notation::Staff> staves);

  // --- Keys (keyboard.cpp; entry from keys in keys/entry.cpp) ---
  // The frame's keyboard step: the file tree's keys while it has the focus,
  // then the shortcuts and the editing keys in their fixed order, each key
  // press consumed by the check that takes it.
  void keyboard_step(ui::Context& ctx);
  // Applies what the file tree returned, in order.
  void apply_tree_actions(ui::Context& ctx, std::span<const explorer::TreeAction> actions);
  // Takes the pitches played on the MIDI keyboard since the last frame and
  // enters those that may be entered now; the rest are dropped.
  void take_midi_input(ui::Context& ctx);
  // The same for pitches already taken; an `error` that came with them
  // becomes the player's message, closes the input and drops the pitches.
  void enter_midi_pitches(const ui::Context& ctx, std::span<const std::uint8_t> pitches,
                          std::optional<std::string> error);
  // ArrowDown (+1) and ArrowUp (-1) on the selection: the next or previous
  // quality of the wheel's order; the wheel turns for a single chord.
  void step_quality(ui::Context& ctx, int step);
  // The keypad's entry state (keys/entry.h): "/" sets the bass next, a bass
  // letter was just entered, new notes stack on the selected one, the octave
  // and accidental of notes entered from letters.
  bool bass_entry = false;
  bool bass_just_entered = false;
  bool stack_notes = false;
  std::int8_t entry_octave = 0;      // -4 to 4
  std::int8_t entry_accidental = 0;  // -1, 0 or 1

  // --- The keypad's layouts and the signature popover's host (keys/keypad.cpp, signature_host.cpp) ---
  // The staff view's lower half is a piano keyboard; the chart view shows
  // its second page of qualities.
  bool piano_keyboard = false;
  bool more_qualities = false;
  // The signature popover at the stored anchor, with its edits applied
  // after its pass; outside Zen Mode, while one is open.
  void signature_popover_host(ui::Context& ctx);

  // --- Repertoire sync, live mode, shared scores and export (repertoire_step.cpp, share_step.cpp, export_command.cpp) ---
  // The catalog sync: takes a finished pass in and starts the next when due,
  // only while `account_session` is set.
  void step_repertoire_sync(ui::Context& ctx);
  // Live mode: Zen Mode on once the setlist's chart shows, the floating
  // controls, stepping to another entry and leaving.
  void step_live_mode(ui::Context& ctx, ui::Rect area);
  // At most one queued shared-score id per frame, then a share job's result
  // once no open is pending or postponed.
  void step_shared_scores(ui::Context& ctx);
  // ExportPdf, ExportMusicXml, ExportMidi and Print: prints at once, or asks
  // the save panel and writes on the frame of its answer.
  void export_or_print(ui::Context& ctx, exporting::ExportFormat format);
  void take_export_answer(ui::Context& ctx);
  // Export steps 3 to 5 for the file the save panel answered with.
  void finish_export(exporting::ExportFormat format, const std::filesystem::path& chosen);
  // After the explorer renamed `from` to `to`: the catalog follows a rename
  // inside the library and is saved.
  void follow_catalog_rename(const std::filesystem::path& from, const std::filesystem::path& to);
  book::RepertoireState repertoire;
  share::ShareState share;
  account::SessionHandle account_session;  // none unless an account is signed in
  std::optional<std::vector<std::string>> live_setlist;  // library-relative paths
  std::size_t live_index = 0;
  std::optional<std::filesystem::path> live_pending_path;
  std::optional<exporting::ExportFormat> export_waiting;  // the save panel is asked
  RepertSeams repert_seams;
  // Builds the repertoire from the profile's files and the share state from
  // its links file; the constructor's call.
  void start_repertoire_and_share(ui::Context& ctx, RepertSeams seams);
  void apply_share_message(ui::Context& ctx, share::ShareMessage message);
  // The share dialog's publish press: the prepared copy goes to the
  // publishing job; nothing without one or while a job runs.
  void start_publish();
  // Writes a received chart into the library (unless its file exists) and opens it.
  void store_shared_chart(ui::Context& ctx, const std::string& id, const model::Chart& chart);
  // The share dialog while `share.open`, and the requests of its pass.
  void share_dialog_host(ui::Context& ctx, ui::Rect content);

  // --- State (what the diagnostics report and the sign-in gate read) ---
  storage::Store store;
  Session session;
  SheetSelection selection;
  score_view::ScoreEditState score;
  score_view::ScorePopover score_popover;
  std::vector<HistoryEntry> undo, redo;  // of the current document, newest last
  std::vector<Tab> tabs;                 // at most 32
  std::size_t current_tab = 0;
  std::optional<std::string> document_notice;
  std::optional<std::string> status_message;
  std::optional<std::filesystem::path> pending_open;
  std::optional<std::filesystem::path> deferred_open;
  explorer::PathSet loaded_paths;  // files the explorer worker read or wrote in this run
  bool locked = false;
  std::string title_text;
  bool title_editing = false;
  std::optional<std::pair<std::size_t, std::size_t>> chord_editor;  // (bar, chord)
  std::optional<SectionEditor> section_editor;
  chord_controls::QualityWheel quality_wheel;
  chord_controls::ChordMenu chord_menu = chord_controls::ChordMenu::None;
  // The typed chord entry: its text, whether its panel shows, and a one-shot
  // request for the field to take the keyboard focus.
  std::string chord_entry;
  bool text_entry_open = false;
  bool text_entry_focus = false;
  std::optional<Creation> creation;
  std::optional<FileEditDialog> file_edit;
  bool measure_drag = false;  // a measure range follows the pointer while the button is held
  // The sheet width when the grip drag began, and whether the drag changed it.
  std::optional<float> width_drag_start;
  bool width_changed = false;
  bool chart_settings_open = false;
  bool general_settings_open = false;
  bool account_profile_open = false;
  bool sync_dialog_open = false;
  // The start screen, and whether it shows its templates page.
  bool start_dialog_open = false;
  bool start_templates_page = false;
  // Where the bass menu's drum stands: an index into
  // chord_controls::BASS_CHOICES, taken modulo its size.
  std::int32_t bass_cursor = 0;
  bool paste_open = false;
  bool release_focus = false;
  bool keypad_open = false;  // the on-screen keypad
  std::vector<app_score::OriginalOpening> original_openings;  // viewers still starting
  // The last session write that failed, or while locked the reason no
  // session can be saved; cleared by a successful write.
  std::optional<std::string> save_error;
  bool sign_out_requested = false;
  std::string window_title;  // the chart title the window title was last set for
  explorer::Explorer explorer;
  playback::Player player;
  // --- Workspace panels (workspace.cpp) ---
  // The transport in a row of its own, in the narrow layout.
  bool compact_transport_open = false;
  // Where the sheet's heading was drawn in the last frame; none in Zen Mode.
  const std::optional<ChartHeadingLayout>& heading() const { return heading_; }
  // Opening, saving and library sync (opening.cpp, library_events.cpp, library_intake.cpp).
  bool reload_after_sync = false;  // a sync pass changed the active file: read it again
  // Files whose Write is unanswered, and those of them with a newer chart
  // waiting to be written once the answer is in: one Write per file at a time,
  // so a write the worker merged with another program's change is never
  // overwritten by a later Write that was queued behind it.
  explorer::PathSet writes_in_flight;
  explorer::PathSet writes_held;
  library_sync::SyncHandle sync = library_sync::SyncHandle::unconfigured();
  // The repository a configured sync works on; none when sync is not configured.
  std::optional<library_sync::Repository> sync_repository;
  // --- Start screen, item dialogs and import (import_intake.cpp, import_dialog.cpp, item_hosts.cpp) ---
  // Checks a batch of picked or dropped files and starts it into the library
  // folder; refusals become the status message.
  void start_import_batch(std::vector<std::filesystem::path> paths, ui::Context& ctx);
  // The "Import scores" file panel, or the running batch's dialog.
  void import_scores_dialog(ui::Context& ctx);
  // Hides the import dialog and drops the files waiting in it; a batch goes on.
  void close_import_dialog();
  // The frame's import step: the job's events, re-reads of charts the import
  // rewrote, the chart to open once the batch ends.
  void import_step(ui::Context& ctx);
  // The frame's dropped-files step: takes the files dropped in this frame.
  void dropped_files_step(ui::Context& ctx);
  // At exit: a running batch is recorded as paused in the session, then
  // cancelled and waited for.
  void stop_import();
  // The import indicator while the import dialog is closed, and the overlay
  // while files are dragged over the window.
  void import_indicator(ui::Context& ctx);
  void file_drop_overlay(ui::Context& ctx);
  ImportPanel import;
  // Charts the import wrote and the editor has not re-read yet.
  explorer::PathSet imported_paths;
  std::optional<std::filesystem::path> last_seen_active_file;
  // A file from outside the library chosen in the open panel, imported by
  // the next import step.
  std::optional<std::filesystem::path> outside_import;
  // Files the window reports dragged over it (SDL 2.26 reports none; tests
  // inject them), for the drop overlay.
  std::vector<std::string> hovered_files;

  // Tests: each step of the frame appends itself as it runs.
  std::vector<FrameStep>* frame_trace = nullptr;

 private:
  void step(FrameStep step) {
    if (frame_trace) frame_trace->push_back(step);
  }
  void record_window_size(const ui::Context& ctx);
  void publish_playhead(ui::Context& ctx) const;
  // The workspace (workspace.cpp): the panels in their order, returning the
  // breadcrumb panel's rectangle; the breadcrumb bar over it with the
  // floating title; the sync indicator in the corner for a configured sync.
  ui::Rect workspace_panels(ui::Context& ctx, ui::PanelLayout& panels);
  void breadcrumb_and_title(ui::Context& ctx, ui::Rect bar);
  void sync_indicator(ui::Context& ctx, ui::Rect area);
  void fill_tab_titles(std::vector<std::pair<std::string, std::optional<std::filesystem::path>>>& out) const;
  void record_save_error(std::string message);
  void update_window_title(ui::Context& ctx);
  // A dialog, popover or the chord editor is open (the menu's no_modal, unlocked).
  bool dialog_open() const;
  // The command's own work, after its enable rule and Zen Mode (varovi_app.cpp).
  void perform(ui::Context& ctx, MenuCommand command);
  // The measure range (smaller bar, larger bar) while one is selected.
  std::optional<std::pair<std::size_t, std::size_t>> measure_range() const;
  // The bar of the selected note, else of the selected rest.
  std::optional<std::size_t> score_bar() const;
  std::expected<std::optional<std::string>, std::string> copied_text() const;
  std::string chart_text_to_copy() const;
  void paste_fragment(std::string_view json);
  void paste_note(std::string_view json);
  void paste_rest(std::string_view json);
  void paste_chart_text(std::string_view text);
  // The state being left, for the other history list; moves the chart out
  // when `take_chart` is set.
  HistoryEntry leaving_state(bool take_chart);
  // Sounds the chord an edit changed under the cursor (apply_edit, step 4).
  void preview_changed_chord(const model::Chart& next, const SheetSelection& selection);
  // Start-up step of library sync (library_intake.cpp): the handle, and the
  // worker "quillet-sync" when sync is configured.
  void start_library_sync(std::optional<library_sync::Pairing> pairing, bool sync_enabled, ui::Repainter repaint);
  // One explorer event (library_events.cpp).
  void on_event(explorer::event::Renamed&& e);
  void on_event(explorer::event::Deleted&& e);
  void on_event(explorer::event::Opened&& e);
  void on_event(explorer::event::Created&& e);
  void on_event(explorer::event::Saved&& e);
  void on_event(explorer::event::FolderCreated&& e);
  void on_event(explorer::event::Failed&& e);
  // Applies the events in order, then sends the charts held back behind the
  // saves they answered.
  void apply_events(std::vector<explorer::ExplorerEvent> events);
  // Sends the newest chart of every file whose held-back save may go now.
  void flush_held_writes();
  // A held-back document's changes carried onto the chart a save was merged into.
  void rebase_held(model::Chart& chart, std::optional<std::filesystem::path>& file,
                   std::optional<std::string>& notice, const explorer::event::Saved& e);
  // Sends a Write of `chart` to `file`, or holds it back behind the one in flight.
  void send_write(const std::filesystem::path& file, const model::Chart& chart);
  // The deferred open, once the save it waited for is confirmed.
  void start_deferred_open();

  // The keyboard step's editing keys (checks 27 to 35), and the navigation
  // key of the frame with its place among the remaining events.
  void editing_keys(ui::Context& ctx);
  struct NavigationKey {
    chord_controls::ChordMenu kind;
    ui::Key key;
    std::size_t index;
  };
  std::optional<NavigationKey> navigation_key(const ui::Input& input) const;

  // Import and the item dialogs (import_intake.cpp, import_dialog.cpp, item_hosts.cpp).
  void take_import_event(import::ImportEvent::Queued& e);
  void take_import_event(import::ImportEvent::FileState& e);
  void take_import_event(import::ImportEvent::Current& e);
  void take_import_event(import::ImportEvent::FileDone& e);
  void take_import_event(import::ImportEvent::Finished& e);
  bool may_open_now() const;
  void reread_imported();
  void open_after_import();
  void new_chart_host(ui::Context& ctx, ui::Rect content);
  void new_item_host(ui::Context& ctx, ui::Rect content);
  void file_edit_host(ui::Context& ctx, ui::Rect content);
  void sync_dialog_host(ui::Context& ctx, ui::Rect content);
  void import_dialog_host(ui::Context& ctx, ui::Rect content);
  void import_job_section(ui::Context& ctx);
  void import_results_list(ui::Context& ctx, std::optional<std::filesystem::path>& path_to_open);

  ProfileFiles files_;
  SessionWriter writer_;
  std::vector<std::uint8_t> midi_pitches_;  // this frame's, kept for their storage
  // The session opened off the UI thread (session_load_steps.cpp): the
  // explorer is started again on it, and what start-up does after reading
  // the session waits with it; the load is dropped once it is in.
  struct DeferredStart {
    std::optional<library_sync::Pairing> pairing;
    bool sync_enabled = false;
    RepertSeams repert;
  };
  EditorServices::StartExplorer start_explorer_;
  std::shared_ptr<SessionLoad> loading_;
  std::optional<DeferredStart> deferred_start_;
  bool preview_shown_ = false;  // a frame showed the preview: the whole load may start
  // The start-up steps that follow the session being read: the theme, the
  // reopen or recovery, the tabs, library sync, the repertoire and links,
  // the lock, the window state.
  void start_on_session(ui::Context& ctx, std::optional<std::string> read_error, DeferredStart start);
  void install_opened(ui::Context& ctx, SessionLoad::Opened opened);
  // This frame's actions of the score view, kept for their storage.
  std::vector<score_view::ScoreAction> score_actions_;
  std::optional<ChartHeadingLayout> heading_;
  // The breadcrumb's tab list, refilled every frame.
  std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> breadcrumb_tabs_;
};

// The chart's imported source is queued or processing: its document accepts
// no edits and is not saved.
bool import_pending(const model::Chart& chart);

// What a focused text field is handed in place of the command: Copy, Cut,
// Select All (Ctrl+A), Undo (Ctrl+Z) and Redo (Ctrl+Y, the toolkit's redo
// here); the field performs them in its next pass. None for the other
// commands.
std::optional<ui::Event> text_field_event(MenuCommand::Tag tag);

// The frame's plus request, its events removed: the Plus key or a typed "+"
// (or "*" with Shift) without Command, Control or Option; true when Shift
// was held at the first of them.
std::optional<bool> plus_request(ui::Input& input);
// The root letter typed in this frame (the last single letter A to G, either
// case, without Command, Control or Option), in upper case.
std::optional<char> typed_root(const ui::Input& input);

// Consumes Backspace, else Delete, without modifiers; true when one was pressed.
bool delete_key_pressed(ui::Context& ctx);
// Clears the keyboard focus.
void release_focus(ui::Context& ctx);

// "{} — Varnok".
std::string window_title_for(std::string_view chart_title);

// A chart file's extension (without the dot): exactly "quillet" or "json".
bool is_chart_extension(std::string_view extension);
// The extension when it is exactly "quillet" or "json", else none.
std::optional<std::string> is_document_extension(std::optional<std::string_view> extension);

// The name the save panel suggests for a chart titled `title`: "/", ":" and
// "\" become "-", a blank title gives "Chord chart", and ".json" follows.
std::string suggested_chart_name(std::string_view title);

inline constexpr std::string_view kPreviousChartFile = "previous-chart.json";
inline constexpr std::string_view kWaitingSave =
    "Changes are waiting to be saved. Wait for the save or use Save As before switching charts.";
inline constexpr std::string_view kSaveInsideLibrary = "Save the score inside Vazarediri to sync it with your other devices.";
inline constexpr std::string_view kOpenInOtherTab =
    "This file is already open in another tab. Choose a different name or edit it there.";
inline constexpr std::string_view kChangedOutside = "File changed outside Varnok. Save your changes under another name.";

}  // namespace app
