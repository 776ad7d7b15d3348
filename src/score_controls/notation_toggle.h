// The notation view toggle in the "notation_mode" bar under the sheet: the
// chord chart against the staff view, as two text buttons, an icon button
// with the key hint "P", and for a moment after every switch a preview of
// the other view sliding out beside the icon.
#pragma once

#include <string_view>

#include "paint/painter.h"
#include "ui/context.h"
#include "ui/geometry.h"

namespace app {
class VaroviApp;
}

namespace score_controls {

inline constexpr std::string_view kNotationToggleKey = "notation_toggle";
inline constexpr std::string_view kNotationRevealId = "notation_view_reveal";

// The widths of the toggle in a row `available` points wide: the two text
// buttons' width and the left gap that centres the group.
struct ToggleWidths {
  float button = 0;
  float gap = 0;
  friend bool operator==(const ToggleWidths&, const ToggleWidths&) = default;
};
ToggleWidths toggle_widths(float available);

// Lays the toggle out in the current row and reports whether any of its
// controls asked for a switch this frame (at most once, whatever asked).
// `staff_view` is the chart's flag as the frame began; `enabled` is false
// while editing is blocked, which draws the controls disabled.
bool notation_toggle_view(ui::Context& ctx, bool staff_view, bool enabled);

// The editor's toggle: the view above, then one `toggle_notation_view` when
// a switch was asked for.
void notation_toggle(ui::Context& ctx, app::VaroviApp& editor, bool staff_view);

// The icon of the staff view (`staff`) or of the chord chart filling `rect`,
// on the emphasised (the icon button) or plain (the preview) background.
void notation_toggle_icon(ui::Context& ctx, paint::Painter& painter, ui::Rect rect, bool staff, bool emphasised);

}  // namespace score_controls
