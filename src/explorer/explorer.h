// The UI-thread half of the library explorer: it owns the worker
// "quillet-files", sends it requests, turns its results into events for the
// editor once per frame, and holds the file tree's state between frames (root,
// expanded folders, selection, listing cache, visible rows). Nothing here
// blocks except `shutdown`, which waits for the worker to finish.
//
// Two rules drop answers that come too late:
//   - every `refresh` starts a new listing generation and empties the cache; a
//     listing of an older generation is dropped;
//   - every Open advances `open_sequence`; only the answer carrying the
//     current value reaches the editor, success or failure alike.
// No other result is ever dropped.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel.h"
#include "explorer/messages.h"
#include "explorer/rows.h"
#include "explorer/tree_action.h"
#include "notation/score_settings.h"
#include "storage/path_match.h"
#include "ui/repaint.h"

namespace ui {
class Context;
}

namespace explorer {

// Paths ordered component by component, names compared bytewise.
using PathSet = std::set<Path, storage::PathLess>;
template <typename V>
using PathMap = std::map<Path, V, storage::PathLess>;

// What the worker thread is handed.
struct WorkerEnds {
  channel::Receiver<ExplorerRequest> requests;
  channel::Sender<ExplorerResult> results;
  ui::Repainter repaint;  // asked for a frame after every result
};

// Starts the worker thread over its ends, or says why it could not.
using StartWorker = std::function<std::expected<std::thread, std::string>(WorkerEnds)>;

// What a worker thread runs.
using WorkerBody = void (*)(channel::Receiver<ExplorerRequest>, channel::Sender<ExplorerResult>, ui::Repainter);

// Runs `body` over the ends on a new thread; a thread the system refuses is
// its message.
std::expected<std::thread, std::string> start_thread(WorkerBody body, WorkerEnds ends);

// Starts "quillet-files" running explorer::worker_main.
std::expected<std::thread, std::string> start_worker(WorkerEnds ends);

// Printed before the program stops when the worker cannot be started.
inline constexpr std::string_view kCannotStartWorker = "Could not start the file explorer";

class Explorer {
 public:
  // Starts the worker through `start` and lists the root. `repaint` is the
  // UI context's, for the worker. `expanded` comes from the session: only
  // the folders at or under `root` are kept. When the thread cannot be
  // started the program prints kCannotStartWorker and exits with a failure
  // status.
  static Explorer make(ui::Repainter repaint, std::optional<Path> root, std::span<const Path> expanded,
                       const StartWorker& start = start_worker);

  // The same state over channel ends the caller holds, with no thread: the
  // caller reads the requests and answers them.
  Explorer(channel::Receiver<ExplorerResult> results, channel::Sender<ExplorerRequest> requests,
           std::optional<Path> root, std::span<const Path> expanded);

  Explorer(Explorer&&) noexcept = default;
  Explorer& operator=(Explorer&&) = delete;
  ~Explorer() { shutdown(); }

  // Drains every waiting result without blocking and returns their events in
  // order; rebuilds the rows once at the end when a result changed them.
  std::vector<ExplorerEvent> poll();
  // Waits until a result arrives or the worker has gone, then polls like
  // `poll`. Only for exit, while a save the editor still has to follow up is
  // unanswered; empty once the worker is gone.
  std::vector<ExplorerEvent> poll_waiting();

  // A new listing generation with an empty cache; lists the root again, and
  // the open folders as their parents' listings arrive.
  void refresh();

  // Sends Shutdown and waits for the worker to end. A second call, or one
  // after the worker ended by itself, returns at once.
  void shutdown();

  // Sends a request as it is, except that an Open first advances
  // `open_sequence` and carries the new value. Dropped silently once the
  // worker is gone.
  void send(ExplorerRequest request);
  void request_open(Path path);
  void request_create(Path path, model::Chart chart);
  void request_rename(Path from, Path to);
  void request_create_folder(Path path);
  // Lists `folder` unless the cache has an entry for it, of any kind: a
  // folder is listed at most once per generation, and a failed listing is not
  // retried until its entry is removed.
  void request_list(const Path& folder);

  // The local conflicts of the last sync status, relative to the root.
  void sync_pending(std::span<const Path> relative_paths);
  std::vector<Path> expanded_paths() const;
  // The folder new items go to: the selection (else the root) when it is a
  // visible folder row, else its parent folder.
  std::optional<Path> creation_parent() const;
  // Opens `folder` and its ancestors up to the root when it lies inside the
  // root; refreshes in every case.
  void reveal_import_folder(const Path& folder);
  // Opens the parent folder of `path` and lists it afresh, so a new or
  // changed item shows as soon as the listing arrives. Nothing happens
  // outside the root.
  void reveal_parent(const Path& path);
  // Recomputes `rows` and asks for the listings of open folders that have no
  // cache entry, in the order found.
  void rebuild_rows();

  // The file tree panel, drawn in the current toolkit window (the editor's
  // side panel) with the row of `active_file` highlighted; returns this
  // frame's actions in the order they arose. Defined with the panel
  // (explorer/tree_panel.h, target varnok_explorer_panel).
  std::vector<TreeAction> ui(ui::Context& ctx, const std::optional<Path>& active_file);
  // The tree keyboard (explorer/tree_keyboard.h, with the panel): consumes
  // the keys it knows while "file_tree_focus" has the focus and returns what
  // they ask for.
  std::vector<TreeAction> keyboard(ui::Context& ctx);

  channel::Receiver<ExplorerResult> results;
  std::optional<channel::Sender<ExplorerRequest>> requests;  // none once shut down
  std::vector<TreeRow> rows;
  std::optional<Path> selected;
  std::optional<Path> root;  // none when the editor has no library
  // Import states of charts the worker wrote in this run.
  PathMap<notation::ImportState> import_states;
  PathMap<DirListing> listings;
  PathSet pending_sync;  // charts with local conflicts
  PathSet expanded;      // the open folders; holds the root
  std::uint64_t listing_generation = 0;
  std::uint64_t open_sequence = 0;
  std::optional<std::thread> worker;  // none once joined
  // Set by the tree keyboard when it moves the selection; the panel scrolls
  // the selected row into view and clears it.
  bool scroll_to_selected = false;

 private:
  // Handles one result; true when the rows must be rebuilt.
  bool accept(result::Renamed&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::Deleted&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::Saved&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::Listed&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::Opened&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::Created&& r, std::vector<ExplorerEvent>& events);
  bool accept(result::FolderCreated&& r, std::vector<ExplorerEvent>& events);
  // `refresh` without the rebuild, for poll, which rebuilds once at its end.
  void reset_listings();
};

// Appends the rows of `folder` and, recursively, of its open subfolders;
// collects in `missing` the open folders that have no cache entry.
void append_rows(const Explorer& explorer, const Path& folder, std::size_t depth, std::vector<TreeRow>& rows,
                 std::vector<Path>& missing);

// The parent folder of `path`; none for a root or a single name.
std::optional<Path> parent_folder(const Path& path);

}  // namespace explorer
