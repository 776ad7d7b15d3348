// The floating bar of live mode: step through the setlist being played, or
// leave live mode. The bar only changes a working copy of the position and
// an exit flag; the editor's live step acts on them after the pass.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace book {

inline constexpr std::string_view kLiveControlsArea = "live_controls";
inline constexpr std::string_view kPrevious = "Anterior";
inline constexpr std::string_view kNext = "Siguiente";
inline constexpr std::string_view kExit = "Salir";
// Above the window's bottom edge.
inline constexpr float kLiveControlsLift = 23;

// Where the bar's parts were drawn, published in UI memory under
// "live_controls" in every frame that draws the bar (the diagnostics report
// reads it).
struct LiveControlsRegions {
  ui::Rect previous, position, next, exit;
};

// The bar in an area anchored at the bottom centre of `window`, framed with
// the style's margins, fill, border and rounding.
void live_controls(ui::Context& ctx, ui::Rect window, std::size_t live_index, std::size_t& index,
                   const std::vector<std::string>& setlist, bool& exit);

// The row: "Anterior" (or Left Arrow) one back, never below the first entry;
// "{} / {}" with the committed position; "Siguiente" (or Right Arrow) one
// on, never past the last; "Salir" sets `exit`. A click and a key press in
// the same frame step once; the keys are read without being consumed.
void live_controls_buttons(ui::Context& ctx, std::size_t live_index, std::size_t& index,
                           const std::vector<std::string>& setlist, bool& exit);

}  // namespace book
