/*
 * Each slot is a captureless lambda that forwards to the storage::Store handed to it, so the table
 * holds no profile and can serve several.
 */
#include "app/profile_files.h"

namespace app {

ProfileFiles session_files() {
  ProfileFiles files;
  files.load_library = [](const storage::Store& store) { return store.open_profile(); };
  files.preview = [](const storage::Store& store) { return store.preview(); };
  files.save = [](const storage::Store& store, const Session& session) { return store.save(session); };
  files.backup_corrupt = [](const storage::Store& store) { return store.backup_corrupt(); };
  return files;
}

}  // namespace app
