// The notation view toggle in the "notation_mode" bar under the sheet: staff
// view against the chord chart.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace score_controls {

// Lays the toggle out in the current row; a switch it asks for calls
// `VaroviApp::toggle_notation_view` once. `staff_view` is the chart's flag as
// the frame began. Draws nothing yet.
inline void notation_toggle(ui::Context&, app::VaroviApp&, bool /*staff_view*/) {}

}  // namespace score_controls
