// The staff view's tool palette of the score toolbar: Select, Draw and
// Erase, the notes/rests toggle, the current note value with the strip of
// the other values that slides out beside it, and the dot and triplet
// modifiers. The palette edits the score editing state directly; the editor
// applies a changed value to the selection afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "score_view/score_edit.h"
#include "ui/context.h"
#include "ui/response.h"

namespace score_controls {

inline constexpr std::string_view kDurationRevealId = "score_duration_reveal";
inline constexpr float kStripWidth = 236, kToolHeight = 34, kToolWidth = 44;

// The hover text of palette button `index` (0 Select, 1 Draw, 2 Erase, 3 the
// notes/rests toggle, 4 to 9 whole to thirty-second) in or out of rest mode.
std::string tool_hover_text(int index, bool rest_mode);

// Paints palette button `index` in `rect` (already allocated with click
// sensing as `response`), attaches its hover text and applies its click.
void tool_button(ui::Context& ctx, score_view::ScoreEditState& state, int index, ui::Rect rect,
                 const ui::Response& response);

// The left edge of strip button k (1 to 5) at the reveal's smoothed value.
float strip_button_x(float strip_x, int k, float smooth);

// The palette after the chord buttons, in the current row: a 10-point gap,
// the three tools, the toggle, the current value, its strip and the
// modifiers.
void tool_palette(ui::Context& ctx, score_view::ScoreEditState& state);

}  // namespace score_controls
