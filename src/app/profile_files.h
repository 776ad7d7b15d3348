// The operations on a profile folder that the sign-in gate and the editor
// call: opening the profile (`load_library`, which reads its session file),
// writing its session file (`save`) and keeping an unreadable one aside
// before it is first replaced (`backup_corrupt`). The program uses storage's own; tests
// hand in others to reach failures that real files make hard to produce.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "storage/session.h"
#include "storage/store.h"

namespace app {

using Session = storage::Session;
using StoredTab = storage::StoredTab;

struct ProfileFiles {
  // Reads the profile's session file and prepares its library folder; a
  // message when the session file exists but cannot be read or the library
  // cannot be prepared. What was left as it was beside the session comes back
  // as the notice.
  std::function<std::expected<storage::OpenedProfile, std::string>(const storage::Store&)> load_library;
  // A quick look at the session file, for the first frames while
  // `load_library` runs on a thread of its own; none when there is nothing
  // to show (then the editor waits for the whole load). May be left empty.
  std::function<std::optional<Session>(const storage::Store&)> preview;
  // Writes the session file; the previous file stays on failure.
  // Called on the editor's session writer thread.
  std::function<std::expected<void, std::string>(const storage::Store&, const Session&)> save;
  // Copies an unreadable session file aside; no file is no error.
  std::function<std::expected<void, std::string>(const storage::Store&)> backup_corrupt;
};

// `storage::Store::open_profile`, `storage::Store::save` and `storage::Store::backup_corrupt`.
ProfileFiles session_files();

}  // namespace app
