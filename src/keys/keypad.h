// The on-screen musical keypad in the "varnok_keys" panel under the sheet.
#pragma once

#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace keys {

// Draws every key and carries out the one clicked this frame. Draws nothing yet.
inline void keypad(app::VaroviApp&, ui::Context&) {}

}  // namespace keys
