// The body of the sync dialog ("Shared library"): the one-line status, the
// last error, "Sync now", the local changes the peer has not confirmed, and
// one block per conflict copy with the means to open or settle it.
//
// The body draws from a copy of the cached status, sends commands on the
// handle (a worker that has ended simply never hears them) and asks the
// editor, through its result, to open a conflict copy and close the dialog;
// the editor's dialog frame lays it out.
#pragma once

#include <filesystem>
#include <optional>

#include "sync/handle.h"
#include "ui/context.h"

namespace library_sync {

struct PopoverRequests {
  std::optional<std::filesystem::path> open;  // a conflict copy, inside the library folder
  bool close = false;                         // "Open local copy" closes the dialog
};

// `library` is the library folder, when known: "Open local copy" without
// one only closes the dialog.
PopoverRequests status_popover(ui::Context& ctx, const Status& status, SyncHandle& handle,
                               const std::optional<std::filesystem::path>& library);

// "Use local version" and "Keep shared version" in one row; each sends a
// Resolve for a copy of the conflict. Neither closes the dialog.
void conflict_choice(ui::Context& ctx, SyncHandle& handle, const Conflict& conflict);

}  // namespace library_sync
