// The body of the score's scroll area: systems of staves with their bar
// lines, repeat signs and playhead, the signature marks, the measures, and
// each measure's header (number strip, review badge, section label, ending,
// chord symbols), with the regions and actions of what was drawn.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "chart_view/hit_regions.h"
#include "chart_view/playhead.h"
#include "chart_view/sheet.h"
#include "model/chart.h"
#include "score_view/layout.h"
#include "score_view/score_edit.h"
#include "score_view/tick_map.h"
#include "ui/context.h"

namespace score_view {

// What the sheet hands its body for one pass.
struct SystemsPass {
  float top_inset = 0;
  const model::Chart& chart;
  std::vector<ScoreAction>& actions;
  const ScoreLayout& layout;
  bool zen = false;
  std::optional<chart_view::MeasureRange> range;
  std::optional<std::pair<std::size_t, std::size_t>> selection;  // the chart selection: (bar, chord)
  bool selection_changed = false;
  bool reveal_note = false;  // the selected note is new: scroll it into view
  ScoreEditState& edit;
  std::optional<chart_view::PlayheadPosition> playhead;
  bool playhead_changed = false;
  std::vector<chart_view::HitRegion>& regions;
};

// Paints the score into the scroll area's content; call inside its body.
void paint_systems(SystemsPass& pass, ui::Context& ctx);

// One measure of one staff inside its frame: notes, rests and their editing.
void paint_measure(ui::Context& ctx, const model::Chart& chart, std::size_t measure, std::size_t staff,
                   const MeasureFrame& frame, ScoreEditState& edit, bool zen,
                   std::vector<chart_view::HitRegion>& regions, std::vector<ScoreAction>& actions);

}  // namespace score_view
