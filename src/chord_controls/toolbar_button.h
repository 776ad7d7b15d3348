// The four chord buttons that open the score toolbar: Previous measure, Next
// measure, Tensions and Bass, each 44 × 30 points with its icon and key hint.
#pragma once

#include <string_view>

#include "chord_controls/chord_menu.h"
#include "ui/context.h"
#include "ui/response.h"

namespace chord_controls {

inline constexpr float kToolbarButtonWidth = 44, kToolbarButtonHeight = 30;

// "Previous measure", "Next measure · append at end", "Tensions", "Bass".
std::string_view toolbar_label(ChordToolbarItem item);
// "Shift + Left", "Shift + Right", ",", ".".
std::string_view toolbar_key_hint(ChordToolbarItem item);
// The hover text: label · key hint.
std::string toolbar_hover_text(ChordToolbarItem item);

// Allocates the button at the cursor, sensing clicks, paints it and returns
// its response with the hover text attached. A disabled button is drawn in
// the disabled look and cannot be clicked; `clicked` is also set by Enter or
// Space while it has the keyboard focus.
ui::Response toolbar_button(ui::Context& ctx, ChordToolbarItem item, bool enabled, bool selected);

}  // namespace chord_controls
