// The pieces of the chord sheet that the score view shares: drag
// auto-scroll, a chord cell's accessible description, the section menu.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <string>

#include "chart_view/sheet.h"
#include "ui/flow.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace chart_view {

namespace {

constexpr float kEdge = 28;     // how near an edge the pointer scrolls
constexpr float kSpeed = 0.35f; // of the nearness, per frame

// The scroll area keeps whole points, so a step of 6.3 would land 7 points
// on; the exact offset the steps reached is carried from frame to frame and
// the area asked for what is left to reach the next one.
struct ExactOffset {
  float offset = 0;  // the visible top above the content top, as the steps reached it
};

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
  const ui::Id id = ui::Id::widget(ui::widget_id("drag_autoscroll"));
  const float shown = visible.min.y - content_top;
  ExactOffset& exact = ctx.memory().get_or_insert(id, ExactOffset{shown});
  if (std::abs(exact.offset - shown) >= 1) exact.offset = shown;  // scrolled otherwise since
  exact.offset -= kSpeed * v;
  ui::scroll_by(ctx, shown - exact.offset);
  ctx.request_repaint("drag auto-scroll");
}

void append_measure(std::string& text, std::size_t bar) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), bar + 1).ptr;
  text.append(", measure ").append(digits, end);
}

void describe_chord(ui::AccessNode& node, ChordSelection selection, std::size_t bar, std::size_t chord,
                    const model::Chart& chart) {
  node.role = ui::Role::Cell;
  node.label.clear();
  if (bar < chart.bars.size() && chord < chart.bars[bar].varovi.size()) {
    node.label.append(chart.bars[bar].varovi[chord].label());
    append_measure(node.label, bar);
  }
  node.enabled = true;
  node.selected = selection && selection->first == bar && selection->second == chord;
}

ui::AccessNode chord_accessibility(ChordSelection selection, std::size_t bar, std::size_t chord,
                                   const model::Chart& chart) {
  ui::AccessNode node;
  describe_chord(node, selection, bar, chord, chart);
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
