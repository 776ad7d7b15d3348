// The account button at the foot of the left navigation bar, with its menu.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace account {

// Draws the button and, while it is open, its menu. Draws nothing yet.
inline void account_button(app::VaroviApp&, ui::Context&) {}

}  // namespace account
