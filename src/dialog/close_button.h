// The close control at the right end of every dialog header: a frameless
// "×" that closes the dialog with a click and tells, in its hover text, that
// Escape does the same. It only reports clicks: Escape closes the dialog
// through the modal layer (ui/modal.h), never through this button.
//
//   dialog::close_button_with_escape(ctx, close_requested);
//   if (close_requested) ...close the dialog...;
#pragma once

#include <string_view>

#include "ui/context.h"

namespace dialog {

inline constexpr std::string_view kCloseHoverText = "Close \u00b7 Esc";

// Draws the button at the current position and writes into `clicked`
// whether it was clicked in this frame (the flag is overwritten, not or-ed).
void close_button_with_escape(ui::Context& ctx, bool& clicked);
// The button's size in the style in force, for placing it at a row's end.
ui::Vec2 close_button_size(const ui::Context& ctx);

}  // namespace dialog
