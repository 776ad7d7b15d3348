// The score view: a chart's staff notation as systems of measures in a
// vertical scroll area, shown while the chart's staff view is on. It owns no
// document state; each frame it returns the actions the user asked for and
// how far the score is scrolled.
//
// Published in the UI memory every pass (also in Zen Mode and in the export
// pass, each context in its own memory):
//   "chart_hit_regions"         what was drawn where (empty while a transcription is pending)
//   "quality_wheel_visual"      {"visible": false}: the score shows no wheel
//   "score_revealed_selection"  the selected note of this pass, for next pass's reveal test
// and kept: the chart selection last seen (under the sheet's id), the
// playhead bar last seen and the layout (layout.h).
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "chart_view/sheet.h"
#include "model/chart.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace score_view {

inline constexpr std::string_view kNotationSheetId = "notation_sheet";
inline constexpr std::string_view kRevealedSelectionKey = "score_revealed_selection";

// What the score view hands the editor after a pass.
struct SheetOutput {
  std::vector<ScoreAction> actions;  // in the order they arose
  float scroll = 0;                  // top of the visible part, in points from the score's top
};

// `selection` is the editor's chord (bar, chord); `range` the selected
// measures; `top_inset` the room kept above the score for the floating title.
SheetOutput notation_sheet(ui::Context& ctx, const model::Chart& chart, ScoreEditState& edit,
                           std::optional<std::pair<std::size_t, std::size_t>> selection,
                           std::optional<chart_view::MeasureRange> range, bool zen, float top_inset);

}  // namespace score_view
