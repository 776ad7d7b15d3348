// The sync status button in the corner of the editor window.
#pragma once

#include "sync/handle.h"
#include "theme/theme.h"
#include "ui/context.h"

namespace library_sync {

// Draws the status button for `status`; a click sets `sync_dialog_open`.
// Draws nothing yet.
inline void status_button(const Status&, ui::Context&, theme::Theme, bool& /*sync_dialog_open*/) {}

}  // namespace library_sync
