// Whether Shift was held at this frame's click. A double click with Shift up
// opens an editor, with Shift down it extends the selection instead; the
// chart view, the score view and the editor's chord selection all ask here,
// so that they agree on the state of a click whose Shift changed mid-frame.
#pragma once

#include "ui/context.h"
#include "ui/input_state.h"

namespace chart_view {

// The Shift state carried by the latest release of the primary button among
// this frame's events; without one, the Shift modifier held now.
bool shift_at_click(const ui::Input& input);
bool shift_at_click(const ui::Context& ctx);

}  // namespace chart_view
