// The repertoire window in the editor:
//
//   1. Opening the window
//   2. The window in the frame
//   3. Applying the requests
//   4. Version copies
#include <algorithm>
#include <chrono>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "book/library_scan.h"
#include "book/open_repertoire.h"
#include "storage/chart_file.h"
#include "storage/path_match.h"
#include "storage/versions.h"

namespace book {

namespace {

// The active file's path inside the library, "/" between components; none
// outside it or without a file.
std::optional<std::string> library_relative(const app::VaroviApp& editor) {
  if (!editor.session.active_file) return std::nullopt;
  const std::optional<std::filesystem::path> below =
      storage::path_below(*editor.session.active_file, editor.store.library_dir());
  // An empty remainder names no file inside the library, so it counts as none.
  if (!below || below->empty()) return std::nullopt;
  return below->generic_string();
}

// Whole seconds since the start of 1970; a system clock set earlier than that gives 0, not a
// negative time.
std::int64_t unix_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace

// --- 1. Opening the window --------------------------------------------------------------------

void open_repertoire(app::VaroviApp& editor) {
  if (editor.session.zen) return;
  RepertoireState& s = editor.repertoire;
  s.next_sync.reset();
  s.repertoire_open = true;
  s.local_versions.clear();
  if (editor.session.active_file) {
    // The versions come newest first; the window lists the oldest first.
    s.local_versions = storage::list_versions(*editor.session.active_file);
    std::ranges::reverse(s.local_versions);
  }
  const std::filesystem::path library = editor.store.library_dir();
  // Cleared before the test below, so a chart outside the library, or an editor without a sync
  // repository, shows no history left from another chart. Dropping the old receiver also keeps a
  // late answer of an earlier scan out.
  s.synced_history.clear();
  s.history_scan.reset();
  if (const std::optional<std::string> chart = library_relative(editor); chart && editor.sync_repository) {
    auto [sender, receiver] = channel::channel<std::vector<HistoryVersion>>();
    s.history_scan.emplace(std::move(receiver));
    start_history({editor.sync_repository->path.string(), *chart, std::move(sender)});
  }
  // The receiver is stored before the scan gets its sender, so the frame can poll for the answer.
  // `songs` is not cleared here, unlike the versions above.
  auto [sender, receiver] = channel::channel<std::vector<SongEntry>>();
  s.song_scan.emplace(std::move(receiver));
  start_scan(std::move(sender), library);
}

// --- 2. The window in the frame -----------------------------------------------------------------

namespace {

void apply_requests(app::VaroviApp& editor, RepertoireRequests& requests, bool modal_close);

}  // namespace

// Runs once a frame: scan answers are taken in first, the body then records what the user asked
// for in `requests`, and those are carried out only after the dialog has been drawn.
void repertoire_modal(app::VaroviApp& editor, ui::Context& ctx) {
  RepertoireState& s = editor.repertoire;
  if (!s.repertoire_open) return;
  poll_repertoire_answers(ctx, s);
  RepertoireRequests requests;
  RepertoireView view{s, library_relative(editor), editor.session.chart.title, requests, unix_now()};
  const ui::Rect content = ctx.screen_rect();
  bool close = false;
  const ui::ModalResponse r =
      app::show_dialog(ctx, content, kRepertoireId, app::dialog_width(content.width(), kRepertoireMaxWidth),
                       kRepertoireTitle, close, [&] { repertoire_body(ctx, view); });
  requests.close = requests.close || close;
  apply_requests(editor, requests, r.should_close);
}

// --- 3. Applying the requests -------------------------------------------------------------------

namespace {

void apply_requests(app::VaroviApp& editor, RepertoireRequests& requests, bool modal_close) {
  RepertoireState& s = editor.repertoire;
  // Closing does not cancel the rest: a save or a copy asked for in the same frame is still
  // carried out below.
  if (requests.close || modal_close) s.repertoire_open = false;
  if (requests.save) save_repertoire(s);
  if (requests.local_copy || requests.history_copy) open_version_copy(editor, requests);
  const std::filesystem::path library = editor.store.library_dir();
  // A live request turns into an open request for its first entry, replacing another one made in
  // the same frame. With the setlist "a.json", "b.json" the index becomes 0 and "a.json" is
  // opened; step_live_mode turns Zen Mode on once that chart is shown. An empty setlist is
  // ignored.
  if (requests.live && !requests.live->empty()) {
    editor.live_setlist = *requests.live;
    editor.live_index = 0;
    editor.live_pending_path = library / requests.live->front();
    requests.open = requests.live->front();
  }
  if (!requests.open) return;
  s.repertoire_open = false;
  editor.session.sidebar_visible = false;
  // Looked up in the scanned songs, not on disk. When the entry is missing, the live fields set
  // above are cleared again, so that no setlist waits for a chart that was never asked for.
  const bool found = std::ranges::any_of(
      s.songs, [&](const SongEntry& song) { return catalog_sync::same_catalog_path(song.path, *requests.open); });
  if (found) {
    editor.open_path(library / *requests.open);
  } else {
    editor.live_setlist.reset();
    editor.live_pending_path.reset();
    editor.status_message = std::string(kNotInLibrary);
  }
}

}  // namespace

// --- 4. Version copies --------------------------------------------------------------------------

void open_version_copy(app::VaroviApp& editor, const RepertoireRequests& requests) {
  // Starts as an error only to have a value; both branches that go on overwrite it. A local copy
  // wins when both kinds are requested.
  std::expected<model::Chart, std::string> chart = std::unexpected(std::string());
  if (requests.local_copy) {
    chart = storage::import_chart(*requests.local_copy);
  } else if (requests.history_copy) {
    std::expected<std::string, std::string> text = read_history_blob(*requests.history_copy);
    // A failed read is passed on as the chart's own error, so the one test below covers reading
    // and parsing alike.
    chart = text ? model::Chart::from_json(*text) : std::unexpected(std::move(text.error()));
  } else {
    return;
  }
  // On failure the message is set and `repertoire_open` is left alone, so the window stays up
  // unless it was closed in the same frame.
  if (!chart) {
    editor.status_message = std::move(chart.error());
    return;
  }
  // The copy gets a title of its own and is opened without a file, so request_save has no path to
  // write to and the stored version stays as it was.
  chart->title = copy_title(chart->title);
  editor.repertoire.repertoire_open = false;
  // A refused tab leaves its own message.
  editor.open_in_new_tab(std::move(*chart), std::nullopt);
}

}  // namespace book
