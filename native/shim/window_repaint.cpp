#include "native/shim/window_repaint.h"

#include "share/pending_scores.h"
#include "ui/repaint.h"

namespace native {

void connect_window_repaint(ui::Context& ctx) {
  ui::set_global_repainter(ctx.repainter());
  // Called with the queue locked: asking for a repaint only posts a wake-up.
  share::store_repaint_context([] { ui::request_global_repaint("shared score link"); });
}

}  // namespace native
