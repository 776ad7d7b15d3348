#include "app/profile_files.h"

namespace app {

ProfileFiles session_files() {
  ProfileFiles files;
  files.load_library = [](const storage::Store& store) { return store.open_profile(); };
  files.save = [](const storage::Store& store, const Session& session) { return store.save(session); };
  return files;
}

}  // namespace app
