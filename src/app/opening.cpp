// Opening and saving documents: opening a path, the open and save panels,
// the new-item dialog, replacing the current document (its predecessor kept
// in "previous-chart.json"), the reopen at start-up and the exit.
//
// Opening goes through the explorer worker: the path becomes `pending_open`
// and the worker's answer, applied on a later frame (library_events.cpp),
// shows the chart. Save As is the one write of a chart made on the UI
// thread; every other save is a Write to the worker (saving.cpp).
//
//   1. Opening
//   2. The open and save panels
//   3. New items, replacing the document, the workspace
//   4. Start-up reopen and exit
#include <algorithm>
#include <cctype>
#include <system_error>

#include "app/varovi_app.h"
#include "dialog/file_panel.h"
#include "storage/chart_file.h"
#include "storage/path_match.h"

namespace app {

namespace {

constexpr std::string_view kOpenAsker = "open_chart";
constexpr std::string_view kSaveAsker = "save_chart";
constexpr std::string_view kChartFilterName = "Quillet chart";
constexpr std::string_view kPreservePrefix = "Could not preserve previous chart: ";

// The path with symbolic links and "." and ".." resolved by the file system;
// none when that fails.
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

// `path` (already resolved) lies in the library folder or below it.
bool inside_library(const std::filesystem::path& resolved, const std::filesystem::path& library) {
  const std::filesystem::path root = resolved_path(library).value_or(library);
  return storage::path_below(resolved, root).has_value();
}

bool same_file(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (!a || !b) return !a && !b;
  return storage::same_path(*a, *b);
}

}  // namespace

std::optional<std::string> is_document_extension(std::optional<std::string_view> extension) {
  if (extension && is_chart_extension(*extension)) return std::string(*extension);
  return std::nullopt;
}

std::string suggested_chart_name(std::string_view title) {
  std::string name(title);
  std::ranges::replace_if(name, [](char c) { return c == '/' || c == ':' || c == '\\'; }, '-');
  const bool blank = std::ranges::all_of(name, [](unsigned char c) { return std::isspace(c) != 0; });
  if (blank) name = "Chord chart";
  return name + ".json";
}

// --- 1. Opening --------------------------------------------------------------------------

void VaroviApp::open_path(const std::filesystem::path& path) {
  if (session.zen) return;
  store_current_tab();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].file && storage::same_path(*tabs[i].file, path)) {
      switch_tab(i);
      return;
    }
  }
  selection = {};
  close_popovers();
  pending_open.reset();
  // A dirty document waits for its save before another file opens. One that
  // cannot be saved (no file, or its import still running) would wait for
  // ever: the file opens in a tab of its own, and the document stays in its tab.
  const bool can_save = session.active_file && !import_pending(session.chart);
  if (session.document_dirty && can_save) {
    deferred_open = path;
    request_save();
    return;
  }
  deferred_open.reset();
  pending_open = path;
  explorer.request_open(path);
}

bool VaroviApp::path_open_in_other_tab(const std::filesystem::path& file) const {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i != current_tab && tabs[i].file && storage::same_path(*tabs[i].file, file)) return true;
  }
  return false;
}

// --- 2. The open and save panels ------------------------------------------------------------

void VaroviApp::open_dialog(ui::Context& ctx) {
  dialog::ask(ctx, kOpenAsker,
              {.kind = dialog::FilePanelRequest::Kind::Open,
               .title = "Open chart",
               .folder = store.library_dir(),
               .filter = dialog::FileFilter{std::string(kChartFilterName), {"json", "quillet"}}});
}

void VaroviApp::open_chosen_file(const std::filesystem::path& file) {
  const std::optional<std::filesystem::path> resolved = resolved_path(file);
  if (resolved && inside_library(*resolved, store.library_dir())) {
    open_path(file);
  } else {
    import_outside_library(file);
  }
}

// Imported as a batch of its own by the next import step, which has the
// toolkit context a batch needs.
void VaroviApp::import_outside_library(std::filesystem::path file) { outside_import = std::move(file); }

void VaroviApp::save_as_dialog(ui::Context& ctx) {
  if (locked || pending_open) return;
  dialog::ask(ctx, kSaveAsker,
              {.kind = dialog::FilePanelRequest::Kind::Save,
               .title = "Save chart",
               .folder = store.library_dir(),
               .filter = dialog::FileFilter{std::string(kChartFilterName), {"json"}},
               .suggested_name = suggested_chart_name(session.chart.title)});
}

void VaroviApp::save_as(const std::filesystem::path& file) {
  // The panel's answer comes frames later: the refusals are tested again.
  if (locked || pending_open) return;
  const std::optional<std::filesystem::path> folder = resolved_path(file.parent_path());
  if (!folder || !inside_library(*folder, store.library_dir())) {
    status_message = std::string(kSaveInsideLibrary);
    return;
  }
  if (path_open_in_other_tab(file)) {
    status_message = std::string(kOpenInOtherTab);
    return;
  }
  if (auto written = storage::export_chart(file, session.chart); !written) {
    status_message = std::move(written.error());
    return;
  }
  session.active_file = file;
  session.document_dirty = false;
  document_notice.reset();
  save_session();
  explorer.refresh();
  // Read back through the worker: the tab shows the file as stored, and the
  // worker knows the file's stamp for the next save.
  pending_open = file;
  explorer.request_open(file);
}

void VaroviApp::take_file_panel_answers(ui::Context& ctx) {
  if (std::optional<dialog::FilePanelAnswer> answer = dialog::take_answer(ctx, kOpenAsker)) {
    if (!answer->cancelled()) open_chosen_file(answer->paths.front());
  }
  if (std::optional<dialog::FilePanelAnswer> answer = dialog::take_answer(ctx, kSaveAsker)) {
    if (!answer->cancelled()) save_as(answer->paths.front());
  }
}

// --- 3. New items, replacing the document, the workspace -------------------------------------

void VaroviApp::new_file() {
  if (explorer.root) {
    begin_create(*explorer.root, Creation::Kind::Chart);
  } else if (open_in_new_tab(untitled_chart(), std::nullopt)) {
    title_editing = true;
  }
}

void VaroviApp::begin_create(std::filesystem::path folder, Creation::Kind kind) {
  close_popovers();
  creation = Creation{std::move(folder), kind, {}, true};
}

void VaroviApp::replace_document(model::Chart chart, std::optional<std::filesystem::path> file) {
  if (session.document_dirty) {
    status_message = std::string(kWaitingSave);
    return;
  }
  std::expected<model::Chart, std::string> normal = model::Chart::normalize(std::move(chart));
  if (!normal) {
    status_message = std::move(normal.error());
    return;
  }
  if (!locked && *normal == session.chart && same_file(file, session.active_file)) {
    close_popovers();
    return;
  }
  if (locked) {
    // The unreadable session file is kept aside before the next write replaces it.
    auto kept = files_.backup_corrupt ? files_.backup_corrupt(store) : std::expected<void, std::string>{};
    if (!kept) {
      status_message = std::move(kept.error());
      return;
    }
  } else if (*normal != session.chart) {
    auto kept = storage::export_chart(store.folder() / kPreviousChartFile, session.chart);
    if (!kept) {
      status_message = std::string(kPreservePrefix) + kept.error();
      return;
    }
  }
  locked = false;
  pending_open.reset();
  deferred_open.reset();
  chord_entry.clear();
  stop_playback();
  session.chart = std::move(*normal);
  session.active_file = std::move(file);
  session.document_dirty = false;
  document_notice.reset();
  undo.clear();
  redo.clear();
  selection = {};
  score.clear_selection();
  score.note_drag.reset();
  close_popovers();
  save_session();
}

void VaroviApp::replace_chart(model::Chart chart) {
  if (session.zen) return;
  replace_document(std::move(chart), std::nullopt);
}

void VaroviApp::restore_previous_version() {
  std::expected<model::Chart, std::string> previous = storage::import_chart(store.folder() / kPreviousChartFile);
  if (!previous) {
    status_message = std::move(previous.error());
    return;
  }
  replace_chart(std::move(*previous));
}

void VaroviApp::save_workspace_state() {
  session.workspace_root = explorer.root;
  session.expanded_folders = explorer.expanded_paths();
  save_session();
}

// --- 4. Start-up reopen and exit ---------------------------------------------------------------

void VaroviApp::reopen_or_recover(const StoredTab& current) {
  // An unreadable session file: the default document, nothing to read.
  if (locked) return;
  if (current.document_dirty) {
    // The unsaved chart is kept as it is: its file's older content must not replace it.
    status_message = std::string(kRecoveredNotice);
    document_notice = std::string(kRecoveredNotice);
    return;
  }
  if (current.active_file) {
    // The answer replaces the document when the file changed while the program was closed.
    pending_open = current.active_file;
    explorer.request_open(*current.active_file);
  }
}

void VaroviApp::on_exit() {
  stop_import();
  deferred_open.reset();
  pending_open.reset();
  // A newer chart held back behind an unanswered save is still to be written:
  // wait for that answer, which sends it, while the worker runs.
  while (!writes_held.empty() && explorer.worker && explorer.requests) {
    std::vector<explorer::ExplorerEvent> events = explorer.poll_waiting();
    if (events.empty() && explorer.results.disconnected()) break;
    apply_events(std::move(events));
  }
  // The worker carries out every request already sent, the last saves among
  // them, and ends; their answers mark the documents saved.
  explorer.shutdown();
  apply_explorer_events();
  save_session();
  finish_session_writes();
}

}  // namespace app
