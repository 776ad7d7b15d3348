// The explorer worker's answers, applied once per frame before anything else
// and once more at exit: charts asked for open, saves mark their documents
// clean, renamed and deleted files are followed in every tab and in the
// closed tabs, failures become the message, and the sync worker hears of
// every change of the library.
//
// One Write per file is in flight at a time. A save asked for while the
// file's previous Write is unanswered is held back and sent, with the newest
// chart, once the answer is in: the worker may have merged that previous
// write with another program's change, and a Write queued behind it would
// pass the worker's change test and overwrite the merged file.
//
//   1. Events
//   2. Writes held back
#include <variant>

#include "app/varovi_app.h"
#include "storage/path_match.h"
#include "sync/merge.h"

namespace app {

namespace {

using explorer::Path;

bool same(const std::optional<Path>& a, const Path& b) { return a && storage::same_path(*a, b); }

bool under(const Path& path, const Path& folder) { return storage::path_below(path, folder).has_value(); }
bool under(const std::optional<Path>& path, const Path& folder) { return path && under(*path, folder); }

// The path after a rename of `from` to `to`.
void rewrite(std::optional<Path>& path, const Path& from, const Path& to) {
  if (!path) return;
  if (std::optional<Path> rest = storage::path_below(*path, from)) *path = rest->empty() ? to : to / *rest;
}

void rewrite(explorer::PathSet& paths, const Path& from, const Path& to) {
  explorer::PathSet moved;
  for (const Path& p : paths) {
    std::optional<Path> next = p;
    rewrite(next, from, to);
    moved.insert(std::move(*next));
  }
  paths = std::move(moved);
}

void erase_under(explorer::PathSet& paths, const Path& folder) {
  std::erase_if(paths, [&](const Path& p) { return under(p, folder); });
}

}  // namespace

// --- 1. Events ------------------------------------------------------------------------------

void VaroviApp::apply_explorer_events() { apply_events(explorer.poll()); }

void VaroviApp::apply_events(std::vector<explorer::ExplorerEvent> events) {
  for (explorer::ExplorerEvent& event : events) {
    std::visit([&](auto&& e) { on_event(std::move(e)); }, std::move(event));
  }
  flush_held_writes();
}

void VaroviApp::on_event(explorer::event::Renamed&& e) {
  const Path library = store.library_dir();
  if (under(e.from, library) && under(e.to, library)) follow_catalog_rename(e.from, e.to);
  store_current_tab();
  rewrite(session.active_file, e.from, e.to);
  rewrite(pending_open, e.from, e.to);
  rewrite(deferred_open, e.from, e.to);
  for (Tab& tab : tabs) rewrite(tab.file, e.from, e.to);
  for (StoredTab& closed : session.closed_tabs) rewrite(closed.active_file, e.from, e.to);
  rewrite(loaded_paths, e.from, e.to);
  // The newest chart follows its file; the unanswered Write keeps the path it
  // was sent with, as its answer will.
  rewrite(writes_held, e.from, e.to);
  sync.sync_now();
  save_workspace_state();
}

void VaroviApp::on_event(explorer::event::Deleted&& e) {
  store_current_tab();
  if (under(session.active_file, e.path)) {
    // The chart stays open as an unsaved document.
    session.active_file.reset();
    session.document_dirty = true;
    document_notice.reset();
  }
  for (Tab& tab : tabs) {
    if (under(tab.file, e.path)) {
      tab.file.reset();
      tab.document_dirty = true;
    }
  }
  for (StoredTab& closed : session.closed_tabs) {
    if (under(closed.active_file, e.path)) {
      closed.active_file.reset();
      closed.document_dirty = true;
    }
  }
  erase_under(loaded_paths, e.path);
  erase_under(writes_held, e.path);
  if (under(pending_open, e.path)) pending_open.reset();
  if (under(deferred_open, e.path)) deferred_open.reset();
  sync.sync_now();
  save_workspace_state();
}

void VaroviApp::on_event(explorer::event::Opened&& e) {
  // An answer the editor no longer waits for.
  if (!same(pending_open, e.path)) return;
  pending_open.reset();
  loaded_paths.insert(e.path);
  if (same(session.active_file, e.path) && session.chart == e.chart) return;
  std::optional<std::size_t> showing;
  if (same(session.active_file, e.path)) showing = current_tab;
  for (std::size_t i = 0; i < tabs.size() && !showing; ++i) {
    if (i != current_tab && same(tabs[i].file, e.path)) showing = i;
  }
  if (showing) {
    switch_tab(*showing);
    replace_document(std::move(e.chart), e.path);
  } else {
    open_in_new_tab(std::move(e.chart), e.path);
  }
}

void VaroviApp::on_event(explorer::event::Created&& e) {
  sync.sync_now();
  writes_in_flight.erase(e.path);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    Tab& tab = tabs[i];
    if (i != current_tab && same(tab.file, e.path) && tab.chart == e.chart) {
      tab.document_dirty = false;
      tab.document_notice.reset();
    }
  }
  for (StoredTab& closed : session.closed_tabs) {
    if (same(closed.active_file, e.path) && closed.chart == e.chart) closed.document_dirty = false;
  }
  if (same(session.active_file, e.path) && session.chart == e.chart) {
    session.document_dirty = false;
    document_notice.reset();
    loaded_paths.insert(e.path);  // a plain save: the file holds what the tab shows
    save_session();
    start_deferred_open();
  } else if (same(pending_open, e.path)) {
    // A chart made in the new-item dialog opens once it exists.
    open_path(e.path);
  } else {
    save_session();
  }
}

void VaroviApp::on_event(explorer::event::Saved&& e) {
  sync.sync_now();
  store_current_tab();
  writes_in_flight.erase(e.path);
  const bool merged = storage::same_path(e.target, e.path);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    Tab& tab = tabs[i];
    if (!same(tab.file, e.path)) continue;
    if (tab.chart == e.chart) {
      tab.file = e.target;
      tab.chart = e.written;
      tab.document_dirty = false;
      tab.document_notice.reset();
    } else if (i != current_tab && merged && writes_held.contains(e.path)) {
      rebase_held(tab.chart, tab.file, tab.document_notice, e);
    }
  }
  if (same(session.active_file, e.path)) {
    if (session.chart == e.chart) {
      session.chart = e.written;
      session.active_file = e.target;
      session.document_dirty = false;
      document_notice.reset();
      reload_after_sync = false;
      clamp_selection();
      loaded_paths.insert(e.target);
      start_deferred_open();
    } else if (merged && writes_held.contains(e.path)) {
      rebase_held(session.chart, session.active_file, document_notice, e);
      clamp_selection();
    }
  }
  save_session();
}

void VaroviApp::on_event(explorer::event::FolderCreated&&) {
  sync.sync_now();
  save_workspace_state();
}

void VaroviApp::on_event(explorer::event::Failed&& e) {
  switch (e.op) {
    case explorer::ExplorerOp::Open:
    case explorer::ExplorerOp::CreateChart:
      if (same(pending_open, e.path)) pending_open.reset();
      break;
    case explorer::ExplorerOp::Save:
      writes_in_flight.erase(e.path);
      deferred_open.reset();
      if (same(session.active_file, e.path)) document_notice = e.message;
      for (Tab& tab : tabs) {
        if (same(tab.file, e.path)) tab.document_notice = e.message;
      }
      record_save_error(e.message);
      break;
    case explorer::ExplorerOp::CreateFolder:
    case explorer::ExplorerOp::Rename:
    case explorer::ExplorerOp::Delete:
      break;
  }
  status_message = std::move(e.message);
}

void VaroviApp::start_deferred_open() {
  if (!deferred_open) return;
  pending_open = std::exchange(deferred_open, std::nullopt);
  explorer.request_open(*pending_open);
}

// --- 2. Writes held back ----------------------------------------------------------------------

void VaroviApp::send_write(const Path& file, const model::Chart& chart) {
  if (writes_in_flight.contains(file)) {
    writes_held.insert(file);
    return;
  }
  writes_in_flight.insert(file);
  explorer.send(explorer::request::Write{file, chart, false});
}

// The worker merged the Write of `e.chart` with the file's new content into
// `e.written`, while the document moved on to `chart`: the document's own
// changes since that Write are carried over onto the merged chart, which the
// held-back save then writes. When they cannot be merged, the document lets go
// of the file, so no later save overwrites the other change.
void VaroviApp::rebase_held(model::Chart& chart, std::optional<Path>& file, std::optional<std::string>& notice,
                            const explorer::event::Saved& e) {
  std::expected<std::optional<model::Chart>, std::string> merged = library_sync::merge_charts(e.chart, chart, e.written);
  if (merged && *merged) {
    chart = std::move(**merged);
    return;
  }
  file.reset();
  notice = std::string(kChangedOutside);
}

void VaroviApp::flush_held_writes() {
  for (auto it = writes_held.begin(); it != writes_held.end();) {
    if (writes_in_flight.contains(*it)) {
      ++it;
      continue;
    }
    const Path file = *it;
    it = writes_held.erase(it);
    if (same(session.active_file, file)) {
      if (session.document_dirty && !import_pending(session.chart)) send_write(file, session.chart);
      continue;
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (i != current_tab && same(tabs[i].file, file) && tabs[i].document_dirty) {
        send_write(file, tabs[i].chart);
        break;
      }
    }
  }
}

}  // namespace app
