// The score tools in the shell's navigation bar: the chord toolbar buttons
// with their menus, and in staff view the tool palette.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace app_score {

// Draws the row into the current area and applies its effects to the
// editor: measure moves and chord menus, the palette's changes of the score
// editing state, then a changed note value handed to `apply_duration` and a
// switch to Select to `sync_tool_from_selection`.
void score_toolbar(app::VaroviApp& editor, ui::Context& ctx);

}  // namespace app_score
