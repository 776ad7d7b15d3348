// The views' actions, applied after the sheet pass in the order the view
// produced them: selections, the chord editor, bar lines and the section
// editor, then the measure drag that follows the pointer. The score's own
// edits are in score_actions.cpp.
//
// The views only ask; the editor decides. The whole frame's actions, and the
// drag's extension, are dropped in Zen Mode, while the editor is locked and
// while an open is pending or postponed. Edits that pass are still refused
// by apply_edit while the chart's import is queued or processing.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>

#include "app/varovi_app.h"
#include "chart_view/hit_regions.h"

namespace app {

namespace {

model::Barline flipped(model::Barline line) {
  return line == model::Barline::Double ? model::Barline::Single : model::Barline::Double;
}

}  // namespace

void VaroviApp::apply_view_actions(ui::Context& ctx, std::vector<chart_view::SheetAction>& chart_actions,
                                   std::vector<score_view::ScoreAction>& score_actions) {
  const bool blocked = session.zen || locked || loading() || pending_open || deferred_open;
  if (blocked) {
    chart_actions.clear();
    score_actions.clear();
    return;
  }
  if (!chart_actions.empty() || !score_actions.empty()) ctx.request_repaint("sheet actions");

  // A measure click: a range of one bar that follows the pointer while the
  // button is held.
  auto select_measure = [&](std::size_t bar) {
    close_popovers();
    score.clear_selection();
    selection.cursor = std::pair<std::size_t, std::size_t>{bar, 0};
    selection.anchor = bar;
    measure_drag = true;
    ctx.request_repaint("measure selected");
  };
  auto edit_chord = [&](std::size_t bar, std::size_t chord) {
    close_popovers();
    measure_drag = false;
    score.clear_selection();
    selection.cursor = std::pair{bar, chord};
    selection.anchor.reset();
    chord_editor = std::pair{bar, chord};
    section_editor.reset();
  };

  for (const chart_view::SheetAction& action : chart_actions) {
    switch (action.tag) {
      case chart_view::SheetAction::SelectChord: select_chord(ctx.input(), action.bar, action.chord); break;
      case chart_view::SheetAction::SelectMeasure: select_measure(action.bar); break;
      case chart_view::SheetAction::EditChord: edit_chord(action.bar, action.chord); break;
      case chart_view::SheetAction::ToggleBarline: {
        const model::Chart& current = std::as_const(session).chart;
        if (action.bar >= current.bars.size()) break;
        model::Chart next = current;
        next.bars[action.bar].barline = flipped(current.bars[action.bar].barline);
        apply_edit(std::move(next), selection);
        break;
      }
      case chart_view::SheetAction::EditSection: edit_section(action.bar); break;
    }
  }
  chart_actions.clear();

  for (score_view::ScoreAction& action : score_actions) {
    if (const auto* select = std::get_if<score_view::action::SelectChord>(&action)) {
      select_chord(ctx.input(), select->bar, select->chord);
    } else if (const auto* measure = std::get_if<score_view::action::SelectMeasure>(&action)) {
      select_measure(measure->bar);
    } else if (const auto* edit = std::get_if<score_view::action::EditChord>(&action)) {
      edit_chord(edit->bar, edit->chord);
    } else if (const auto* insert = std::get_if<score_view::action::InsertNote>(&action)) {
      // The note sounds whether or not the insertion succeeds.
      const std::uint8_t pitch = insert->note.pitch;
      apply_score_action(std::move(action));
      player.preview_notes(std::span(&pitch, 1));
    } else {
      apply_score_action(std::move(action));
    }
  }
  score_actions.clear();

  if (!measure_drag) return;
  if (const std::optional<ui::Vec2> pointer = ctx.input().pointer_pos()) {
    using chart_view::HitRegion;
    const auto* regions = ctx.memory().get_this_frame<std::vector<HitRegion>>(chart_view::kHitRegionsKey);
    if (regions) {
      const auto under = std::ranges::find_if(*regions, [&](const HitRegion& r) {
        return r.kind == chart_view::RegionKind::Bar && r.x <= pointer->x && pointer->x <= r.x + r.width &&
               r.y <= pointer->y && pointer->y <= r.y + r.height;
      });
      const std::pair<std::size_t, std::size_t> cell{under == regions->end() ? 0 : under->bar, 0};
      if (under != regions->end() && selection.cursor != cell) {
        selection.cursor = cell;
        ctx.request_repaint("measure drag");
      }
    }
  }
  measure_drag = ctx.window_focused() && ctx.input().button(ui::PointerButton::Primary).down;
}

}  // namespace app
