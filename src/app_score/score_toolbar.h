// The score tools in the left navigation bar: the chord toolbar buttons with
// their menus, and in staff view the tool palette.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace app_score {

// Draws the row into the current area and applies its effects to the editor.
// Draws nothing yet.
inline void score_toolbar(app::VaroviApp&, ui::Context&) {}

}  // namespace app_score
