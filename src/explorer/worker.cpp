// The file worker.
//
// Index:
//   [SECTION] System helpers
//   [SECTION] Stamps and the worker's memory
//   [SECTION] Rename
//   [SECTION] Delete
//   [SECTION] List
//   [SECTION] Open
//   [SECTION] CreateFolder
//   [SECTION] Dispatch and thread loop
#include "explorer/worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "explorer/natural_name.h"
#include "explorer/save.h"
#include "storage/chart_file.h"
#include "storage/file_io.h"
#include "sync/chart_path.h"
#include "sync/library_lock.h"

namespace explorer {
namespace {

//-----------------------------------------------------------------------------
// [SECTION] System helpers
//-----------------------------------------------------------------------------

std::string system_text(int error) { return std::system_category().message(error); }

using Lock = std::optional<library_sync::LibraryLock>;

// Waits for the library lock of `path`; no lock outside a library.
std::expected<Lock, std::string> lock_library(const Path& path) { return library_sync::lock_for_path(path); }

// Owns a DIR stream (and the descriptor under it).
struct FolderStream {
  DIR* dir = nullptr;
  explicit FolderStream(DIR* d) : dir(d) {}
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;
  ~FolderStream() {
    if (dir) ::closedir(dir);
  }
};

// Opens the folder `name` of `parent` for reading, refusing a symbolic link.
std::expected<DIR*, int> open_folder_at(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return dir;
}

struct FolderItem {
  std::string name;  // the raw bytes
  bool is_dir = false;
  bool is_link = false;
  bool is_regular = false;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The kind of one folder entry: the folder entry's own type when it carries
// one, else an lstat of it.
std::expected<FolderItem, int> item_of(DIR* dir, const dirent& entry, bool force_lstat) {
  FolderItem item{entry.d_name};
  if (force_lstat || entry.d_type == DT_UNKNOWN) {
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
    item.is_dir = S_ISDIR(st.st_mode);
    item.is_link = S_ISLNK(st.st_mode);
    item.is_regular = S_ISREG(st.st_mode);
  } else {
    item.is_dir = entry.d_type == DT_DIR;
    item.is_link = entry.d_type == DT_LNK;
    item.is_regular = entry.d_type == DT_REG;
  }
  return item;
}

// Every entry of an open folder but "." and "..", read to the end before the
// caller acts on any of them. `keep` sees each raw name first and may skip it
// before its type is read. `before_type` runs before each type is read.
template <class Keep>
std::expected<std::vector<FolderItem>, int> read_items(DIR* dir, Keep keep, bool force_lstat,
                                                       const std::function<void(const char*)>& before_type) {
  std::vector<FolderItem> items;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) return std::unexpected(errno);
      return items;
    }
    if (is_dot_or_dot_dot(entry->d_name) || !keep(entry->d_name)) continue;
    if (before_type) before_type(entry->d_name);
    auto item = item_of(dir, *entry, force_lstat);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Stamps and the worker's memory
//-----------------------------------------------------------------------------

// `path` at or under `from`, moved to the same place under `to`.
std::optional<Path> moved(const Path& path, const Path& from, const Path& to) {
  auto rest = storage::path_below(path, from);
  if (!rest) return std::nullopt;
  return rest->empty() ? to : to / *rest;
}

bool at_or_under(const Path& path, const Path& folder) { return storage::path_below(path, folder).has_value(); }

void forget_at_or_under(WorkerState& state, const Path& folder) {
  std::erase_if(state.stamps, [&](const auto& entry) { return at_or_under(entry.first, folder); });
  std::erase_if(state.recent, [&](const CachedChart& c) { return at_or_under(c.path, folder); });
}

// After a rename: whatever the memory held at or under `to` described items
// that were gone (the rename found the name free), so it is dropped before
// the entries of `from` take their places.
void move_memory(WorkerState& state, const Path& from, const Path& to) {
  std::vector<std::pair<Path, FileStamp>> moving;
  for (auto it = state.stamps.begin(); it != state.stamps.end();) {
    if (auto target = moved(it->first, from, to)) {
      moving.emplace_back(std::move(*target), it->second);
      it = state.stamps.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(state.stamps, [&](const auto& entry) { return at_or_under(entry.first, to); });
  for (auto& [path, stamp] : moving) state.stamps.insert_or_assign(std::move(path), stamp);

  std::erase_if(state.recent, [&](const CachedChart& c) { return at_or_under(c.path, to); });
  for (CachedChart& cached : state.recent) {
    if (auto target = moved(cached.path, from, to)) cached.path = std::move(*target);
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Rename
//-----------------------------------------------------------------------------

std::optional<std::string> rename_item(WorkerState& state, const Path& from, const Path& to) {
  auto lock = lock_library(from);
  if (!lock) return lock.error();
  struct stat st{};
  if (::lstat(to.c_str(), &st) == 0) return "An item with this name already exists.";
  if (state.hooks.before_rename) state.hooks.before_rename();
  // Never rename(2): it would replace an item that appeared since the check.
  // A file system without the flag refuses the call, and so do we.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return "Could not rename: " + system_text(errno);
  }
  move_memory(state, from, to);
  return std::nullopt;
}

//-----------------------------------------------------------------------------
// [SECTION] Delete
//-----------------------------------------------------------------------------

// Removes the folder `name` of `parent` with everything in it. Symbolic links
// inside are removed as entries, never followed; a folder replaced by a link
// meanwhile is refused by O_NOFOLLOW. Returns 0 or the error number.
int remove_tree_at(int parent, const char* name) {
  auto opened = open_folder_at(parent, name);
  if (!opened) return opened.error();
  const FolderStream folder(*opened);
  auto items = read_items(folder.dir, [](const char*) { return true; }, false, {});
  if (!items) return items.error();
  const int fd = ::dirfd(folder.dir);
  for (const FolderItem& item : *items) {
    if (item.is_dir) {
      if (const int error = remove_tree_at(fd, item.name.c_str()); error != 0) return error;
    } else if (::unlinkat(fd, item.name.c_str(), 0) != 0) {
      return errno;
    }
  }
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return errno;
  return 0;
}

std::optional<std::string> delete_item(WorkerState& state, const Path& path) {
  auto lock = lock_library(path);
  if (!lock) return lock.error();
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return system_text(errno);
  const int error = S_ISDIR(st.st_mode) ? remove_tree_at(AT_FDCWD, path.c_str())
                                        : (::unlink(path.c_str()) == 0 ? 0 : errno);
  if (error != 0) return "Could not delete: " + system_text(error);
  forget_at_or_under(state, path);
  return std::nullopt;
}

//-----------------------------------------------------------------------------
// [SECTION] List
//-----------------------------------------------------------------------------

// Whether chart text may hold the key "import_state": it names the key, or
// holds a \u escape through which a key could spell it. Listings scan every
// byte of every chart, so the scan looks for rare bytes with memchr: escapes
// begin with a backslash, and among the chart file's keys only those of an
// imported source hold an underscore.
bool may_name_import_state(std::string_view bytes) {
  for (std::size_t at = bytes.find('\\'); at != std::string_view::npos; at = bytes.find('\\', at + 2)) {
    if (at + 1 < bytes.size() && bytes[at + 1] == 'u') return true;
  }
  constexpr std::string_view key = "import_state";
  constexpr std::size_t underscore = key.find('_');
  for (std::size_t at = bytes.find('_', underscore); at != std::string_view::npos; at = bytes.find('_', at + 1)) {
    if (bytes.substr(at - underscore, key.size()) == key) return true;
  }
  return false;
}

// The import state of a listed chart file; none when it cannot be read as a
// chart. The answer is that of `storage::import_chart`, but bytes that cannot
// name a state are not checked or parsed: a listing reads every chart of its
// folder, and parsing them would be most of its cost.
std::optional<notation::ImportState> import_state_of(int folder, const char* name) {
  storage::File file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.is_open()) return std::nullopt;
  auto bytes = storage::read_bytes_limited(std::move(file), storage::CHART_READ_CAP);
  if (!bytes || !may_name_import_state(*bytes) || !storage::is_utf8(*bytes)) return std::nullopt;
  auto chart = model::Chart::from_json(*bytes);
  if (!chart || !chart->notation.source) return std::nullopt;
  return chart->notation.source->import_state;
}

std::expected<std::vector<ExplorerEntry>, std::string> list_folder(const WorkerState& state, const Path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(system_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string("Not a regular folder."));
  auto opened = open_folder_at(AT_FDCWD, path.c_str());
  if (!opened) return std::unexpected(system_text(opened.error()));
  const FolderStream folder(*opened);

  const auto& hook = state.hooks.before_entry_type;
  std::function<void(const char*)> before_type;
  if (hook) before_type = [&](const char* name) { hook(path / name); };
  // Hidden names (the lock file and folder markers among them) are skipped
  // before anything else is read of them.
  auto items = read_items(folder.dir, [](const char* name) { return name[0] != '.'; }, bool(hook), before_type);
  if (!items) return std::unexpected(system_text(items.error()));

  std::vector<ExplorerEntry> entries;
  for (FolderItem& item : *items) {
    if (item.is_link || !(item.is_dir || (item.is_regular && library_sync::is_chart_file(item.name)))) continue;
    ExplorerEntry entry{path / item.name, name_text(item.name), item.is_dir, std::nullopt};
    if (!item.is_dir) entry.import_state = import_state_of(::dirfd(folder.dir), item.name.c_str());
    entries.push_back(std::move(entry));
  }
  sort_listing(entries);
  return entries;
}

//-----------------------------------------------------------------------------
// [SECTION] Open
//-----------------------------------------------------------------------------

std::expected<model::Chart, std::string> open_chart(WorkerState& state, const Path& path) {
  auto lock = lock_library(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto stamp = file_stamp(path);
  if (!stamp) return std::unexpected(std::move(stamp.error()));

  auto cached = std::find_if(state.recent.begin(), state.recent.end(), [&](const CachedChart& c) {
    return storage::same_path(c.path, path) && c.stamp == *stamp;
  });
  if (cached != state.recent.end()) {
    // Unchanged since it was last read or written: not read again.
    CachedChart entry = std::move(*cached);
    state.recent.erase(cached);
    state.stamps.insert_or_assign(path, *stamp);
    state.recent.push_back(std::move(entry));
    return state.recent.back().chart;
  }

  auto chart = storage::import_chart(path);
  if (!chart) return std::unexpected(std::move(chart.error()));
  if (state.hooks.after_open_read) state.hooks.after_open_read();
  auto after = file_stamp(path);
  if (!after) return std::unexpected(std::move(after.error()));
  if (*after != *stamp) return std::unexpected(std::string("File changed while opening. Select it again."));
  remember_chart(state, path, *after, *chart);
  return std::move(*chart);
}

//-----------------------------------------------------------------------------
// [SECTION] CreateFolder
//-----------------------------------------------------------------------------

std::optional<std::string> create_folder(const Path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return "Could not create folder: " + system_text(errno);
  // The marker every library folder carries; the folder stays when it fails.
  const Path marker = path / library_sync::FOLDER_MARKER;
  storage::File file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.is_open()) return "Could not create folder: " + system_text(errno);
  if (auto closed = file.close(); !closed) return "Could not create folder: " + closed.error();
  return std::nullopt;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Dispatch and thread loop
//-----------------------------------------------------------------------------

std::expected<FileStamp, std::string> file_stamp(const Path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected("Could not read file: " + system_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("Path does not refer to a regular chart file."));
  if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000) return std::unexpected(system_text(EOVERFLOW));
  return FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_dev),
                   {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)}};
}

void remember_chart(WorkerState& state, const Path& path, const FileStamp& stamp, const model::Chart& chart) {
  state.stamps.insert_or_assign(path, stamp);
  std::erase_if(state.recent, [&](const CachedChart& c) { return storage::same_path(c.path, path); });
  state.recent.push_back({path, chart, stamp});
  while (state.recent.size() > MAX_RECENT_CHARTS) state.recent.pop_front();
}

ExplorerResult handle_request(WorkerState& state, ExplorerRequest request) {
  return std::visit(
      [&](auto& r) -> ExplorerResult {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, request::Rename>) {
          auto error = rename_item(state, r.from, r.to);
          return result::Renamed{std::move(r.from), std::move(r.to), std::move(error)};
        } else if constexpr (std::is_same_v<R, request::Delete>) {
          auto error = delete_item(state, r.path);
          return result::Deleted{std::move(r.path), std::move(error)};
        } else if constexpr (std::is_same_v<R, request::List>) {
          auto listing = list_folder(state, r.path);
          return result::Listed{std::move(r.path), r.generation, std::move(listing)};
        } else if constexpr (std::is_same_v<R, request::Open>) {
          auto outcome = open_chart(state, r.path);
          return result::Opened{std::move(r.path), r.seq, std::move(outcome)};
        } else if constexpr (std::is_same_v<R, request::Write>) {
          return write_chart(state, std::move(r));
        } else if constexpr (std::is_same_v<R, request::CreateFolder>) {
          auto error = create_folder(r.path);
          return result::FolderCreated{std::move(r.path), std::move(error)};
        } else {
          static_assert(std::is_same_v<R, request::Shutdown>);
          assert(!"Shutdown ends the worker's loop and is never handled as a request");
          return result::Deleted{{}, std::string("The file worker is shutting down.")};
        }
      },
      request);
}

void worker_main(channel::Receiver<ExplorerRequest> requests, channel::Sender<ExplorerResult> results,
                 ui::Repainter repaint) {
  (void)::pthread_setname_np(::pthread_self(), "quillet-files");
  WorkerState state;
  while (auto request = requests.recv()) {
    if (std::holds_alternative<request::Shutdown>(*request)) return;
    // The lock, if any, was released inside handle_request.
    if (!results.send(handle_request(state, std::move(*request)))) return;
    repaint.request("file request answered");
  }
}

}  // namespace explorer
