/*
 * Turns the editor's file requests into messages for a worker thread, and the worker's answers
 * into events and tree state. Requests leave through `send`; answers wait in the result channel
 * until `poll` or `poll_waiting` hands each one to the `accept` overload for its type. An `accept`
 * that returns true has the rows rebuilt once, after the whole batch. The listing cache also
 * records what has been asked for, so an entry must be removed before its folder can be listed
 * again.
 */
#include "explorer/explorer.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace explorer {

namespace {

// The same path leaves an empty rest, which is still a value, so a folder counts as under itself.
bool at_or_under(const Path& path, const Path& folder) { return storage::path_below(path, folder).has_value(); }

template <typename T>
std::optional<T> take(std::optional<T>& slot) {
  std::optional<T> out = std::move(slot);
  // A moved-from optional still holds a value; without the reset the slot would look full and
  // `shutdown` would act on it twice.
  slot.reset();
  return out;
}

}  // namespace

// Joins all components but the last: a/b/c gives a/b, while a lone a gives none.
std::optional<Path> parent_folder(const Path& path) {
  const std::vector<std::string> parts = storage::path_components(path);
  if (parts.size() < 2) return std::nullopt;
  Path parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent /= parts[i];
  return parent;
}

// --- Creation and shutdown ---

std::expected<std::thread, std::string> start_thread(WorkerBody body, WorkerEnds ends) {
  // The std::thread constructor reports a refused thread by throwing, which becomes the error
  // value here.
  try {
    return std::thread(body, std::move(ends.requests), std::move(ends.results), std::move(ends.repaint));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

Explorer Explorer::make(ui::Repainter repaint, std::optional<Path> root, std::span<const Path> expanded,
                        const StartWorker& start) {
  // The channels cross: the worker gets the receiving end of the requests and the sending end of
  // the results, and the explorer keeps the other two.
  auto [request_tx, request_rx] = channel::channel<ExplorerRequest>();
  auto [result_tx, result_rx] = channel::channel<ExplorerResult>();
  std::expected<std::thread, std::string> thread =
      start(WorkerEnds{std::move(request_rx), std::move(result_tx), std::move(repaint)});
  if (!thread) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kCannotStartWorker.size()), kCannotStartWorker.data());
    std::exit(EXIT_FAILURE);
  }
  Explorer explorer(std::move(result_rx), std::move(request_tx), std::move(root), expanded);
  explorer.worker = std::move(*thread);
  return explorer;
}

Explorer::Explorer(channel::Receiver<ExplorerResult> results_end, channel::Sender<ExplorerRequest> requests_end,
                   std::optional<Path> library_root, std::span<const Path> expanded_paths)
    : results(std::move(results_end)), requests(std::move(requests_end)), root(std::move(library_root)) {
  if (!root) return;
  for (const Path& path : expanded_paths) {
    if (at_or_under(path, *root)) expanded.insert(path);
  }
  // Added whatever the session held, since the root's own listing is the start of the tree.
  expanded.insert(*root);
  request_list(*root);
  rebuild_rows();
}

void Explorer::shutdown() {
  if (std::optional<channel::Sender<ExplorerRequest>> sender = take(requests)) {
    sender->send(request::Shutdown{});
  }
  // The join comes after Shutdown is sent, as the worker could otherwise wait for requests
  // forever. A moved-from explorer may still hold an empty thread, and joining that would throw;
  // hence the `joinable` test.
  if (std::optional<std::thread> thread = take(worker); thread && thread->joinable()) thread->join();
}

// --- Requests ---

void Explorer::send(ExplorerRequest request) {
  if (auto* open = std::get_if<request::Open>(&request)) open->seq = ++open_sequence;
  if (requests) requests->send(std::move(request));
}

// The 0 is only a placeholder: `send` overwrites it with the next sequence number, 1 for the first
// Open.
void Explorer::request_open(Path path) { send(request::Open{std::move(path), 0}); }

void Explorer::request_create(Path path, model::Chart chart) {
  send(request::Write{std::move(path), std::move(chart), true});
}

void Explorer::request_rename(Path from, Path to) { send(request::Rename{std::move(from), std::move(to)}); }

void Explorer::request_create_folder(Path path) { send(request::CreateFolder{std::move(path)}); }

void Explorer::request_list(const Path& folder) {
  if (listings.contains(folder)) return;
  // The Loading entry goes in with the request, so a second call before the answer arrives sends
  // nothing.
  listings.emplace(folder, DirListing{DirListing::Loading{}});
  send(request::List{folder, listing_generation});
}

// --- Results ---

std::vector<ExplorerEvent> Explorer::poll() {
  std::vector<ExplorerEvent> events;
  bool rebuild = false;
  while (std::optional<ExplorerResult> result = results.try_recv()) {
    // `|=` still runs `accept` when `rebuild` is already true; `||` would skip it and lose the
    // result.
    rebuild |= std::visit([&](auto&& r) { return accept(std::move(r), events); }, std::move(*result));
  }
  if (rebuild) rebuild_rows();
  return events;
}

std::vector<ExplorerEvent> Explorer::poll_waiting() {
  std::vector<ExplorerEvent> events;
  std::optional<ExplorerResult> first = results.recv();
  if (!first) return events;
  bool rebuild = std::visit([&](auto&& r) { return accept(std::move(r), events); }, std::move(*first));
  while (std::optional<ExplorerResult> result = results.try_recv()) {
    rebuild |= std::visit([&](auto&& r) { return accept(std::move(r), events); }, std::move(*result));
  }
  if (rebuild) rebuild_rows();
  return events;
}

bool Explorer::accept(result::Renamed&& r, std::vector<ExplorerEvent>& events) {
  if (r.error) {
    events.push_back(event::Failed{ExplorerOp::Rename, std::move(r.from), std::move(*r.error)});
    return false;
  }
  // Open folders at or under the old place stay open at the new one.
  PathSet moved;
  for (auto it = expanded.begin(); it != expanded.end();) {
    if (std::optional<Path> rest = storage::path_below(*it, r.from)) {
      // With a renamed to b, an open a/x has the rest x and becomes b/x. For a itself the rest is
      // empty, and joining it would leave a trailing separator, so `r.to` is used alone.
      moved.insert(rest->empty() ? r.to : r.to / *rest);
      it = expanded.erase(it);
    } else {
      ++it;
    }
  }
  expanded.merge(moved);
  // Copied before the event below moves `r.to` away.
  selected = r.to;
  reset_listings();
  events.push_back(event::Renamed{std::move(r.from), std::move(r.to)});
  return true;
}

bool Explorer::accept(result::Deleted&& r, std::vector<ExplorerEvent>& events) {
  if (r.error) {
    events.push_back(event::Failed{ExplorerOp::Delete, std::move(r.path), std::move(*r.error)});
    return false;
  }
  std::erase_if(expanded, [&](const Path& p) { return at_or_under(p, r.path); });
  selected = parent_folder(r.path);
  reset_listings();
  events.push_back(event::Deleted{std::move(r.path)});
  return true;
}

bool Explorer::accept(result::Saved&& r, std::vector<ExplorerEvent>& events) {
  if (!r.outcome) {
    events.push_back(event::Failed{ExplorerOp::Save, std::move(r.path), std::move(r.outcome.error())});
    return false;
  }
  reveal_parent(r.path);
  events.push_back(event::Saved{std::move(r.path), std::move(r.chart), std::move(r.outcome->target),
                                std::move(r.outcome->written)});
  return true;
}

bool Explorer::accept(result::Listed&& r, std::vector<ExplorerEvent>&) {
  // `reset_listings` has already asked for the root again under the newer number, so an old answer
  // must not overwrite that entry.
  if (r.generation != listing_generation) return false;
  DirListing listing = r.listing ? DirListing{DirListing::Entries{std::move(*r.listing)}}
                                 : DirListing{DirListing::Failed{std::move(r.listing.error())}};
  listings.insert_or_assign(std::move(r.path), std::move(listing));
  return true;
}

bool Explorer::accept(result::Opened&& r, std::vector<ExplorerEvent>& events) {
  // With Opens 3 and 4 sent, the answer to 3 is dropped even if it arrives first.
  if (r.seq != open_sequence) return false;
  if (r.outcome) {
    events.push_back(event::Opened{std::move(r.path), std::move(*r.outcome)});
  } else {
    events.push_back(event::Failed{ExplorerOp::Open, std::move(r.path), std::move(r.outcome.error())});
  }
  return false;
}

bool Explorer::accept(result::Created&& r, std::vector<ExplorerEvent>& events) {
  if (!r.outcome) {
    const ExplorerOp op = r.create ? ExplorerOp::CreateChart : ExplorerOp::Save;
    events.push_back(event::Failed{op, std::move(r.path), std::move(r.outcome.error())});
    return false;
  }
  const std::optional<notation::ScoreSource>& source = r.outcome->notation.source;
  if (source && source->import_state) {
    import_states.insert_or_assign(r.path, *source->import_state);
  } else {
    // A chart written without an import state must not keep the one from an earlier write.
    import_states.erase(r.path);
  }
  if (r.create) reveal_parent(r.path);
  events.push_back(event::Created{std::move(r.path), std::move(*r.outcome)});
  // Rewriting an existing chart adds no item to its folder, so only a creation relists the parent
  // and rebuilds the rows.
  return r.create;
}

bool Explorer::accept(result::FolderCreated&& r, std::vector<ExplorerEvent>& events) {
  if (r.error) {
    events.push_back(event::Failed{ExplorerOp::CreateFolder, std::move(r.path), std::move(*r.error)});
    return false;
  }
  reveal_parent(r.path);
  events.push_back(event::FolderCreated{std::move(r.path)});
  return true;
}

// --- Tree state ---

void Explorer::reset_listings() {
  // The number advances before the root is requested, because `request_list` stamps the request
  // with it; the cache is emptied first too, or the root's old entry would suppress the request.
  ++listing_generation;
  listings.clear();
  if (root) request_list(*root);
}

void Explorer::refresh() {
  reset_listings();
  rebuild_rows();
}

void Explorer::reveal_parent(const Path& path) {
  std::optional<Path> parent = parent_folder(path);
  if (!parent || !root || !at_or_under(*parent, *root)) return;
  expanded.insert(*parent);
  // Only this entry goes and the generation stays, so the other folders keep their listings.
  listings.erase(*parent);
  request_list(*parent);
}

void Explorer::reveal_import_folder(const Path& folder) {
  if (root && at_or_under(folder, *root)) {
    std::optional<Path> open = folder;
    // For root lib and folder lib/a/b this opens lib/a/b, lib/a and lib, then stops at the first
    // parent outside the root or when there is none.
    while (open && at_or_under(*open, *root)) {
      expanded.insert(*open);
      open = parent_folder(*open);
    }
  }
  refresh();
}

void Explorer::sync_pending(std::span<const Path> relative_paths) {
  // Cleared before the root test, so that without a library no old conflicts remain.
  pending_sync.clear();
  if (!root) return;
  for (const Path& relative : relative_paths) pending_sync.insert(*root / relative);
}

std::vector<Path> Explorer::expanded_paths() const { return {expanded.begin(), expanded.end()}; }

std::optional<Path> Explorer::creation_parent() const {
  const std::optional<Path>& base = selected ? selected : root;
  if (!base) return std::nullopt;
  // Whether the base is a folder is read from the rows of the last rebuild, not from the disk. A
  // selected file lib/a/x therefore gives lib/a, as does a folder that has no row.
  for (const TreeRow& row : rows) {
    if (row.is_dir && storage::same_path(row.path, *base)) return base;
  }
  return parent_folder(*base);
}

}  // namespace explorer
