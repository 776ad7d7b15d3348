// Library sync from the editor's side: whether sync runs for this profile
// (start-up), and the frame's sync step, which takes in the worker's status,
// badges the tree's unsynchronised charts and reads again the active file when
// a sync pass changed it, never while a write of it is in flight.
#include <sys/stat.h>

#include "app/varovi_app.h"
#include "sync/conflict_name.h"
#include "sync/worker.h"

namespace app {

namespace {

// The file exists (its status can be read, links followed). A path holding a
// NUL byte names nothing the system can find.
bool file_exists(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(native.c_str(), &info) == 0;
}

}  // namespace

void VaroviApp::start_library_sync(std::optional<library_sync::Pairing> from_gate, bool sync_enabled,
                                   ui::Repainter repaint) {
  // Guests and profiles opened without sign-in never sync, whatever their files say.
  if (!sync_enabled) return;
  std::optional<library_sync::Pairing> pairing = library_sync::pairing_in_force(store.folder(), std::move(from_gate));
  if (!library_sync::sync_configured(pairing, session.workspace_root)) return;
  sync_repository = library_sync::choose_repository(store.folder(), *pairing);
  if (!sync_repository) return;
  auto [handle, ends] = library_sync::SyncHandle::configured(sync_repository->path);
  sync = std::move(handle);
  library_sync::start_worker({std::move(ends.statuses), std::move(ends.commands), *session.workspace_root,
                              sync_repository->path, std::move(*pairing), std::move(repaint),
                              sync_repository->shared_with_server});
}

void VaroviApp::library_intake() {
  const std::vector<std::string> changed = sync.poll();
  explorer.sync_pending(sync.status.pending);
  if (!changed.empty()) {
    explorer.refresh();
    if (explorer.root) {
      for (const std::string& relative : changed) {
        const std::filesystem::path file = *explorer.root / relative;
        loaded_paths.erase(file);
        if (session.active_file && storage::same_path(*session.active_file, file)) reload_after_sync = true;
      }
    }
  }

  // The re-read waits while a write is in flight or an open is outstanding.
  if (!reload_after_sync || session.document_dirty || pending_open || deferred_open) return;
  reload_after_sync = false;
  if (!session.active_file) return;
  if (file_exists(*session.active_file)) {
    pending_open = session.active_file;
    explorer.request_open(*pending_open);
  } else if (std::optional<std::filesystem::path> original = library_sync::parse_conflict_name(*session.active_file);
             original && file_exists(*original)) {
    // The conflict copy was resolved away: its chart now lives in the original.
    pending_open = std::move(original);
    explorer.request_open(*pending_open);
  } else {
    session.active_file.reset();
    save_session();
  }
}

}  // namespace app
