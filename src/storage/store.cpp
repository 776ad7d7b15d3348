// Sections:
//   1. the data folder
//   2. the sync settings of a profile
//   3. opening the library: migration of an older library folder
//   4. opening a profile: the session and its library
//   5. the rescue copy of an unreadable session file
#include "storage/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "storage/copy_tree.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/path_match.h"
#include "sync/library_lock.h"
#include "sync/settings.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const std::error_code& ec) { return std::unexpected(ec.message()); }

// Whether `path` exists, following a final symbolic link; a failure of the
// question is its text.
std::expected<bool, std::string> path_exists(const fs::path& path) {
  std::error_code ec;
  const bool found = fs::exists(path, ec);
  if (ec) return failure(ec);
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. The data folder

fs::path Store::default_dir() {
  const char* home = std::getenv("HOME");
  const fs::path base = home != nullptr ? fs::path(home) : temporary_folder();
  return base / DATA_FOLDER;
}

// ---------------------------------------------------------------------------
// 2. The sync settings of a profile

namespace {

std::expected<void, std::string> align_server_settings(const fs::path& file, const fs::path& library) {
  auto text = library_sync::read_settings_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto settings = library_sync::ServerSettings::from_json_bytes(*text);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (same_path(settings->root, library)) return {};

  CopyRecord dropped;
  if (auto copied = copy_tree(settings->root, library, library, dropped); !copied) return copied;
  settings->root = library;
  return library_sync::save_server_settings(file, *settings);
}

std::expected<void, std::string> align_pairing(const fs::path& file, const fs::path& library) {
  auto present = path_exists(file);
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) return {};
  auto text = library_sync::read_settings_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto pairing = library_sync::Pairing::from_json_bytes(*text);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (pairing->workspace && same_path(*pairing->workspace, library)) return {};
  pairing->workspace = library;
  return library_sync::save_pairing(file, *pairing);
}

}  // namespace

std::expected<void, std::string> Store::align_sync_settings() const {
  const fs::path server = folder_ / library_sync::SERVER_FILE;
  auto present = path_exists(server);
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) return {};

  const fs::path library = library_dir();
  auto lock = library_sync::LibraryLock::acquire(library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto aligned = align_server_settings(server, library); !aligned) return aligned;
  return align_pairing(folder_ / library_sync::OLD_PAIRING_FILE, library);
}

// ---------------------------------------------------------------------------
// 3. Opening the library: migration of an older library folder

namespace {

// Where a stored path lies after the older folder was copied into the
// library: the copy of a chart where the copy put it, anything else below the
// older folder at the same place below the library.
fs::path moved_path(const fs::path& path, const fs::path& older, const fs::path& library,
                    const CopyRecord& record) {
  const auto below = path_below(path, older);
  if (!below) return path;
  if (const auto copied = record.find(path); copied != record.end()) return copied->second;
  return below->empty() ? library : library / *below;
}

void move_paths(SessionPaths& paths, const fs::path& older, const fs::path& library, const CopyRecord& record) {
  auto move = [&](fs::path& path) { path = moved_path(path, older, library, record); };
  auto move_optional = [&](std::optional<fs::path>& path) {
    if (path) move(*path);
  };
  move_optional(paths.active_file);
  for (fs::path& folder : paths.expanded_folders) move(folder);
  for (auto& file : paths.tab_files) move_optional(file);
  for (auto& file : paths.closed_tab_files) move_optional(file);
}

// Any status information at all, without following a final symbolic link.
bool has_status(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

std::expected<void, std::string> migrate(const fs::path& profile, const fs::path& older, const fs::path& library,
                                         SessionPaths& paths) {
  auto present = path_exists(older);
  if (!present) return std::unexpected(std::move(present.error()));
  CopyRecord record;
  if (*present) {
    if (auto copied = copy_tree(older, library, library, record); !copied) return copied;
  } else if (has_status(profile / GIT_LIBRARY)) {
    // The charts may only be out of reach (an unplugged disk); moving the
    // paths now would lose them from the synced library.
    return std::unexpected("Previous library unavailable: " + older.string() +
                           ". Reconnect it to migrate your scores.");
  }
  move_paths(paths, older, library, record);
  return {};
}

}  // namespace

std::expected<SessionPaths, std::string> Store::prepare_library(SessionPaths paths, const SaveSession& save) const {
  const fs::path library = library_dir();
  if (auto aligned = align_sync_settings(); !aligned) return std::unexpected(std::move(aligned.error()));

  std::optional<fs::path> older;
  if (paths.workspace_root) {
    if (same_path(*paths.workspace_root, library)) {
      std::error_code ec;
      fs::create_directories(library, ec);
      if (ec) return failure(ec);
      return paths;
    }
    older = *paths.workspace_root;
  }

  // Held until the session is saved, on every path.
  auto lock = library_sync::LibraryLock::acquire(library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (older) {
    if (auto migrated = migrate(folder_, *older, library, paths); !migrated) {
      return std::unexpected(std::move(migrated.error()));
    }
  }
  paths.workspace_root = library;
  if (auto saved = save(paths); !saved) return std::unexpected(std::move(saved.error()));
  return paths;
}

// ---------------------------------------------------------------------------
// 4. Opening a profile: the session and its library

namespace {

SessionPaths paths_of(const Session& session) {
  SessionPaths paths;
  paths.workspace_root = session.workspace_root;
  paths.active_file = session.active_file;
  paths.expanded_folders = session.expanded_folders;
  for (const StoredTab& tab : session.tabs) paths.tab_files.push_back(tab.active_file);
  for (const StoredTab& tab : session.closed_tabs) paths.closed_tab_files.push_back(tab.active_file);
  return paths;
}

void put_paths(Session& session, SessionPaths paths) {
  session.workspace_root = std::move(paths.workspace_root);
  session.active_file = std::move(paths.active_file);
  session.expanded_folders = std::move(paths.expanded_folders);
  assert(paths.tab_files.size() == session.tabs.size() && "one stored path per open tab");
  assert(paths.closed_tab_files.size() == session.closed_tabs.size() && "one stored path per closed tab");
  for (std::size_t i = 0; i < session.tabs.size(); ++i) session.tabs[i].active_file = std::move(paths.tab_files[i]);
  for (std::size_t i = 0; i < session.closed_tabs.size(); ++i) {
    session.closed_tabs[i].active_file = std::move(paths.closed_tab_files[i]);
  }
}

}  // namespace

std::expected<Session, std::string> Store::load_library() const {
  auto session = load();
  if (!session) return session;
  // The session is only handed on when the opening succeeds, and then with
  // the paths that were saved; it can take them right away.
  const SaveSession save = [&](const SessionPaths& paths) {
    put_paths(*session, paths);
    return this->save(*session);
  };
  auto paths = prepare_library(paths_of(*session), save);
  if (!paths) return std::unexpected(std::move(paths.error()));
  put_paths(*session, std::move(*paths));
  return session;
}

// ---------------------------------------------------------------------------
// 5. The rescue copy of an unreadable session file

namespace {

constexpr std::size_t kCopyChunk = 8192;

std::unexpected<std::string> not_preserved(const std::string& why) {
  return std::unexpected("Could not preserve previous file: " + why);
}

// Copies every byte of `from` into `to` and flushes `to` to the disk; the
// failure is the system's text.
std::expected<void, std::string> copy_bytes(const File& from, File& to) {
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t n = ::read(from.fd(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::system_category().message(errno));
    }
    if (n == 0) break;
    if (auto written = to.write_all(std::string_view(buffer, static_cast<std::size_t>(n))); !written) {
      return written;
    }
  }
  if (auto synced = to.full_sync(); !synced) return synced;
  return to.close();
}

}  // namespace

std::expected<void, std::string> Store::backup_corrupt() const {
  const int fd = ::open(session_file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return not_preserved(std::system_category().message(errno));
  }
  const File original(fd);

  auto copy = create_unique_file(folder_, RECOVERED_PREFIX, "json");
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (auto copied = copy_bytes(original, copy->file); !copied) {
    (void)copy->file.close();
    std::error_code ignored;
    fs::remove(copy->path, ignored);
    return not_preserved(copied.error());
  }
  return {};
}

}  // namespace storage
