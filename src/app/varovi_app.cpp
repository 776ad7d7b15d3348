// The editor: start-up, the menu snapshot and commands, the window state and
// the zoom. The frame, the sheet, edits and history, tabs, the commands'
// edits, the clipboard, the score and saving have files of their own (see
// varovi_app.h).
//
//   1. Start-up
//   2. Menu snapshot and commands
//   3. Window state, Zen Mode and zoom
#include "app/varovi_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ranges>

#include <imgui_internal.h>

#include "book/open_repertoire.h"
#include "share/share_dialog.h"
#include "studio/duplicate_measures.h"
#include "ui/response.h"
#include "native/shim/window_repaint.h"

namespace app {

namespace {

// Starts the editor, tells the menu what may be done, and carries out the chosen commands. One
// start-up path takes a session already read and goes straight to start_on_session; the other
// shows a preview and keeps what that step needs in deferred_start_. A command passes the enable
// rule, then a focused text field, then Zen Mode, before perform hands it to its operation. Chart
// settings changed here go through apply_edit on a copy of the chart, while window switches are
// set in the session, sent to the window by apply_window_state and then saved.
constexpr ui::Vec2 kMinInnerSize{360, 220};
constexpr ui::Vec2 kZenMinInnerSize{260, 100};
constexpr float kMinZoom = 35, kMaxZoom = 240;

// The focus id the file tree's keyboard holds ("file_tree_focus").
ui::WidgetId tree_focus_id() {
  // The hash covers the bare name without the toolkit's id stack, so it is the same whichever
  // window is being drawn. The name must stay equal to the one the tree takes its focus under.
  static const ui::WidgetId id = ImHashStr("file_tree_focus");
  return id;
}

explorer::Explorer start_explorer(const EditorServices::StartExplorer& start, ui::Context& ctx,
                                  const Session& session) {
  // A starter supplied by the services replaces the default worker entirely and decides for itself
  // what to use from the session.
  if (start) return start(ctx.repainter(), session);
  return explorer::Explorer::make(ctx.repainter(), session.workspace_root, session.expanded_folders);
}

// Reads the services' starter, so the explorer member must be initialised before start_explorer_,
// which moves that starter away. The declaration order in the class ensures this.
explorer::Explorer start_explorer(const EditorServices& services, ui::Context& ctx, const Session& session) {
  return start_explorer(services.explorer, ctx, session);
}

SessionWriter::Save session_save(const ProfileFiles& files, const storage::Store& store) {
  // The save function and the store are captured by value, so the closure the writer holds does
  // not refer back to the editor's members.
  return [save = files.save, store](const Session& session) -> std::expected<void, std::string> {
    // Without a save function every write counts as a success and nothing is stored, so no save
    // error appears.
    if (!save) return {};
    return save(store, session);
  };
}

}  // namespace

std::string window_title_for(std::string_view chart_title) {
  std::string title(chart_title);
  title += " \u2014 Varnok";
  return title;
}

// --- 1. Start-up -------------------------------------------------------------------

VaroviApp::VaroviApp(ui::Context& ctx, storage::Store store_, std::expected<Session, std::string> loaded,
                     std::optional<library_sync::Pairing> pairing, bool sync_enabled, EditorServices services)
    : store(std::move(store_)),
      // An unreadable session file leaves the default session.
      session(loaded ? std::move(*loaded) : Session{}),
      explorer(start_explorer(services, ctx, session)),
      player(std::move(services.player)),
      files_(std::move(services.files)),
      writer_(session_save(files_, store), ctx.repainter()),
      start_explorer_(std::move(services.explorer)) {
  // Moving the session out of `loaded` leaves it holding a value, so this test still tells success
  // from failure. Only a real error is passed on, and its presence locks the editor.
  start_on_session(ctx, loaded ? std::nullopt : std::optional<std::string>(std::move(loaded.error())),
                   {std::move(pairing), sync_enabled, std::move(services.repert)});
}

// A set loading_ makes loading() true, which is what refuses commands, tab changes and Zen Mode
// during the preview. The pairing and repertoire services are moved into deferred_start_ because
// the start on the full session still needs them.
VaroviApp::VaroviApp(ui::Context& ctx, storage::Store store_, Session preview, std::shared_ptr<SessionLoad> load,
                     std::optional<library_sync::Pairing> pairing, bool sync_enabled, EditorServices services)
    : store(std::move(store_)),
      session(std::move(preview)),
      // The library is shown once the session is in: opening it may move its root.
      explorer(start_explorer(services, ctx, Session{})),
      player(std::move(services.player)),
      files_(std::move(services.files)),
      writer_(session_save(files_, store), ctx.repainter()),
      start_explorer_(std::move(services.explorer)),
      loading_(std::move(load)),
      deferred_start_(DeferredStart{std::move(pairing), sync_enabled, std::move(services.repert)}) {
  session.theme.apply(ctx);
  title_text = session.chart.title;
  // One tab must exist even for the preview, since code such as the title field indexes
  // tabs[current_tab] without a check.
  tabs.push_back(Tab::from_stored({session.chart, session.active_file, session.document_dirty}));
  // Tab::from_stored attaches the unsaved-changes notice to a dirty document. The preview drops
  // it, as recovery is dealt with only once the whole session is in.
  tabs.back().document_notice.reset();
  current_tab = 0;
  status_message = std::string(kSessionLoading);
  apply_window_state(ctx);
}

void VaroviApp::start_on_session(ui::Context& ctx, std::optional<std::string> read_error, DeferredStart start) {
  // The lock lasts until open_in_new_tab has put the unreadable file aside; if that backup fails,
  // the editor stays locked.
  locked = read_error.has_value();
  session.theme.apply(ctx);
  title_text = session.chart.title;

  // The explorer started above, over the session's library and open folders;
  // the current document is read again, or kept as it is when it was unsaved.
  reopen_or_recover({session.chart, session.active_file, session.document_dirty});

  // This appends, so `tabs` must be empty on entry: a leftover preview tab would shift the stored
  // tabs and make active_tab point at the wrong one.
  for (const StoredTab& stored : session.tabs) tabs.push_back(Tab::from_stored(stored));
  if (tabs.empty()) tabs.push_back(Tab::from_stored({session.chart, session.active_file, session.document_dirty}));
  // The line above guarantees at least one tab, so the subtraction cannot wrap. A stored index of
  // 7 with three tabs becomes 2.
  current_tab = std::min(session.active_tab, tabs.size() - 1);

  start_library_sync(std::move(start.pairing), start.sync_enabled, ctx.repainter());

  // Links handed over from outside wake the window from now on.
  native::connect_window_repaint(ctx);
  start_repertoire_and_share(ctx, std::move(start.repert));

  // Nothing is saved over the unreadable file while the editor is locked: the
  // read error is also why no session save can succeed.
  if (read_error) {
    // Copied before the next line moves the text away. Coming after the reopen step, it replaces
    // any message left by that step.
    status_message = *read_error;
    record_save_error(std::move(*read_error));
  }
  apply_window_state(ctx);
}

// --- 2. Menu snapshot and commands ----------------------------------------------------

MenuState VaroviApp::menu_state(const ui::Context& ctx) const {
  MenuState state;
  menu_state_into(ctx, state);
  return state;
}

void VaroviApp::menu_state_into(const ui::Context& ctx, MenuState& s) const {
  // Resizing keeps the strings of the remaining tabs, and assigning into them below reuses their
  // storage from one call to the next.
  s.tab_titles.resize(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // The current tab's own record is stale until store_current_tab runs, so its title and unsaved
    // flag come from the session.
    const bool live = i == current_tab;
    const std::string& title = live ? session.chart.title : tabs[i].chart.title;
    const bool dirty = live ? session.document_dirty : tabs[i].document_dirty;
    std::string& out = s.tab_titles[i];
    out.assign(title.empty() ? std::string_view("Untitled") : std::string_view(title));
    // The mark follows the substituted title too: an unsaved chart without a title shows as
    // "Untitled •".
    if (dirty) out += " \u2022";
  }
  s.active_tab = current_tab;
  s.zoom = session.chart.zoom;
  s.editable = editable();
  s.files_free = !locked && !pending_open && !deferred_open;
  s.no_modal = !locked && !dialog_open();
  // An entry in the history is not enough: while the editing gate is closed, undo and redo are
  // unavailable as well.
  s.can_undo = s.editable && !undo.empty();
  s.can_redo = s.editable && !redo.empty();
  s.can_reopen_tab = !session.closed_tabs.empty() && tabs.size() < storage::MAX_OPEN_TABS;
  s.text_focused = ctx.text_field_focused();
  s.has_workspace = session.workspace_root.has_value();
  // Zen Mode hides the explorer without touching sidebar_visible, so the earlier choice holds
  // again on leaving.
  s.explorer_visible = session.sidebar_visible && !session.zen;
  s.staff_view = session.chart.notation.visible;
  s.zen = session.zen;
  s.always_on_top = session.floating;
  s.fixed_per_row = session.chart.fixedBarsPerRow;
  s.bars_per_row = session.chart.barsPerRow;
}

bool VaroviApp::dialog_open() const {
  // A new dialog has to be added to this list, or the menu's no_modal flag stays true while it is
  // open.
  return chord_editor || import.dialog_open || sync_dialog_open || file_edit || chart_settings_open ||
         general_settings_open || account_profile_open || creation || section_editor || score_popover.open();
}

std::optional<ui::Event> text_field_event(MenuCommand::Tag tag) {
  // Paste is left out on purpose of this mapping: it goes on to perform, which asks for the
  // clipboard's text.
  switch (tag) {
    case MenuCommand::Copy: return ui::Event::copy();
    case MenuCommand::Cut: return ui::Event::cut();
    case MenuCommand::SelectAll: return ui::Event::key_press(ui::Key::A, ui::Modifiers::cmd());
    case MenuCommand::Undo: return ui::Event::key_press(ui::Key::Z, ui::Modifiers::cmd());
    case MenuCommand::Redo: return ui::Event::key_press(ui::Key::Y, ui::Modifiers::cmd());
    default: return std::nullopt;
  }
}

namespace {

// Commands that leave Zen Mode before they act.
bool leaves_zen_first(MenuCommand::Tag tag) {
  // General Settings and Show File Explorer are not listed because perform leaves Zen Mode for
  // them itself; the explorer command has to know whether it was on.
  switch (tag) {
    case MenuCommand::NewFile:
    case MenuCommand::NewTab:
    case MenuCommand::NewFolder:
    case MenuCommand::OpenFile:
    case MenuCommand::ImportMusicFile:
    case MenuCommand::RestorePreviousVersion:
      return true;
    default:
      return false;
  }
}

}  // namespace

void VaroviApp::run_command(ui::Context& ctx, MenuCommand command) {
  // Until the whole session is in, the editor only shows it.
  if (loading()) return;
  // The rule is tested against a snapshot taken now, not the one the menu was last drawn from, so
  // a state changed in between still counts.
  if (!command.enabled_in(menu_state(ctx))) return;
  // Also for the commands a focused text field takes over.
  chord_menu = chord_controls::ChordMenu::None;
  quality_wheel.active = false;
  if (ctx.text_field_focused()) {
    // Returning after the handover keeps the chart out of it: Undo in the title field takes back
    // typing, not the last chart edit.
    if (std::optional<ui::Event> handed = text_field_event(command.tag)) {
      ctx.hand_over(std::move(*handed));
      return;
    }
  }
  // Has to come before perform, because the editing gate is closed in Zen Mode.
  if (leaves_zen_first(command.tag) && session.zen) toggle_zen(ctx);
  perform(ctx, command);
}

void VaroviApp::perform(ui::Context& ctx, MenuCommand command) {
  // Declared ahead of the switch because C++ does not let a later case label jump past an
  // initialised variable. Two cases use it.
  model::Chart copy;
  switch (command.tag) {
    case MenuCommand::NewTab:
      new_tab();
      break;
    case MenuCommand::Save:
      // A document with a file writes both the chart and the session; one without a file needs a
      // name first.
      if (session.active_file) {
        request_save();
        save_session();
      } else {
        save_as_dialog(ctx);
      }
      break;
    case MenuCommand::SaveAs:
      save_as_dialog(ctx);
      break;
    case MenuCommand::OpenFile:
      open_dialog(ctx);
      break;
    case MenuCommand::NewFile:
      // With the file tree's focus the chart goes to the tree's folder.
      if (ctx.has_focus(tree_focus_id())) {
        // When the tree has no folder to offer, nothing opens; there is no fallback to new_file.
        if (std::optional<explorer::Path> folder = explorer.creation_parent()) begin_create(*folder, Creation::Kind::Chart);
      } else {
        new_file();
      }
      break;
    case MenuCommand::NewFolder:
      if (std::optional<explorer::Path> folder = explorer.creation_parent()) begin_create(*folder, Creation::Kind::Folder);
      break;
    case MenuCommand::RestorePreviousVersion:
      restore_previous_version();
      break;
    case MenuCommand::NewFromTemplate:
      start_dialog_open = true;
      start_templates_page = false;
      break;
    case MenuCommand::TypeVarovi:
      text_entry_open = true;
      text_entry_focus = true;
      break;
    case MenuCommand::DuplicateMeasures:
      studio::duplicate_measures(*this);
      break;
    case MenuCommand::CloseTab:
      // Withdraws a close request pending on the window, so that the command ends the tab and not
      // the program.
      ctx.send(ui::ViewportCommand::cancel_close());
      close_tab(current_tab);
      break;
    case MenuCommand::ReopenClosedTab:
      reopen_closed_tab();
      break;
    case MenuCommand::Copy:
      copy_measures(ctx);
      break;
    case MenuCommand::Cut:
      cut(ctx);
      break;
    case MenuCommand::Paste:
      // The clipboard's text arrives as a paste event in a following frame.
      ctx.send(ui::ViewportCommand::request_paste());
      break;
    case MenuCommand::SelectAll:
      // With nothing selected, Copy and Cut take the whole chart.
      selection = {};
      // Copy takes a selected note or rest ahead of the whole chart, so the score's selection must
      // go too.
      score.clear_selection();
      break;
    case MenuCommand::Undo:
    case MenuCommand::Redo:
      // The whole chart is about to be swapped, and an open popup could refer to bars or notes
      // that are no longer there.
      ui::close_all_popups();
      step_history(command.tag == MenuCommand::Redo);
      break;
    case MenuCommand::CopyChartAsText:
      ctx.copy_text(chart_text_to_copy());
      break;
    case MenuCommand::AddMeasure:
      add_measure();
      break;
    case MenuCommand::AddStaff:
      apply_signature_edit(app_score::signature::AddStaff{});
      break;
    case MenuCommand::EditSection:
      // The bar of a selected note or rest comes first, then the chord cursor's bar, then the
      // first bar.
      edit_section(score_bar().value_or(selection.cursor ? selection.cursor->first : 0));
      break;
    case MenuCommand::EditTitle:
      close_popovers();
      title_editing = true;
      break;
    case MenuCommand::ChartSettings:
      close_popovers();
      release_focus = true;
      chart_settings_open = true;
      break;
    case MenuCommand::GeneralSettings:
      close_popovers();
      release_focus = true;
      if (session.zen) toggle_zen(ctx);
      // Set last, because close_popovers, which toggle_zen also calls, closes the small dialogs.
      general_settings_open = true;
      break;
    case MenuCommand::ShowFileExplorer:
      if (session.zen) {
        toggle_zen(ctx);
        session.sidebar_visible = true;
      } else {
        session.sidebar_visible = !session.sidebar_visible;
      }
      // Needed even after toggle_zen, which saved before sidebar_visible was set.
      save_session();
      break;
    case MenuCommand::StaffView:
      toggle_notation_view();
      break;
    case MenuCommand::ZenMode:
      toggle_zen(ctx);
      break;
    case MenuCommand::AlwaysOnTop:
      session.floating = !session.floating;
      apply_window_state(ctx);
      save_session();
      break;
    case MenuCommand::EnlargeVarovi:
      set_zoom(session.chart.zoom + 10);
      break;
    case MenuCommand::ShrinkVarovi:
      set_zoom(session.chart.zoom - 10);
      break;
    case MenuCommand::ResetZoom:
      set_zoom(100);
      break;
    case MenuCommand::FixedMeasuresPerRow:
      copy = std::as_const(session).chart;
      copy.fixedBarsPerRow = !copy.fixedBarsPerRow;
      apply_edit(std::move(copy), selection);
      break;
    case MenuCommand::MeasuresPerRow:
      copy = std::as_const(session).chart;
      // Picking a number also switches the fixed layout on. Picking the number already in force
      // leaves the chart equal, so apply_edit records no undo step.
      copy.fixedBarsPerRow = true;
      copy.barsPerRow = command.bars_per_row();
      apply_edit(std::move(copy), selection);
      break;
    case MenuCommand::NextTab:
      cycle_tab(1);
      break;
    case MenuCommand::PreviousTab:
      cycle_tab(-1);
      break;
    case MenuCommand::SelectTab:
      switch_tab(command.tab_index());
      break;
    case MenuCommand::RefreshFiles:
      explorer.refresh();
      break;
    case MenuCommand::ImportMusicFile:
      import_scores_dialog(ctx);
      break;
    case MenuCommand::ExportPdf:
      export_or_print(ctx, exporting::ExportFormat::Pdf);
      break;
    case MenuCommand::ExportMusicXml:
      export_or_print(ctx, exporting::ExportFormat::MusicXml);
      break;
    case MenuCommand::ExportMidi:
      export_or_print(ctx, exporting::ExportFormat::Midi);
      break;
    case MenuCommand::Print:
      export_or_print(ctx, exporting::ExportFormat::PrintPdf);
      break;
    case MenuCommand::RepertoireHistory:
      book::open_repertoire(*this);
      break;
    case MenuCommand::ShareScore:
      share::reset(share, session.chart);
      break;
    default:
      break;
  }
}

// The bars of the measure range (all bars in Zen Mode or without a range).
std::string VaroviApp::chart_text_to_copy() const {
  const model::Chart& chart = std::as_const(session).chart;
  std::size_t lo = 0, hi = chart.bars.size();
  if (const auto range = measure_range(); range && !session.zen) {
    lo = std::min(range->first, chart.bars.size());
    // The range includes its last bar while `hi` is exclusive. In a chart of 8 bars, the range 2
    // to 4 gives lo 2 and hi 5; a range of 6 to 9 is cut to lo 6 and hi 8.
    hi = std::min(range->second + 1, chart.bars.size());
  }
  const auto at = [&](std::size_t i) { return chart.bars.begin() + static_cast<std::ptrdiff_t>(i); };
  return model::Chart::to_text(std::ranges::subrange(at(lo), at(hi)));
}

// --- 3. Window state, Zen Mode and zoom ---------------------------------------------------

void VaroviApp::report_profile_notice(std::string notice) {
  std::fprintf(stderr, "%s\n", notice.c_str());
  // The notice goes above a message already showing, so an earlier error is not lost. It is
  // printed first because this line may move it away.
  status_message = status_message ? notice + "\n" + *status_message : std::move(notice);
}

// The report reads the last save error; a new one also goes to standard
// error, for whoever started the program from a terminal.
void VaroviApp::record_save_error(std::string message) {
  // A failure that repeats with the same text is printed once, not at each attempt.
  if (message != save_error) std::fprintf(stderr, "%s\n", message.c_str());
  save_error = std::move(message);
}

// Sends the complete state every time, read from the session, so callers change the session's
// flags before calling.
void VaroviApp::apply_window_state(ui::Context& ctx) const {
  ctx.send(ui::ViewportCommand::always_on_top(session.floating));
  ctx.send(ui::ViewportCommand::decorations(!session.zen));
  ctx.send(ui::ViewportCommand::min_inner_size(session.zen ? kZenMinInnerSize : kMinInnerSize));
  ctx.send(ui::ViewportCommand::title(window_title_for(session.chart.title)));
}

void VaroviApp::toggle_zen(ui::Context& ctx) {
  if (locked || loading()) return;
  // The flag flips before the window state is sent and the session saved, as both read it.
  session.zen = !session.zen;
  close_popovers();
  release_focus = true;
  apply_window_state(ctx);
  save_session();
}

void VaroviApp::set_zoom(float zoom) {
  model::Chart next = std::as_const(session).chart;
  // Enlarging from 235 asks for 245 and gives 240. Enlarging again leaves the chart equal, so no
  // further undo step is recorded.
  next.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  apply_edit(std::move(next), selection);
}

}  // namespace app
