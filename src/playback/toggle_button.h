// The transport bar's icon buttons: exactly `width` × 36 points, an icon
// drawn around the centre, the label as hover text, and the selected state
// shown with the selection's fill.
//
//   if (playback::toggle_button(ctx, TransportIcon::Metronome, on, "Metrónomo", 41)) ...flip it...;
//
// A button's id comes from its icon (Play and Pause share one, so the
// play/pause button keeps the keyboard focus when its icon changes), under
// the window's id stack: push an id to put two of a kind in one window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "ui/context.h"

namespace playback {

// One unsigned byte; any value from 5 up draws the Sound icon.
enum class TransportIcon : std::uint8_t { Play = 0, Pause = 1, Stop = 2, Metronome = 3, Repeat = 4, Sound = 5 };

inline constexpr float kToggleButtonHeight = 36;

// What each toggle button of the frame showed, in drawing order, kept in the
// UI memory under kToggleButtonsKey for the tests and the diagnostics report
// (read them with toggle_records), as the accessibility records are for
// assistive tools.
struct ToggleRecord {
  std::string label;
  bool selected = false;
  ui::Rect rect;
  friend bool operator==(const ToggleRecord&, const ToggleRecord&) = default;
};
inline constexpr std::string_view kToggleButtonsKey = "transport_toggles";
// The records of this frame; empty when no toggle button was drawn.
std::vector<ToggleRecord> toggle_records(const ui::Context& ctx);

// True when the button was activated this frame: clicked, or Enter or Space
// while it has the keyboard focus.
bool toggle_button(ui::Context& ctx, TransportIcon icon, bool selected, std::string_view label, float width);

// The icon's shapes around `centre`, in `color`; lines 1.6 points wide.
void paint_transport_icon(paint::Painter& painter, TransportIcon icon, ui::Vec2 centre, ui::Color32 color);

}  // namespace playback
