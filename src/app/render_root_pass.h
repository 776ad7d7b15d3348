// The body of the off-screen pass of export and printing: the same view the
// editor shows, once, with nothing selected, in Zen Mode. A target of its own
// (varnok_app_render), so that the export links the views and not the editor.
#pragma once

#include "model/chart.h"
#include "ui/context.h"

namespace app {

// One pass over the context's whole screen: the score view when the chart's
// staff view is on, else the chord sheet with no selection, no range and no
// wheel, in Zen Mode, with no top inset. The actions are dropped; the caller
// reads what the view published.
void render_root_pass(const model::Chart& chart, ui::Context& ctx);

}  // namespace app
