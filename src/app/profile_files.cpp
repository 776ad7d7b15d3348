#include "app/profile_files.h"

namespace app {

ProfileFiles session_files() {
  ProfileFiles files;
  files.load_library = [](const storage::Store&) -> std::expected<Session, std::string> {
    return std::unexpected("The session file cannot be read yet.");
  };
  files.save = [](const storage::Store&, const Session&) -> std::expected<void, std::string> {
    return std::unexpected("The session file cannot be written yet.");
  };
  return files;
}

}  // namespace app
