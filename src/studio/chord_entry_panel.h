// The typed chord entry strip above the sheet.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace studio {

// The entry field with its buttons; may clear `text_entry_open`. Draws
// nothing yet.
inline void chord_entry_panel(app::VaroviApp&, ui::Context&) {}

}  // namespace studio
