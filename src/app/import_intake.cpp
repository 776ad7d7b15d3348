// Import in the editor: starting a batch, the file panel that picks one, and
// the frame's import and dropped-files steps.
//
//   1. Texts and checks
//   2. Starting a batch
//   3. The job's events
//   4. Re-reads, the chart to open, dropped files
#include <algorithm>
#include <utility>
#include <variant>

#include "app/varovi_app.h"
#include "dialog/file_panel.h"
#include "import/file_name.h"

namespace app {

// --- 1. Texts and checks -----------------------------------------------------------------

bool importable(const std::vector<std::filesystem::path>& paths) {
  // True for an empty list, so start_import_batch tests for that first. The comparison is exact
  // and relies on import::extension returning the lower-case form without a dot that the list
  // uses.
  return std::ranges::all_of(paths, [](const std::filesystem::path& path) {
    return std::ranges::find(kImportExtensions, import::extension(path)) != std::end(kImportExtensions);
  });
}

// A pending transcription hides the counts. Otherwise notes are summed over the bars: two bars
// with 8 and 5 notes on one staff give "2 measures · 13 notes · 1 staves".
std::string import_label(const model::Chart& chart) {
  const auto& source = chart.notation.source;
  if (source && source->transcription_pending) return std::string(kAwaitingReview);
  std::size_t notes = 0;
  for (const model::Bar& bar : chart.bars) notes += bar.notation.notes.size();
  return std::to_string(chart.bars.size()) + " measures \u00b7 " + std::to_string(notes) + " notes \u00b7 " +
         std::to_string(chart.notation.staves.size()) + " staves";
}

// Cancelling takes precedence over the counts, and the counts over the preparing text, which shows
// until the first Queued event. With 3 of 8 files done the text ends in "3/8".
std::string import_progress_text(const ImportPanel& panel) {
  if (panel.canceling) return "Canceling\u2026";
  if (panel.queued_total > 0) {
    return "Processing scores \u00b7 " + std::to_string(panel.done_count) + "/" + std::to_string(panel.queued_total);
  }
  return "Preparing scores\u2026";
}

// --- 2. Starting a batch -------------------------------------------------------------------

void VaroviApp::import_scores_dialog(ui::Context& ctx) {
  // One batch runs at a time, so during a job the command brings its dialog back instead of asking
  // for more files.
  if (import.job) {
    import.dialog_open = true;
    return;
  }
  dialog::FilePanelRequest request{.kind = dialog::FilePanelRequest::Kind::Open,
                                   .title = std::string(kImportPanelTitle),
                                   .folder = explorer.root.value_or(store.library_dir()),
                                   .filter = dialog::FileFilter{"Scores", {}},
                                   .multiple = true};
  // The panel offers the same list that importable checks, so the two can't drift apart.
  for (std::string_view extension : kImportExtensions) request.filter->extensions.emplace_back(extension);
  // The answer doesn't come back here: import_step collects it under the same asker id in a later
  // step.
  dialog::ask(ctx, kImportAsker, std::move(request));
}

// File panel answers, dropped files and outside_import all start here. The batch fields are reset
// after the last check, so a refused call leaves the rows and counts of the previous batch as they
// were.
void VaroviApp::start_import_batch(std::vector<std::filesystem::path> paths, ui::Context& ctx) {
  if (import.job || !import.pending.empty()) {
    status_message = std::string(kImportRunning);
    import.dialog_open = true;
    return;
  }
  // Tested before importable, which would accept an empty list.
  if (paths.empty() || paths.size() > kMaxImportFiles) {
    status_message = "Import between 1 and " + std::to_string(kMaxImportFiles) + " files at a time.";
    return;
  }
  // One unsupported file refuses the whole batch; the others aren't imported without it.
  if (!importable(paths)) {
    status_message = std::string(kImportRetired);
    return;
  }
  if (session.zen) toggle_zen(ctx);
  // The explorer's root becomes the destination, so without one there is nowhere to write the
  // charts.
  if (!explorer.root) {
    status_message = std::string(kNoLibrary);
    return;
  }
  import.destination = *explorer.root;
  import.rows.clear();
  import.current.reset();
  import.open_after.reset();
  import.canceling = false;
  import.queued_total = import.done_count = 0;
  import.pending = std::move(paths);
  import.dialog_open = true;
  import.open_after_enabled = true;
  // The exchange empties pending whether or not the job starts. Paths left in it would make the
  // next call report a running import and would hide the dialog's Close button.
  auto job = import::ImportJob::start_with_options(std::exchange(import.pending, {}), *import.destination,
                                                   import::RecognitionEngine::Printed, false, ctx.repainter());
  // The dialog is already open and the old rows are gone by now; job stays empty, so a new batch
  // can be started right away.
  if (!job) {
    status_message = std::move(job.error());
    return;
  }
  import.job.emplace(std::move(*job));
}

// Ends the batch without waiting for its Finished event, which is why canceling is cleared here as
// well.
void VaroviApp::stop_import() {
  if (!import.job) return;
  session.import_queue_paused = true;
  import::ImportJob::release(import.job);
  import.canceling = false;
}

// A running job isn't touched: it goes on being polled, and import_indicator appears in place of
// the dialog.
void VaroviApp::close_import_dialog() {
  import.dialog_open = false;
  import.pending.clear();
}

// --- 3. The job's events -------------------------------------------------------------------

namespace {

// An absent state counts as neither, so callers needn't test the optional first.
bool queued_or_processing(std::optional<notation::ImportState> state) {
  return state && (*state == notation::ImportState::Queued || *state == notation::ImportState::Processing);
}

}  // namespace

// New batches are started before the job is polled, and the documents are dealt with last, so they
// see the results of this step's events.
void VaroviApp::import_step(ui::Context& ctx) {
  if (auto answer = dialog::take_answer(ctx, kImportAsker); answer && !answer->cancelled()) {
    start_import_batch(std::move(answer->paths), ctx);
  }
  // The exchange clears outside_import before the call, so a path that is refused isn't tried
  // again in every frame.
  if (outside_import) start_import_batch({*std::exchange(outside_import, std::nullopt)}, ctx);
  if (import.job) {
    for (import::ImportEvent& event : import.job->poll()) {
      std::visit([&](auto& e) { take_import_event(e); }, event.value);
      if (!import.job) break;  // Finished is the last event of a batch
    }
  }
  // Goes before open_after_import: a re-read sets pending_open, which closes may_open_now and
  // makes the chart to open wait for a later step.
  reread_imported();
  open_after_import();
}

void VaroviApp::take_import_event(import::ImportEvent::Queued& e) {
  import.queued_total += e.paths.size();
  // Opening a chart by itself is meant for a single file; with two or more, an earlier choice is
  // dropped here and FileDone makes no new one.
  if (e.paths.size() >= 2) import.open_after.reset();
  for (const std::filesystem::path& path : e.paths) explorer.import_states[path] = notation::ImportState::Queued;
  // With an import folder the tree takes over from the dialog: the sidebar is shown and the folder
  // revealed, while the job continues under the indicator.
  if (!e.folder) {
    explorer.refresh();
  } else {
    session.sidebar_visible = true;
    import.dialog_open = false;
    explorer.reveal_import_folder(*e.folder);
  }
  sync.sync_now();
}

void VaroviApp::take_import_event(import::ImportEvent::FileState& e) {
  explorer.import_states[e.path] = e.state;
  // Other states reach the tree entry above but not the open chart, which gets them when its file
  // is read again.
  if (!queued_or_processing(e.state) || session.active_file != e.path) return;
  auto& source = session.chart.notation.source;
  // A chart that has already left these two states isn't set back by a late event.
  if (source && queued_or_processing(source->import_state)) source->import_state = e.state;
}

void VaroviApp::take_import_event(import::ImportEvent::Current& e) { import.current = std::move(e.path); }

void VaroviApp::take_import_event(import::ImportEvent::FileDone& e) {
  // Counted before the outcome is looked at, so failures count too: three files with one failure
  // still end at 3/3.
  ++import.done_count;
  ImportRow row{.source = std::move(e.source)};
  // A failed file gets a row with its error but no saved path, so the list shows no Open button
  // for it.
  if (!e.outcome) {
    row.label = std::string(kImportFailed);
    row.messages.push_back(std::move(e.outcome.error()));
    import.rows.push_back(std::move(row));
    return;
  }
  import::ImportedScore& score = *e.outcome;
  sync.sync_now();
  const auto& source = score.chart.notation.source;
  // A state carried by the chart is put on its tree entry directly; without one the explorer is
  // refreshed instead.
  if (source && source->import_state) {
    explorer.import_states[score.path] = *source->import_state;
  } else {
    explorer.refresh();
  }
  // Marks the file as rewritten on disk; reread_imported loads it again if it is the active
  // document.
  imported_paths.insert(score.path);
  // With one file queued the total is 1 and its chart is chosen; with two or more none is.
  if (import.open_after_enabled && import.queued_total < 2) import.open_after = score.path;
  row.label = import_label(score.chart);
  row.messages = std::move(score.warnings);
  // The path is moved out last, because the tree state, imported_paths and open_after above still
  // read it.
  row.saved = std::move(score.path);
  import.rows.push_back(std::move(row));
}

void VaroviApp::take_import_event(import::ImportEvent::Finished&) {
  import.canceling = false;
  // Taking the job out first leaves import.job empty before the release, and the loop in
  // import_step stops on that.
  std::optional<import::ImportJob> job = std::exchange(import.job, std::nullopt);
  import::ImportJob::release(job);
  import.current.reset();
}

// --- 4. Re-reads, the chart to open, dropped files -----------------------------------------

bool VaroviApp::may_open_now() const {
  // Opening must not overtake another open, discard unsaved edits or replace the chart during zen
  // mode.
  return !pending_open && !deferred_open && !session.document_dirty && !session.zen;
}

void VaroviApp::reread_imported() {
  if (!session.active_file) return;
  const std::filesystem::path active = *session.active_file;
  const auto& source = session.chart.notation.source;
  // Two cases call for a re-read: this import wrote the active file, or the document has just
  // become active and its transcription is pending.
  const bool rewritten = imported_paths.contains(active) ||
                         (last_seen_active_file != active && source && source->transcription_pending);
  if (rewritten && !pending_open && !session.document_dirty && !session.zen) {
    // Erased when the re-read is requested, so it happens once. While the conditions above fail,
    // the entry stays and is tried again in the next step.
    imported_paths.erase(active);
    pending_open = active;
    explorer.request_open(active);
  }
  last_seen_active_file = active;
}

void VaroviApp::open_after_import() {
  // open_after survives until the job is gone and the editor is free, for instance until unsaved
  // edits have been saved.
  if (import.job || !import.open_after || !may_open_now()) return;
  // Cleared before the open, so the chart is tried once and not again in each step.
  const std::filesystem::path path = *std::exchange(import.open_after, std::nullopt);
  open_path(path);
}

void VaroviApp::dropped_files_step(ui::Context& ctx) {
  std::vector<std::filesystem::path> dropped;
  // Collects all drops of the frame into one batch. Started one by one, the second file would be
  // refused because the first is already running.
  for (const ui::Event& e : ctx.input().events()) {
    if (e.kind == ui::Event::Kind::DroppedFile) dropped.emplace_back(e.text);
  }
  if (dropped.empty()) return;
  // The events are removed even if the batch is then refused, so later readers of the input don't
  // see them.
  ctx.input().remove_if([](const ui::Event& e) { return e.kind == ui::Event::Kind::DroppedFile; });
  start_import_batch(std::move(dropped), ctx);
}

}  // namespace app
