// pending transcription ... the notice alone
// reveal flags ............ what changed since the last pass
// the pass ................ layout, scroll area, what is published
#include "score_view/notation_sheet.h"

#include "chart_view/hit_regions.h"
#include "chart_view/playhead.h"
#include "chord_controls/wheel_overlay.h"
#include "score_view/import_banner.h"
#include "score_view/layout.h"
#include "score_view/systems.h"
#include "ui/flow.h"
#include "ui/response.h"
#include "ui/scroll.h"

namespace score_view {

namespace {

using ChordSelection = std::optional<std::pair<std::size_t, std::size_t>>;
using NoteSelection = std::optional<NotationRef>;

// Draws the notice alone, under the score's own scroll area id, and hands back the actions the
// notice collects. The height limit is the screen's height but at least 1, so a screen of no
// height still gives a positive limit.
SheetOutput pending_pass(ui::Context& ctx, const model::Chart& chart, float top_inset) {
  SheetOutput out;
  ui::scroll_area(ctx, kNotationSheetId, {.max_height = std::max(ctx.screen_rect().height(), 1.0f)},
                  [&] { pending_transcription_notice(top_inset, chart, out.actions, ctx); });
  // Regions left from an earlier full pass would otherwise still name measures that are not drawn
  // now.
  ctx.memory().publish<std::vector<chart_view::HitRegion>>(chart_view::kHitRegionsKey).clear();
  out.scroll = 0;
  return out;
}

}  // namespace

SheetOutput notation_sheet(ui::Context& ctx, const model::Chart& chart, ScoreEditState& edit,
                           std::optional<std::pair<std::size_t, std::size_t>> selection,
                           std::optional<chart_view::MeasureRange> range, bool zen, float top_inset) {
  const auto& source = chart.notation.source;
  // Returning here leaves the stored selections as they were, so a selection that differs from the
  // last one seen is still found changed by the first full pass.
  if (source && source->transcription_pending) return pending_pass(ctx, chart, top_inset);

  const ui::Id sheet = ui::Id::widget(ui::widget_id(kNotationSheetId));
  const chart_view::PlayheadReveal playhead = chart_view::playhead_reveal(ctx, sheet);

  const auto layout = frame_layout(ctx.memory(), chart, ui::available_width(ctx), zen);

  // A note selected since the last pass is revealed once; never in Zen Mode.
  const NoteSelection* shown_note = ctx.memory().get<NoteSelection>(kRevealedSelectionKey);
  // With no stored entry the comparison is against no note, so a note already selected on the
  // first pass is revealed.
  const bool reveal_note = !zen && edit.selected_note != (shown_note ? *shown_note : std::nullopt);
  ChordSelection& seen = ctx.memory().get_or_insert<ChordSelection>(sheet.with("chart_selection"), std::nullopt);
  const bool selection_changed = seen != selection;
  // Stored after the comparison; the other way round, selection_changed would always be false.
  seen = selection;

  std::vector<ScoreAction> actions;
  auto& regions = ctx.memory().publish<std::vector<chart_view::HitRegion>>(chart_view::kHitRegionsKey);
  regions.clear();
  SystemsPass pass{top_inset, chart,  actions,           *layout,           zen,   range,  selection,
                   selection_changed, reveal_note, edit, playhead.playhead, playhead.changed, regions};
  const ui::ScrollOutput scrolled = ui::scroll_area(ctx, kNotationSheetId, {}, [&] { paint_systems(pass, ctx); });

  // Stored in Zen Mode too, so a note selected there is not revealed on leaving it.
  ctx.memory().put<NoteSelection>(kRevealedSelectionKey, edit.selected_note);
  ctx.memory().publish<chord_controls::QualityWheelVisual>(chord_controls::kQualityWheelVisualKey).hide();
  return {std::move(actions), scrolled.offset};
}

}  // namespace score_view
