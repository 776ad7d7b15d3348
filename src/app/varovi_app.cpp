// The editor: start-up, the frame, the menu snapshot and commands, and the
// window state. Edits and history, tabs and saving have files of their own
// (see varovi_app.h).
//
//   1. Start-up
//   2. The frame
//   3. Menu snapshot and commands
//   4. Window state and Zen Mode
#include "app/varovi_app.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "native/shim/print_dialog_view.h"
#include "native/shim/window_repaint.h"
#include "theme/theme.h"

namespace app {

namespace {

constexpr ui::Vec2 kMinInnerSize{360, 220};
constexpr ui::Vec2 kZenMinInnerSize{260, 100};

explorer::Explorer start_explorer(const EditorServices& services, ui::Context& ctx, const Session& session) {
  if (services.explorer) return services.explorer(ctx.repainter(), session);
  return explorer::Explorer::make(ctx.repainter(), session.workspace_root, session.expanded_folders);
}

SessionWriter::Save session_save(const ProfileFiles& files, const storage::Store& store) {
  return [save = files.save, store](const Session& session) -> std::expected<void, std::string> {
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
                     std::optional<library_sync::Pairing>, bool, EditorServices services)
    : store(std::move(store_)),
      // An unreadable session file leaves the default session.
      session(loaded ? std::move(*loaded) : Session{}),
      explorer(start_explorer(services, ctx, session)),
      player(std::move(services.player)),
      files_(std::move(services.files)),
      writer_(session_save(files_, store), ctx.repainter()) {
  std::optional<std::string> read_error;
  if (!loaded) read_error = std::move(loaded.error());
  session.theme.apply(ctx);
  title_text = session.chart.title;

  // An unsaved document keeps its recovery notice and its file is not re-read,
  // so the file's older content cannot replace it.
  if (!read_error && session.document_dirty) {
    status_message = std::string(kRecoveredNotice);
    document_notice = std::string(kRecoveredNotice);
  }

  for (const StoredTab& stored : session.tabs) tabs.push_back(Tab::from_stored(stored));
  if (tabs.empty()) tabs.push_back(Tab::from_stored({session.chart, session.active_file, session.document_dirty}));
  current_tab = std::min(session.active_tab, tabs.size() - 1);

  // Links handed over from outside wake the window from now on.
  native::connect_window_repaint(ctx);

  locked = read_error.has_value();
  if (read_error) status_message = std::move(read_error);
  apply_window_state(ctx);
}

// --- 2. The frame --------------------------------------------------------------------

void VaroviApp::ui(ui::Context& ctx, ui::Rect area, const runtime::Frame&) {
  take_session_writes();
  record_window_size(ctx);
  if (release_focus) {
    ctx.surrender_focus();
    release_focus = false;
  }
  player.poll(ctx.repainter());
  draw_sheet(area);
  // A PDF handed to the print command shows the print dialog over the sheet.
  native::run_print_dialog(ctx);
  update_window_title(ctx);
}

void VaroviApp::record_window_size(const ui::Context& ctx) {
  const ui::ViewportInfo& info = ctx.viewport();
  if (info.minimized || info.fullscreen || !info.inner_rect) return;
  const float w = info.inner_rect->width(), h = info.inner_rect->height();
  if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) session.window_size = std::array<float, 2>{w, h};
}

// The sheet shows the current chart's title, centred near the top.
void VaroviApp::draw_sheet(ui::Rect area) const {
  ImGui::SetNextWindowPos(ImVec2(area.min.x, area.min.y));
  ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("sheet", nullptr, flags)) {
    const std::string& title = session.chart.title;
    const char* begin = title.data();
    const char* end = begin + title.size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    ImGui::SetCursorPos(ImVec2(std::max((area.width() - size.x) / 2, 0.0f), 48));
    ImGui::TextUnformatted(begin, end);
  }
  ImGui::End();
}

void VaroviApp::update_window_title(ui::Context& ctx) {
  if (session.chart.title == window_title) return;
  window_title = session.chart.title;
  ctx.send(ui::ViewportCommand::title(window_title_for(window_title)));
}

// --- 3. Menu snapshot and commands ----------------------------------------------------

MenuState VaroviApp::menu_state(const ui::Context& ctx) const {
  MenuState state;
  menu_state_into(ctx, state);
  return state;
}

void VaroviApp::menu_state_into(const ui::Context& ctx, MenuState& s) const {
  s.tab_titles.resize(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool live = i == current_tab;
    const std::string& title = live ? session.chart.title : tabs[i].chart.title;
    const bool dirty = live ? session.document_dirty : tabs[i].document_dirty;
    std::string& out = s.tab_titles[i];
    out.assign(title.empty() ? std::string_view("Untitled") : std::string_view(title));
    if (dirty) out += " \u2022";
  }
  s.active_tab = current_tab;
  s.zoom = session.chart.zoom;
  s.editable = editable();
  s.files_free = !locked && !pending_open && !deferred_open;
  s.no_modal = !locked && !chord_editor && !chart_settings_open && !general_settings_open && !account_profile_open &&
               !creation && !section_editor;
  s.can_undo = s.editable && !undo.empty();
  s.can_redo = s.editable && !redo.empty();
  s.can_reopen_tab = !session.closed_tabs.empty() && tabs.size() < storage::MAX_OPEN_TABS;
  s.text_focused = ctx.text_field_focused();
  s.has_workspace = session.workspace_root.has_value();
  s.explorer_visible = session.sidebar_visible && !session.zen;
  s.staff_view = session.chart.notation.visible;
  s.zen = session.zen;
  s.always_on_top = session.floating;
  s.fixed_per_row = session.chart.fixedBarsPerRow;
  s.bars_per_row = session.chart.barsPerRow;
}

void VaroviApp::run_command(ui::Context& ctx, MenuCommand command) {
  if (!command.enabled_in(menu_state(ctx))) return;
  switch (command.tag) {
    case MenuCommand::ShowFileExplorer:
      if (session.zen) {
        toggle_zen(ctx);
        session.sidebar_visible = true;
      } else {
        session.sidebar_visible = !session.sidebar_visible;
      }
      save_session();
      break;
    case MenuCommand::ZenMode:
      toggle_zen(ctx);
      break;
    case MenuCommand::AlwaysOnTop:
      session.floating = !session.floating;
      apply_window_state(ctx);
      save_session();
      break;
    case MenuCommand::SelectAll:
      selection = {};
      score.selected_note.reset();
      score.selected_rest.reset();
      break;
    default:
      // The editor cannot carry these out yet.
      break;
  }
}

void VaroviApp::on_exit() {
  deferred_open.reset();
  pending_open.reset();
  save_session();
  finish_session_writes();
}

// --- 4. Window state and Zen Mode ---------------------------------------------------

void VaroviApp::apply_window_state(ui::Context& ctx) const {
  ctx.send(ui::ViewportCommand::always_on_top(session.floating));
  ctx.send(ui::ViewportCommand::decorations(!session.zen));
  ctx.send(ui::ViewportCommand::min_inner_size(session.zen ? kZenMinInnerSize : kMinInnerSize));
  ctx.send(ui::ViewportCommand::title(window_title_for(session.chart.title)));
}

void VaroviApp::toggle_zen(ui::Context& ctx) {
  if (locked) return;
  session.zen = !session.zen;
  close_popovers();
  release_focus = true;
  apply_window_state(ctx);
  save_session();
}

}  // namespace app
