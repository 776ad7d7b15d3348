/*
 * Keeps a catalog of favourites, tags and lists in a file and in step with a remote copy.
 * load_repertoire fills the state, edits are written by save_repertoire, which also sets the next
 * sync time, and step_repertoire_sync takes a worker's answer, merges it and starts the next
 * round. The base is the last remote catalog taken in and lets the merge tell additions from
 * removals. Once state.error is set, saving and syncing stop, while a failed sync round changes
 * only the status and is tried again.
 */
#include "book/repertoire.h"

#include <limits>
#include <thread>
#include <utility>

#include "catalog_sync/merge.h"
#include "storage/file_io.h"
#include "storage/path_match.h"

namespace book {

namespace {

using catalog_sync::Catalog;

// Replaces the first "{}" only; a pattern without one comes back unchanged.
std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // A path whose state cannot be determined counts as absent.
  return std::filesystem::exists(path, ec);
}

// The repertoire files are read whole: the program never writes them larger
// than its settings cap, and a user's own file is taken as it is.
std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  auto file = storage::File::open_read(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return storage::read_bytes_limited(std::move(*file), std::numeric_limits<std::uint64_t>::max() / 2, path);
}

// Creates the folder of `path`, then writes `text` there atomically.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path, std::string_view text) {
  if (!path.has_parent_path()) return std::unexpected(std::string(kMissingSettingsFolder));
  if (auto made = storage::create_folders(path.parent_path()); !made) return made;
  return storage::atomic_write(path, text, storage::SETTINGS_FILE_CAP);
}

}  // namespace

RepertoireState load_repertoire(const std::filesystem::path& profile_folder, Clock clock) {
  RepertoireState state;
  // An empty clock leaves the state's default in place.
  if (clock) state.clock = std::move(clock);
  state.catalog_path = profile_folder / kCatalogFile;
  const bool has_catalog = file_exists(state.catalog_path);
  if (has_catalog) {
    std::expected<std::string, std::string> bytes = read_whole(state.catalog_path);
    std::expected<catalog_sync::Catalog, std::string> read =
        bytes ? catalog_sync::read_catalog(*bytes) : std::unexpected(std::move(bytes.error()));
    if (read) {
      state.local = std::move(*read);
    } else {
      // The error also protects the file: save_repertoire returns before writing while it is set,
      // so the empty catalog in memory does not replace the unreadable one.
      state.error = fill(kUnreadableCatalog, read.error());
    }
  }
  // A base without a catalog is ignored. Paired with an empty local catalog, it would make every
  // entry look removed by the user.
  if (has_catalog && file_exists(state.base_path())) {
    std::expected<std::string, std::string> bytes = read_whole(state.base_path());
    std::expected<catalog_sync::Base, std::string> read =
        bytes ? catalog_sync::read_base(*bytes) : std::unexpected(std::move(bytes.error()));
    if (read) {
      state.base_version = read->version;
      state.base = std::move(read->catalog);
    } else {
      state.error = std::string(kUnreadableBase);
    }
  }
  if (!catalog_sync::validate_catalog(state.local)) {
    state.error = std::string(kInvalidPath);
    // The rejected catalog leaves memory only; its file stays, because the error just set blocks
    // saving.
    state.local = {};
  }
  return state;
}

void save_repertoire(RepertoireState& state) {
  // Quick successive edits gather into one sync.
  state.next_sync = state.clock() + kSaveDelay;
  // The edit stays in memory and the file is left alone while an error stands.
  if (state.error) return;
  auto text = catalog_sync::catalog_file_text(state.local);
  if (!text) {
    state.error = std::move(text.error());
    return;
  }
  if (auto written = write_settings_file(state.catalog_path, *text); !written) state.error = std::move(written.error());
}

std::expected<void, std::string> write_base_file(const RepertoireState& state) {
  // Version and base share one file and one atomic write, so a stored version is never paired with
  // another version's catalog.
  auto text = catalog_sync::base_file_text({state.base_version, state.base});
  if (!text) return std::unexpected(std::move(text.error()));
  return write_settings_file(state.base_path(), *text);
}

// --- Renames ---------------------------------------------------------------------

namespace {

// `path` moved from `from` to `to` when it lies at or below `from`.
std::optional<std::string> moved(const std::string& path, const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  const std::optional<std::filesystem::path> below = storage::path_below(path, from);
  if (!below) return std::nullopt;
  // With from "a/old" and to "a/new", "a/old/x" becomes "a/new/x" and "a/old" becomes "a/new". The
  // empty case is separate because joining an empty path would leave a trailing slash.
  return (below->empty() ? to : to / *below).generic_string();
}

template <class Set>
Set moved_keys(const Set& set, const std::filesystem::path& from, const std::filesystem::path& to) {
  // Keys of an ordered set cannot be changed in place, so a new set is built; keys that meet on
  // one path become one.
  Set out;
  for (const auto& key : set) out.insert(moved(key, from, to).value_or(key));
  return out;
}

template <class Map>
Map moved_map(const Map& map, const std::filesystem::path& from, const std::filesystem::path& to) {
  Map out;
  // emplace does not overwrite: if two keys meet on one path, the value of the earlier key in the
  // old order stays.
  for (const auto& [key, value] : map) out.emplace(moved(key, from, to).value_or(key), value);
  return out;
}

}  // namespace

bool follow_rename(RepertoireState& state, const std::filesystem::path& library, const std::filesystem::path& from,
                   const std::filesystem::path& to) {
  const std::optional<std::filesystem::path> old_path = storage::path_below(from, library);
  const std::optional<std::filesystem::path> new_path = storage::path_below(to, library);
  // Both ends must lie strictly below the library, since catalog paths are relative to it.
  // Otherwise nothing is changed or saved.
  if (!old_path || !new_path || old_path->empty() || new_path->empty()) return false;
  Catalog& c = state.local;
  c.favorites = moved_keys(c.favorites, *old_path, *new_path);
  c.tags = moved_map(c.tags, *old_path, *new_path);
  for (auto& [name, entries] : c.lists) {
    // Entries are rewritten in place, so each list keeps its order.
    for (std::string& entry : entries) entry = moved(entry, *old_path, *new_path).value_or(entry);
  }
  save_repertoire(state);
  return true;
}

// --- The sync step ------------------------------------------------------------------

SyncStarter thread_sync_starter(catalog_sync::Rpc rpc) {
  // The starter may be called many times, so each thread takes its own copy of rpc, while the
  // start data is moved through.
  return [rpc = std::move(rpc)](SyncStart start) {
    std::thread([rpc, start = std::move(start)]() mutable {
      catalog_sync::run_worker(std::move(start.sender), start.session, start.repaint, start.base_version,
                               std::move(start.base), std::move(start.local), rpc);
    }).detach();
  };
}

namespace {

// Takes a successful reply in. False when a write failed (the step ends).
bool apply_outcome(RepertoireState& s, catalog_sync::CatalogSyncOutcome outcome) {
  catalog_sync::Remote& reply = outcome.remote;
  s.library = reply.library;
  // A reply without a catalog is treated as an empty one.
  Catalog remote = reply.catalog ? std::move(*reply.catalog) : Catalog{};
  if (!reply.accepted && !(s.local == remote)) {
    // The merge takes the current local catalog, so edits made while the request was under way are
    // included.
    Catalog merged = catalog_sync::merge_catalogs(outcome.base, s.local, remote);
    if (!(merged == s.local)) {
      s.local = std::move(merged);
      save_repertoire(s);
      if (s.error) return false;
    }
  }
  // The merged catalog is saved before the base moves on. In the opposite order, a stop between
  // the two writes would leave a new base beside an old catalog, and entries just gained from the
  // remote would look deleted here.
  if (reply.version != s.base_version) {
    s.base_version = reply.version;
    s.base = std::move(remote);
    if (auto written = write_base_file(s); !written) {
      s.error = std::move(written.error());
      return false;
    }
  }
  // Equality means the remote already holds everything local. A difference, from a merge or from
  // an edit made meanwhile, still has to be sent, so another round is set.
  if (s.base == s.local) {
    s.status = std::string(kSynced);
  } else {
    s.next_sync = s.clock() + kUnsentDelay;
    s.status = std::string(kSyncing);
  }
  return true;
}

}  // namespace

void step_repertoire_sync(RepertoireState& s, const account::SessionHandle& session, const SyncStarter& start,
                          const ui::Repainter& repaint) {
  // An answer already pending stays in its channel while there is no session.
  if (!session || s.error) return;
  if (s.sync_receiver) {
    std::optional<catalog_sync::CatalogSyncResult> result = s.sync_receiver->try_recv();
    if (!result) {
      // No result means either that the worker is still busy or that its sender is gone. The
      // second case becomes a failure, or the receiver would block new rounds forever.
      if (!s.sync_receiver->disconnected()) return;
      result = catalog_sync::CatalogSyncFailure{std::string(kNoAnswer)};
    }
    // Cleared before the answer is handled, so the early return below leaves no finished receiver
    // behind.
    s.sync_receiver.reset();
    // The ordinary delay; apply_outcome may replace it when a merge is saved or changes remain
    // unsent.
    s.next_sync = s.clock() + kResultDelay;
    if (auto* outcome = std::get_if<catalog_sync::CatalogSyncOutcome>(&*result)) {
      if (!apply_outcome(s, std::move(*outcome))) return;
    } else {
      // The failure's own text is not shown: the catalog stays here either way.
      s.status = std::string(kKeptHere);
    }
  }
  const Instant now = s.clock();
  // Without a set time the sync starts at once. Otherwise a repaint is requested for the due time,
  // so that this step runs again even if the user does nothing.
  if (s.next_sync && *s.next_sync > now) {
    repaint.request_after(std::chrono::duration<double>(*s.next_sync - now).count(), "repertoire sync due");
    return;
  }
  auto [sender, receiver] = channel::channel<catalog_sync::CatalogSyncResult>();
  s.sync_receiver.emplace(std::move(receiver));
  // The worker gets copies of the base and local catalogs, so edits can go on during the round.
  // The receiver stored above keeps a second round from starting meanwhile.
  if (start) start({std::move(sender), session, repaint, s.base_version, s.base, s.local});
}

}  // namespace book
