// Wakes the window for what arrives between frames from outside it.
#pragma once

#include "ui/context.h"

namespace native {

// Registers the context's repainter as the process's global one and has the
// shared-score queue ask it for a frame whenever a link id arrives. The editor
// calls it once it has its UI context; a later call (a new editor after a
// sign-in) replaces the earlier connection.
void connect_window_repaint(ui::Context& ctx);

}  // namespace native
