// Tabs: up to 32 open documents and up to 10 recently closed ones.
//
// A document has two homes: the editor's own fields while its tab is current
// (the session's chart, active file and unsaved flag, the selections, the
// notice, undo and redo), its `Tab` otherwise. `store_current_tab` copies the
// editor's fields into the tab, `load_current_tab` copies them back; the
// history lists move instead, so each document's undo and redo follow it.
#include <atomic>
#include <utility>

#include "app/varovi_app.h"
#include "storage/path_match.h"

namespace app {

namespace {

constexpr std::string_view kTooManyTabs = "Close a tab before opening another (maximum 32).";

StoredTab stored(const Tab& tab) { return {tab.chart, tab.file, tab.document_dirty}; }

}  // namespace

std::uint64_t next_tab_id() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

model::Chart untitled_chart() {
  model::Chart chart = model::Chart::make_default();
  chart.title = "Untitled";
  model::Bar bar;
  bar.varovi.push_back(model::Chord::make("C", "major", 4.0));
  chart.bars.clear();
  chart.bars.push_back(std::move(bar));
  return chart;
}

Tab Tab::from_stored(const StoredTab& stored) {
  Tab tab;
  tab.chart = stored.chart;
  tab.file = stored.active_file;
  tab.document_dirty = stored.document_dirty;
  if (stored.document_dirty) tab.document_notice = std::string(kUnsavedTabNotice);
  return tab;
}

void VaroviApp::store_current_tab() {
  if (current_tab >= tabs.size()) return;
  Tab& tab = tabs[current_tab];
  tab.chart = session.chart;
  tab.file = session.active_file;
  tab.document_dirty = session.document_dirty;
  tab.selection = selection;
  tab.selected_note = score.selected_note;
  tab.selected_rest = score.selected_rest;
  tab.document_notice = document_notice;
}

void VaroviApp::load_current_tab() {
  chord_entry.clear();
  text_entry_focus = false;
  stop_playback();
  title_editing = false;

  Tab& tab = tabs[current_tab];
  session.chart = tab.chart;
  session.active_file = tab.file;
  session.document_dirty = tab.document_dirty;
  selection = tab.selection;
  score.selected_note = tab.selected_note;
  score.selected_rest = tab.selected_rest;
  score.note_drag.reset();
  document_notice = tab.document_notice;
  status_message = tab.document_notice;  // a tab without notice clears the message line
  undo = std::exchange(tab.undo, {});
  redo = std::exchange(tab.redo, {});

  pending_open.reset();
  deferred_open.reset();
  close_popovers();
  release_focus = true;

  // A clean file not read in this run may have changed on disk: read it again.
  if (session.active_file && !session.document_dirty && !loaded_paths.contains(*session.active_file)) {
    pending_open = session.active_file;
    explorer.request_open(*session.active_file);
  }
  save_session();
}

void VaroviApp::switch_tab(std::size_t index) {
  if (loading() || index >= tabs.size() || index == current_tab) return;
  store_current_tab();
  tabs[current_tab].undo = std::exchange(undo, {});
  tabs[current_tab].redo = std::exchange(redo, {});
  current_tab = index;
  load_current_tab();
}

void VaroviApp::cycle_tab(std::ptrdiff_t step) {
  const auto n = static_cast<std::ptrdiff_t>(tabs.size());
  if (n == 0) return;
  std::ptrdiff_t index = (static_cast<std::ptrdiff_t>(current_tab) + step) % n;
  if (index < 0) index += n;
  switch_tab(static_cast<std::size_t>(index));
}

bool VaroviApp::open_in_new_tab(model::Chart chart, std::optional<std::filesystem::path> file) {
  if (loading()) {
    status_message = std::string(kSessionLoading);
    return false;
  }
  if (tabs.size() >= storage::MAX_OPEN_TABS) {
    status_message = std::string(kTooManyTabs);
    return false;
  }
  if (locked) {
    // The unreadable session file is kept aside before the next write replaces it.
    auto kept = files_.backup_corrupt ? files_.backup_corrupt(store) : std::expected<void, std::string>{};
    if (!kept) {
      status_message = std::move(kept.error());
      return false;
    }
    locked = false;
  }
  Tab tab;
  tab.chart = std::move(chart);
  tab.file = std::move(file);
  tabs.push_back(std::move(tab));
  switch_tab(tabs.size() - 1);
  return true;
}

void VaroviApp::new_tab() {
  if (open_in_new_tab(untitled_chart(), std::nullopt)) title_editing = true;
}

void VaroviApp::close_tab(std::size_t index) {
  if (locked || loading() || index >= tabs.size()) return;
  store_current_tab();
  const bool was_current = index == current_tab;
  if (was_current) {
    tabs[index].undo = std::exchange(undo, {});
    tabs[index].redo = std::exchange(redo, {});
  }
  session.closed_tabs.push_back(stored(tabs[index]));
  if (session.closed_tabs.size() > storage::MAX_CLOSED_TABS) session.closed_tabs.erase(session.closed_tabs.begin());
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));

  if (tabs.empty()) {
    // The editor always shows a document.
    Tab fresh;
    fresh.chart = untitled_chart();
    tabs.push_back(std::move(fresh));
    current_tab = 0;
    load_current_tab();
  } else if (was_current) {
    current_tab = std::min(index, tabs.size() - 1);
    load_current_tab();
  } else {
    if (index < current_tab) --current_tab;
    save_session();
  }
}

void VaroviApp::reopen_closed_tab() {
  if (loading() || tabs.size() >= storage::MAX_OPEN_TABS || session.closed_tabs.empty()) return;
  StoredTab closed = std::move(session.closed_tabs.back());
  session.closed_tabs.pop_back();
  store_current_tab();

  std::optional<std::size_t> showing;
  if (closed.active_file) {
    for (std::size_t i = 0; i < tabs.size() && !showing; ++i) {
      if (tabs[i].file && storage::same_path(*tabs[i].file, *closed.active_file)) showing = i;
    }
  }
  if (showing) {
    if (closed.document_dirty && closed.chart != tabs[*showing].chart) {
      // The unsaved version neither gets lost nor overwrites the file: it
      // comes back as a document of its own.
      Tab copy;
      copy.chart = std::move(closed.chart);
      tabs.push_back(std::move(copy));
      switch_tab(tabs.size() - 1);
    } else {
      switch_tab(*showing);
    }
  } else {
    tabs.push_back(Tab::from_stored(closed));
    switch_tab(tabs.size() - 1);
  }
  save_session();
}

std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> VaroviApp::tab_titles() const {
  std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> titles;
  titles.reserve(tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool live = i == current_tab;
    const std::string& title = live ? session.chart.title : tabs[i].chart.title;
    titles.emplace_back(title.empty() ? std::string("Untitled") : title, live ? session.active_file : tabs[i].file);
  }
  return titles;
}

}  // namespace app
