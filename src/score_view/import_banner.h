// Where a score import stands: the banner above the score of every chart with
// an imported source, and the notice that replaces the score while the
// source's transcription is pending. Both offer the original document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace score_view {

// The status line for the source's import state; empty when there is none
// to show. `flagged` counts the measures with review notes.
std::string import_status_text(const notation::ScoreSource& source, std::size_t flagged);

// "Open original" (a click appends OpenOriginal), then the status line, a
// spinner before "Processing".
void import_state_banner(std::vector<ScoreAction>& actions, const model::Chart& chart,
                         const notation::ScoreSource& source, ui::Context& ctx);

// The banner in the flow, for a chart with a source; nothing otherwise.
void child_ui(ui::Context& ctx, const model::Chart& chart, std::vector<ScoreAction>& actions);

// The notice shown in place of the score: the top inset, the banner, what
// the state allows, then every review note of the chart.
void pending_transcription_notice(float top_inset, const model::Chart& chart, std::vector<ScoreAction>& actions,
                                  ui::Context& ctx);

}  // namespace score_view
