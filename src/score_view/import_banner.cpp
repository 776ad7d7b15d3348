/*
 * Shows how the import of a score's original document stands and lets the reader open that
 * document. child_ui draws the banner only for a chart with a source; import_state_banner adds the
 * button and a status line worked out from the source and the number of flagged measures.
 * pending_transcription_notice draws the same banner first, then advice for the state and the
 * review notes. Nothing is opened here: a click appends an action to the caller's list.
 */
#include "score_view/import_banner.h"

#include <cmath>
#include <string>

#include <imgui.h>

#include "ui/flow.h"
#include "ui/widgets.h"

namespace score_view {

namespace {

using notation::ImportState;

std::size_t flagged_measures(const model::Chart& chart) {
  std::size_t n = 0;
  // Counts measures, not notes: three notes in one bar add 1.
  for (const model::Bar& bar : chart.bars) n += bar.notation.review.empty() ? 0 : 1;
  return n;
}

bool is(const notation::ScoreSource& s, ImportState::Value v) { return s.import_state && s.import_state->value == v; }

}  // namespace

std::string import_status_text(const notation::ScoreSource& source, std::size_t flagged) {
  // An import state with text of its own wins over the pending flag, and that over the flagged
  // count, so a Completed source with flagged measures still reads "Complete".
  if (source.import_state) {
    switch (source.import_state->value) {
      case ImportState::Queued: return "Queued";
      case ImportState::Processing: return "Processing";
      case ImportState::Completed: return "Complete";
      case ImportState::Review: return "Complete \u00b7 review needed";
      case ImportState::Error: return "Error \u00b7 original retained";
      default: break;
    }
  }
  if (source.transcription_pending) return "Original retained \u00b7 transcription awaiting review";
  if (flagged > 0) return std::to_string(flagged) + " measures flagged for review";
  return {};
}

void import_state_banner(std::vector<ScoreAction>& actions, const model::Chart& chart,
                         const notation::ScoreSource& source, ui::Context& ctx) {
  if (ui::button(ctx, "Open original").clicked) actions.push_back(action::OpenOriginal{});
  const std::string status = import_status_text(source, flagged_measures(chart));
  if (status.empty()) return;
  if (is(source, ImportState::Processing)) {
    ui::spinner(ctx);
    ImGui::SameLine();
  }
  ui::label(ctx, status);
}

void child_ui(ui::Context& ctx, const model::Chart& chart, std::vector<ScoreAction>& actions) {
  if (!chart.notation.source) return;
  ImGui::BeginGroup();
  import_state_banner(actions, chart, *chart.notation.source, ctx);
  ImGui::EndGroup();
}

void pending_transcription_notice(float top_inset, const model::Chart& chart, std::vector<ScoreAction>& actions,
                                  ui::Context& ctx) {
  // Rounds the inset to 32nds: 10.02 becomes 321 / 32 = 10.03125.
  ui::add_space(ctx, std::round(top_inset * 32) / 32);
  child_ui(ctx, chart, actions);
  if (!chart.notation.source) return;
  const notation::ScoreSource& source = *chart.notation.source;
  const float wrap = std::max(ui::available_width(ctx), 1.0f);
  auto paragraph = [&](std::string_view text) { ui::label(ctx, text, {.wrap_width = wrap}); };
  if (is(source, ImportState::Queued) || is(source, ImportState::Processing)) {
    paragraph("You can view the original while the transcription is being prepared. The score will appear here when ready.");
  } else if (is(source, ImportState::Review)) {
    paragraph("Original pages available to view.");
  } else {
    // Reached by Error, Completed and a source with no import state.
    paragraph("The original is available. Retry recognition from the file menu.");
    if (source.import_error) paragraph(*source.import_error);
  }
  for (const model::Bar& bar : chart.bars) {
    for (const std::string& note : bar.notation.review) paragraph(note);
  }
}

}  // namespace score_view
