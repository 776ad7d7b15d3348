// The pieces of the chord sheet that the score view shares: drag
// auto-scroll, a chord cell's accessible description, the section menu.
#include <algorithm>
#include <string>

#include "chart_view/sheet.h"
#include "ui/flow.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace chart_view {

namespace {
constexpr float kEdge = 28;     // how near an edge the pointer scrolls
constexpr float kSpeed = 0.35f; // of the nearness, per frame
}  // namespace

float autoscroll_delta(float y, float top, float bottom, float content_top, float content_bottom) {
  if (top - kEdge <= y && y < top + kEdge) return std::min({top + kEdge - y, kEdge, std::max(top - content_top, 0.0f)});
  if (bottom - kEdge <= y && y <= bottom + kEdge) {
    return -std::min({y - bottom + kEdge, kEdge, std::max(content_bottom - bottom, 0.0f)});
  }
  return 0;
}

void drag_autoscroll(bool dragging, ui::Context& ctx, float content_top, float content_bottom) {
  if (!dragging) return;
  const std::optional<ui::Vec2> pointer = ctx.input().pointer_pos();
  const ui::Rect visible = ui::visible_rect(ctx);
  if (!pointer || pointer->x < visible.min.x || pointer->x > visible.max.x) return;
  const float v = autoscroll_delta(pointer->y, visible.min.y, visible.max.y, content_top, content_bottom);
  if (v == 0) return;
  ui::scroll_by(ctx, kSpeed * v);
  ctx.request_repaint("drag auto-scroll");
}

ui::AccessNode chord_accessibility(ChordSelection selection, std::size_t bar, std::size_t chord,
                                   const model::Chart& chart) {
  ui::AccessNode node;
  node.role = ui::Role::Cell;
  if (bar < chart.bars.size() && chord < chart.bars[bar].varovi.size()) {
    node.label = chart.bars[bar].varovi[chord].label() + ", measure " + std::to_string(bar + 1);
  }
  node.enabled = true;
  node.selected = selection && selection->first == bar && selection->second == chord;
  return node;
}

void section_context_menu(ui::Context& ctx, const ui::Response& response, std::size_t bar, bool has_section,
                          std::vector<SheetAction>& actions) {
  ui::context_menu(ctx, response, [&] {
    if (ui::button(ctx, has_section ? "Edit section\u2026" : "Add section\u2026").clicked) {
      actions.push_back(SheetAction::edit_section(bar));
      ui::close_current_popup();
    }
  });
}

}  // namespace chart_view
