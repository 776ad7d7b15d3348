// The data folder and the profile folders inside it.
//
// A `Store` is the handle on one profile folder: the session file, the
// library folder "Vazarediri" with its chart files, and the sync settings.
// Opening a profile brings the sync settings in line with the library folder
// and moves an older library, named by the session, into "Vazarediri" once.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/session.h"

namespace storage {

inline constexpr std::string_view DATA_FOLDER = "Library/Application Support/Quillet";
inline constexpr std::string_view LIBRARY_FOLDER = "Vazarediri";
inline constexpr std::string_view SESSION_FILE = "chart.json";
inline constexpr std::string_view GIT_LIBRARY = "library.git";
inline constexpr std::string_view RECOVERED_PREFIX = "chart-recovered";

// The paths of the session that opening a profile reads and moves: where the
// session was last used, the active file, the expanded folders and the file
// of each open and each closed tab (none for a tab without a file).
struct SessionPaths {
  std::optional<std::filesystem::path> workspace_root;
  std::optional<std::filesystem::path> active_file;
  std::vector<std::filesystem::path> expanded_folders;
  std::vector<std::optional<std::filesystem::path>> tab_files;
  std::vector<std::optional<std::filesystem::path>> closed_tab_files;

  friend bool operator==(const SessionPaths&, const SessionPaths&) = default;
};

// Writes the session with the given paths to the session file.
using SaveSession = std::function<std::expected<void, std::string>(const SessionPaths&)>;

// What opening a profile left as it was, one message per file or setting,
// each naming its path: a chart of an older library that could not be read
// or copied, sync settings that could not be read or brought in line.
using Notices = std::vector<std::string>;

// A profile as opening it gives it: the session, and one message for the
// user when something beside the session was left as it was.
struct OpenedProfile {
  Session session;
  std::optional<std::string> notice;
};

// The notices as one message: the first few, one a line, and how many more.
std::optional<std::string> notice_text(const Notices& notices);

class Store {
 public:
  explicit Store(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // "Library/Application Support/Quillet" under HOME as it is (an empty HOME
  // gives the relative path), or under the temporary folder when HOME is not
  // set at all.
  static std::filesystem::path default_dir();

  const std::filesystem::path& folder() const { return folder_; }
  // Always the profile folder joined with "Vazarediri"; no setting moves it.
  std::filesystem::path library_dir() const { return folder_ / LIBRARY_FOLDER; }
  std::filesystem::path session_file() const { return folder_ / SESSION_FILE; }

  // Reads "chart.json": the default session when there is none, the older
  // single-chart form as a session with that chart, else the record with its
  // charts normalised, the sheet width repaired and the current document
  // taken from the active tab. Leaves the file as it was in every case.
  std::expected<Session, std::string> load() const;
  // `session_preview` of "chart.json", read through a mapping of the file
  // rather than a copy; none without a file or a preview. Changes nothing.
  std::optional<Session> preview() const;
  // Writes a repaired and normalised copy of `session` to "chart.json"
  // through `atomic_write`; nothing is written when a chart or a limit fails.
  std::expected<void, std::string> save(const Session& session) const;

  // Opens the profile: reads the session, brings the sync settings and the
  // library folder in line (`prepare_library`) and gives the session with
  // its stored paths moved into the library folder. Temporary files that
  // killed writers left in the profile and library folders are removed.
  // Fails only for the session file itself or a library that cannot be
  // prepared; what only lies beside the session is left as it was and named
  // in the notice.
  std::expected<OpenedProfile, std::string> open_profile() const;
  // The same without the notice.
  std::expected<Session, std::string> load_library() const;

  // Opening a profile, once its session is read. Brings "server.json" and
  // "sync.json" in line with the library folder, then:
  // - a session last used with the library folder: the folder and its lock
  //   file are created if missing and the paths come back as they were, with
  //   nothing saved;
  // - otherwise, under the library lock, the older library folder (if any)
  //   is copied into the library folder, the stored paths below it are moved
  //   along, `workspace_root` becomes the library folder and `save` writes
  //   the session; the moved paths come back.
  // A chart that cannot be read or copied stays in the older folder, and the
  // stored paths to it stay as they were; sync settings that cannot be read
  // or brought in line stay as they are. Each is added to `notices`. Every
  // failure is one message, and the session file is left as it was.
  std::expected<SessionPaths, std::string> prepare_library(SessionPaths paths, const SaveSession& save,
                                                           Notices& notices) const;

  // When "server.json" exists: under the library lock, copies the server's
  // old root into the library folder and points "server.json" at the library
  // folder, and points the `workspace` of "sync.json" (when that exists) at
  // it as well. "cloud-sync.json" is never touched. A settings file that
  // cannot be read, or whose root cannot be copied, is left as it is and
  // named in `notices`; only a library that cannot be locked fails.
  std::expected<void, std::string> align_sync_settings(Notices& notices) const;

  // Keeps a copy of "chart.json" under a new "chart-recovered-...json" name
  // before an unreadable session file is replaced. No "chart.json" is no
  // error; "chart.json" itself is never changed. A session file that reads
  // is refused: it was not what kept the profile from opening, and the
  // editor must not write over it.
  std::expected<void, std::string> backup_corrupt() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace storage
