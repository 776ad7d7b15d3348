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

std::unexpected<std::string> failure(const fs::path& path, const std::error_code& ec) {
  return std::unexpected(with_path(path, ec.message()));
}

// Whether `path` exists, following a final symbolic link; a failure of the
// question is its text with the path.
std::expected<bool, std::string> path_exists(const fs::path& path) {
  std::error_code ec;
  const bool found = fs::exists(path, ec);
  if (ec) return failure(path, ec);
  return found;
}

// The reason as a notice about `path`: the path is put in front unless the
// reason names it already.
std::string naming(const fs::path& path, const std::string& reason) {
  if (reason.find(shown_path(path)) != std::string::npos) return reason;
  return with_path(path, reason);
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

constexpr std::string_view kNotCopied = "Not copied into the library: ";

void note_left_behind(const std::vector<LeftBehind>& left, Notices& notices) {
  for (const LeftBehind& l : left) notices.push_back(std::string(kNotCopied) + naming(l.path, l.reason));
}

// Copies the server's old root into the library and points the file at the
// library. The file stays as it is when it cannot be read or the root cannot
// be copied; the message says why.
std::expected<void, std::string> align_server_settings(const fs::path& file, const fs::path& library,
                                                       Notices& notices) {
  auto text = library_sync::read_settings_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto settings = library_sync::ServerSettings::from_json_bytes(*text);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (same_path(settings->root, library)) return {};

  CopyRecord dropped;
  std::vector<LeftBehind> left;
  auto copied = copy_tree(settings->root, library, library, dropped, left);
  note_left_behind(left, notices);
  if (!copied) return copied;
  settings->root = library;
  return library_sync::save_server_settings(file, *settings);
}

std::expected<void, std::string> align_pairing(const fs::path& file, const fs::path& library) {
  auto text = library_sync::read_settings_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto pairing = library_sync::Pairing::from_json_bytes(*text);
  if (!pairing) return std::unexpected(std::move(pairing.error()));
  if (pairing->workspace && same_path(*pairing->workspace, library)) return {};
  pairing->workspace = library;
  return library_sync::save_pairing(file, *pairing);
}

}  // namespace

std::expected<void, std::string> Store::align_sync_settings(Notices& notices) const {
  const fs::path server = folder_ / library_sync::SERVER_FILE;
  auto present = path_exists(server);
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) return {};

  const fs::path library = library_dir();
  auto lock = library_sync::LibraryLock::acquire(library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto aligned = align_server_settings(server, library, notices); !aligned) {
    notices.push_back("Sync server settings left as they are: " + naming(server, aligned.error()));
  }
  const fs::path pairing = folder_ / library_sync::OLD_PAIRING_FILE;
  auto present_pairing = path_exists(pairing);
  std::expected<void, std::string> paired;
  if (!present_pairing) paired = std::unexpected(std::move(present_pairing.error()));
  else if (*present_pairing) paired = align_pairing(pairing, library);
  if (!paired) notices.push_back("Pairing settings left as they are: " + naming(pairing, paired.error()));
  return {};
}

// ---------------------------------------------------------------------------
// 3. Opening the library: migration of an older library folder

namespace {

// What the copy of the older folder did: where each chart went, and what
// stayed behind.
struct Copied {
  CopyRecord record;
  std::vector<LeftBehind> left;
};

bool left_behind(const fs::path& path, const std::vector<LeftBehind>& left) {
  for (const LeftBehind& l : left) {
    if (path_below(path, l.path)) return true;
  }
  return false;
}

// Where a stored path lies after the older folder was copied into the
// library: the copy of a chart where the copy put it, what stayed behind
// where it is, anything else below the older folder at the same place below
// the library.
fs::path moved_path(const fs::path& path, const fs::path& older, const fs::path& library, const Copied& copied) {
  const auto below = path_below(path, older);
  if (!below) return path;
  if (const auto to = copied.record.find(path); to != copied.record.end()) return to->second;
  if (left_behind(path, copied.left)) return path;
  return below->empty() ? library : library / *below;
}

void move_paths(SessionPaths& paths, const fs::path& older, const fs::path& library, const Copied& copied) {
  auto move = [&](fs::path& path) { path = moved_path(path, older, library, copied); };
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
                                         SessionPaths& paths, Notices& notices) {
  auto present = path_exists(older);
  if (!present) return std::unexpected(std::move(present.error()));
  Copied copied;
  if (*present) {
    if (auto done = copy_tree(older, library, library, copied.record, copied.left); !done) return done;
    note_left_behind(copied.left, notices);
  } else if (has_status(profile / GIT_LIBRARY)) {
    // The charts may only be out of reach (an unplugged disk); moving the
    // paths now would lose them from the synced library.
    return std::unexpected("Previous library unavailable: " + shown_path(older) +
                           ". Reconnect it to migrate your scores.");
  }
  move_paths(paths, older, library, copied);
  return {};
}

}  // namespace

std::expected<SessionPaths, std::string> Store::prepare_library(SessionPaths paths, const SaveSession& save,
                                                                Notices& notices) const {
  const fs::path library = library_dir();
  if (auto aligned = align_sync_settings(notices); !aligned) return std::unexpected(std::move(aligned.error()));

  std::optional<fs::path> older;
  if (paths.workspace_root) {
    if (same_path(*paths.workspace_root, library)) {
      std::error_code ec;
      fs::create_directories(library, ec);
      if (ec) return failure(library, ec);
      // A library restored without its hidden files gets its lock file back,
      // or no lock would guard it and no version would be kept of its charts.
      // One that cannot be made (a read-only disk) is told, not fatal.
      if (auto marked = library_sync::ensure_lock_file(library); !marked) {
        notices.push_back("The library has no lock file: " + marked.error());
      }
      return paths;
    }
    older = *paths.workspace_root;
  }

  // Held until the session is saved, on every path.
  auto lock = library_sync::LibraryLock::acquire(library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (older) {
    if (auto migrated = migrate(folder_, *older, library, paths, notices); !migrated) {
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

constexpr std::size_t kNoticesShown = 3;

}  // namespace

std::optional<std::string> notice_text(const Notices& notices) {
  if (notices.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < notices.size() && i < kNoticesShown; ++i) {
    if (i > 0) text += '\n';
    text += notices[i];
  }
  if (notices.size() > kNoticesShown) text += "\n... and " + std::to_string(notices.size() - kNoticesShown) + " more.";
  return text;
}

std::expected<OpenedProfile, std::string> Store::open_profile() const {
  auto session = load();
  if (!session) return std::unexpected(std::move(session.error()));
  // The session is only handed on when the opening succeeds, and then with
  // the paths that were saved; it can take them right away.
  const SaveSession save = [&](const SessionPaths& paths) {
    put_paths(*session, paths);
    return this->save(*session);
  };
  Notices notices;
  auto paths = prepare_library(paths_of(*session), save, notices);
  if (!paths) return std::unexpected(std::move(paths.error()));
  put_paths(*session, std::move(*paths));
  // No writer of this process runs yet in this profile; those of others
  // that still run keep their files.
  (void)remove_stale_temporary_files(folder_, false);
  (void)remove_stale_temporary_files(library_dir(), true);
  return OpenedProfile{std::move(*session), notice_text(notices)};
}

std::expected<Session, std::string> Store::load_library() const {
  auto opened = open_profile();
  if (!opened) return std::unexpected(std::move(opened.error()));
  return std::move(opened->session);
}

// ---------------------------------------------------------------------------
// 5. The rescue copy of an unreadable session file

namespace {

constexpr std::size_t kCopyChunk = 8192;

std::unexpected<std::string> not_preserved(const std::string& why) {
  return std::unexpected("Could not preserve previous file: " + why);
}

// Copies every byte of `from` into `to` and flushes `to` to the disk; the
// failure names the file that failed.
std::expected<void, std::string> copy_bytes(const File& from, const fs::path& from_path, UniqueFile& to) {
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t n = ::read(from.fd(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(with_path(from_path, std::system_category().message(errno)));
    }
    if (n == 0) break;
    if (auto written = to.file.write_all(std::string_view(buffer, static_cast<std::size_t>(n))); !written) {
      return std::unexpected(with_path(to.path, written.error()));
    }
  }
  if (auto synced = to.file.full_sync(); !synced) return std::unexpected(with_path(to.path, synced.error()));
  if (auto closed = to.file.close(); !closed) return std::unexpected(with_path(to.path, closed.error()));
  return {};
}

}  // namespace

std::expected<void, std::string> Store::backup_corrupt() const {
  const fs::path file = session_file();
  auto opened = File::open_read_errno(file);
  if (!opened) {
    if (opened.error() == ENOENT) return {};
    return not_preserved(with_path(file, open_error_text(opened.error())));
  }
  const File original = std::move(*opened);
  // Only a session file that cannot be read is put aside to be replaced: one
  // that reads was not what kept the profile from opening.
  if (load()) return std::unexpected("The session file " + shown_path(file) + " can be read; it is kept as it is.");

  auto copy = create_unique_file(folder_, RECOVERED_PREFIX, "json");
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (auto copied = copy_bytes(original, file, *copy); !copied) {
    (void)copy->file.close();
    std::error_code ignored;
    fs::remove(copy->path, ignored);
    return not_preserved(copied.error());
  }
  return {};
}

}  // namespace storage
