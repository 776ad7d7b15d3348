// The chord sheet widget
//
//   1. The pass: what one frame of the widget carries from step to step
//   2. Click rules
//   3. One bar: reveal, regions, range, label, number, chords, playhead, bar line
//   4. paint_sheet: layout, the sheet's rectangle, the bars, the wheel
//   5. chord_sheet: reveal test, scroll area, what is published
#include "chart_view/sheet.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "chart_view/sheet_colors.h"
#include "chart_view/shift_at_click.h"
#include "chart_view/sheet_layout.h"
#include "chord_controls/wheel_overlay.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/scroll.h"

namespace chart_view {

using paint::Rect;
using paint::Vec2;

// --- 1. The pass -----------------------------------------------------------------------------

struct SheetPass {
  // Held by reference, so the chart must outlive the pass and stay unchanged while it paints.
  const model::Chart& chart;
  ChordSelection selection;
  std::optional<MeasureRange> range;
  bool zen = false;
  // None in Zen Mode, even when the caller supplied a wheel.
  std::optional<chord_controls::QualityWheelFrame> wheel;
  float top_inset = 0;
  bool reveal = false;      // the selection changed: show its bar
  PlayheadReveal playhead;  // the playhead and whether it entered another bar

  // The colours and the visible area are filled in by paint_sheet before it paints the first bar;
  // the regions and the painters rely on them.
  SheetColors colors;
  Rect visible;
  std::vector<SheetAction> actions;
  // What the pass publishes, refilled in place in the UI memory.
  std::vector<HitRegion>* regions = nullptr;
  // Set by chord_sheet before painting starts and used without a null check, like the regions.
  // Both point into the UI memory for the whole pass.
  chord_controls::QualityWheelVisual* visual = nullptr;
  std::optional<Rect> wheel_anchor;  // the selected chord's slot, when painted under a wheel
};

namespace {

constexpr std::string_view kNumberTooltip = "Click to select the measure \u00b7 Double-click to edit its section";

// The part of `rect` inside the visible area; none when nothing of it shows.
std::optional<Rect> visible_part(const Rect& rect, const Rect& visible) {
  // Rectangles that only touch, or do not meet, have no positive area and count as hidden.
  const Rect part = rect.intersect(visible);
  if (!part.is_positive()) return std::nullopt;
  return part;
}

// Records only the part that shows and nothing for a hidden rectangle, so pass.visible must be set
// first. A bar adds its whole cell before its parts, so the more specific regions come later in
// the list.
void add_region(SheetPass& pass, RegionKind kind, std::size_t bar, std::optional<std::size_t> chord, const Rect& r) {
  const std::optional<Rect> part = visible_part(r, pass.visible);
  if (!part) return;
  pass.regions->push_back({chord, kind, bar, part->min.x, part->min.y, part->width(), part->height()});
}

// Both ends belong to the range: first 2 and last 4 cover bars 2, 3 and 4. In Zen Mode no bar
// counts as ranged.
bool in_range(const SheetPass& pass, std::size_t bar) {
  return !pass.zen && pass.range && pass.range->first <= bar && bar <= pass.range->last;
}

// --- 2. Click rules ----------------------------------------------------------------------------

// At most one action per widget and frame: a drag starting on it, else a
// double click without Shift, else a click (a Shift double click ends here).
void click_rules(ui::Context& ctx, const ui::Response& r, SheetAction on_double, SheetAction on_click,
                 std::vector<SheetAction>& actions) {
  // The primary button must still be down, so a drag with another button selects no measure. Only
  // the bar of on_click is used here, which is why a drag from a chord still selects the measure.
  if (r.drag_started && ctx.input().button(ui::PointerButton::Primary).down) {
    actions.push_back(SheetAction::select_measure(on_click.bar));
  } else if (r.double_clicked && !shift_at_click(ctx)) {
    actions.push_back(on_double);
  } else if (r.clicked) {
    actions.push_back(on_click);
  }
}

// --- 3. One bar ------------------------------------------------------------------------------------

void paint_range(ui::Context& ctx, paint::Painter& p, const Rect& cell) {
  const ui::Selection& selection = ctx.style().visuals.selection;
  const Rect r = cell.shrink(1);
  // Painted before the label and chords of the bar, so the tint lies beneath them.
  p.rect_filled(r, 3, faded(selection.bg_fill.premultiplied(), 0.45f));
  p.rect_stroke(r, 3, {selection.stroke.width, selection.stroke.color.premultiplied()}, paint::StrokeAlign::Inside);
}

void paint_label(ui::Context& ctx, SheetPass& pass, const BarLayout& bar, const CellGeometry& g, bool has_label) {
  if (!has_label) return;
  const Rect box = g.label_box;
  paint::Painter p = ui::painter(ctx, g.cell);
  // The order matters: the page fill covers the shadow where the two boxes overlap, and the frame
  // goes on top.
  p.rect_filled(g.shadow_box, 0, pass.colors.ink);
  p.rect_filled(box, 0, pass.colors.page);
  p.rect_stroke(box, 0, {1.6f, pass.colors.ink}, paint::StrokeAlign::Inside);
  // A second, narrower clip keeps a long section text inside the frame; the first painter stops
  // only at the cell's edge.
  paint::Painter text = ui::painter(ctx, box.shrink(1).intersect(g.cell));
  text.text(box.min + bar.label_inset, bar.label, pass.colors.ink);

  // Spans the box and its shadow, so the shadow reacts to the pointer as part of the label.
  const Rect covered{box.min, g.shadow_box.max};
  add_region(pass, RegionKind::Section, bar.bar, std::nullopt, covered);
  // Zen Mode still publishes the region but takes no input and describes nothing. The other parts
  // of a bar follow the same rule.
  if (pass.zen) return;
  const ui::Response r = ui::interact(ctx, ui::widget_id("section", bar.bar), covered, ui::Sense::click_and_drag());
  ui::AccessNode& node = ctx.describe_in_place();
  node.id = r.id;
  node.label.append("Section ").append(pass.chart.bars[bar.bar].section);
  append_measure(node.label, bar.bar);
  node.rect = covered;
  click_rules(ctx, r, SheetAction::edit_section(bar.bar), SheetAction::select_chord(bar.bar, 0), pass.actions);
  section_context_menu(ctx, r, bar.bar, true, pass.actions);
}

void paint_number(ui::Context& ctx, SheetPass& pass, const BarLayout& bar, const CellGeometry& g, bool has_label) {
  const Rect strip = g.number_strip;
  if (bar.number) {
    paint::Painter p = ui::painter(ctx, strip);
    // The indent is 15% of the cell width but at most 7 points: 6 in a cell 40 wide, 7 in one 100
    // wide.
    p.text({strip.min.x + std::min(0.15f * bar.cell_width, 7.0f), strip.min.y}, bar.number);
  }
  add_region(pass, RegionKind::Number, bar.bar, std::nullopt, strip);
  if (pass.zen) return;
  // The strip takes input even when no number is drawn in it, so the measure can be selected there
  // in any visible bar.
  const ui::Response r = ui::interact(ctx, ui::widget_id("bar_number", bar.bar), strip, ui::Sense::click_and_drag());
  ui::hover_text(ctx, r, kNumberTooltip);
  click_rules(ctx, r, SheetAction::edit_section(bar.bar), SheetAction::select_chord(bar.bar, 0), pass.actions);
  section_context_menu(ctx, r, bar.bar, has_label, pass.actions);
}

// Walks the slots, not the chords, and checks each index against both the chart's chords and the
// laid-out symbols. A slot without a chord still takes clicks and gets a region, but no
// description and no symbol.
void paint_chords(ui::Context& ctx, SheetPass& pass, const BarLayout& bar, const CellGeometry& g, bool has_label) {
  const bool ranged = in_range(pass, bar.bar);
  const model::Bar& chart_bar = pass.chart.bars[bar.bar];
  for (std::size_t j = 0; j < bar.slots.size(); ++j) {
    const Rect slot = chord_slot_rect(bar, g, j);
    add_region(pass, RegionKind::Chord, bar.bar, j, slot);
    const bool selected = pass.selection && pass.selection->first == bar.bar && pass.selection->second == j;
    const bool under_wheel = selected && pass.wheel.has_value();
    // The chord fades out as the wheel fades in: a wheel at 0.3 leaves it at 0.7. The clamp holds
    // the result within 0 to 1 when the wheel's opacity is outside that range.
    const float opacity = under_wheel ? std::clamp(1 - pass.wheel->opacity, 0.0f, 1.0f) : 1;
    paint::Painter p = ui::painter(ctx);
    p.multiply_opacity(opacity);
    if (!pass.zen) {
      // The bar and slot indices together form the id, which keeps the slots of a bar apart from
      // each other and from those of other bars.
      const ui::Response r = ui::interact(ctx, ui::widget_id("chord", static_cast<std::int64_t>(bar.bar),
                                                             static_cast<std::int64_t>(j)),
                                          slot, ui::Sense::click_and_drag());
      if (j < chart_bar.varovi.size()) {
        ui::AccessNode& node = ctx.describe_in_place();
        describe_chord(node, pass.selection, bar.bar, j, pass.chart);
        node.id = r.id;
        node.rect = slot;
      }
      // Inside a measure range the range's own fill and outline stand for the highlight. Elsewhere
      // a selected slot keeps its look while hovered.
      if (!ranged) {
        const Rect highlight = slot.shrink(1);
        if (selected) {
          p.rect(highlight, 3, pass.colors.selected_fill, {1.0f, pass.colors.selected_outline},
                 paint::StrokeAlign::Inside);
        } else if (r.hovered) {
          p.rect_filled(highlight, 3, pass.colors.hover_fill);
        }
      }
      click_rules(ctx, r, SheetAction::edit_chord(bar.bar, j), SheetAction::select_chord(bar.bar, j), pass.actions);
      section_context_menu(ctx, r, bar.bar, has_label, pass.actions);
    }
    if (j < bar.chords.size()) {
      const ChordLayout& symbol = bar.chords[j];
      // Centres the symbol in its slot. In a slot 60 wide, a symbol of 40 starts 10 in; one of 80
      // starts at 0 instead of -10, so its root stays visible and the clip cuts its right end.
      const Vec2 at = slot.min + Vec2{std::max((slot.width() - symbol.size.x) / 2, 0.0f),
                                      std::max((slot.height() - symbol.size.y) / 2, 0.0f)};
      paint::Painter clipped = p.with_clip_rect(slot);
      for (const ChordPiece& piece : symbol.pieces) clipped.text(at + piece.offset, piece.layout, pass.colors.ink);
    }
    // Kept for paint_wheel, which runs after the bars. A selected bar scrolled out of view never
    // gets here, so no wheel is drawn for it.
    if (under_wheel) pass.wheel_anchor = slot;
  }
}

void paint_playhead(ui::Context& ctx, const SheetPass& pass, const BarLayout& bar, const CellGeometry& g) {
  if (!pass.playhead.playhead || pass.playhead.playhead->bar != bar.bar) return;
  const float progress = std::clamp(pass.playhead.playhead->progress, 0.0f, 1.0f);
  // Travels from a quarter of the inset to three quarters of it before the cell's right edge: with
  // width 100 and inset 8, from 2 to 94. The clamp above keeps it within these ends.
  const float x = g.cell.min.x + g.inset / 4 + progress * (bar.cell_width - g.inset);
  paint::Painter p = ui::painter(ctx);
  p.line_segment(Vec2{x, g.line_top}, Vec2{x, g.line_bottom}, {1.8f, pass.colors.playhead});
  p.circle_filled({x, g.line_top}, 3, pass.colors.playhead);
}

void paint_barline(ui::Context& ctx, SheetPass& pass, const BarLayout& bar, const CellGeometry& g, bool has_label) {
  const model::Bar& chart_bar = pass.chart.bars[bar.bar];
  paint::Painter p = ui::painter(ctx);
  const paint::Stroke stroke{1.25f, pass.colors.ink};
  p.line_segment(Vec2{g.barline_x, g.line_top}, Vec2{g.barline_x, g.line_bottom}, stroke);
  if (chart_bar.barline == model::Barline::Double) {
    const float x = second_barline_x(g);
    p.line_segment(Vec2{x, g.line_top}, Vec2{x, g.line_bottom}, stroke);
  }
  // The line is too thin to hit, so the active strip is 0.7 of the inset wide, 5.6 points for an
  // inset of 8, and ends at the cell's edge.
  const Rect edge{{g.cell.max.x - 0.7f * g.inset, g.line_top}, {g.cell.max.x, g.line_bottom}};
  add_region(pass, RegionKind::Barline, bar.bar, std::nullopt, edge);
  if (pass.zen) return;
  // Senses clicks alone, unlike the label, number and chords, so a drag starting here selects no
  // measure. A single click adds no action either.
  const ui::Response r = ui::interact(ctx, ui::widget_id("barline", bar.bar), edge, ui::Sense::click_only());
  if (r.double_clicked) pass.actions.push_back(SheetAction::toggle_barline(bar.bar));
  section_context_menu(ctx, r, bar.bar, has_label, pass.actions);
}

void paint_bar(ui::Context& ctx, SheetPass& pass, const BarLayout& bar, Vec2 origin) {
  const CellGeometry g = cell_geometry(bar, origin);
  const bool playhead_here = pass.playhead.changed && pass.playhead.playhead && pass.playhead.playhead->bar == bar.bar;
  const bool selection_here = pass.reveal && pass.selection && pass.selection->first == bar.bar;
  // Must come before the visibility test below: the bar to reveal is often the one out of view,
  // and returning first would leave it there.
  if (selection_here || playhead_here) ui::scroll_to_rect(ctx, g.cell);
  // A hidden bar ends here, without painting, regions or widgets.
  if (!visible_part(g.cell, pass.visible)) return;

  add_region(pass, RegionKind::Bar, bar.bar, std::nullopt, g.cell);
  if (in_range(pass, bar.bar)) {
    paint::Painter p = ui::painter(ctx);
    paint_range(ctx, p, g.cell);
  }
  const bool has_label = bar.label != nullptr;
  paint_label(ctx, pass, bar, g, has_label);
  paint_number(ctx, pass, bar, g, has_label);
  // A bar draws only its right-hand line, so one at the left edge of the sheet needs this extra
  // line to close it.
  if (bar.x == 0) {
    paint::Painter p = ui::painter(ctx);
    const float x = g.cell.min.x + 0.75f;
    p.line_segment(Vec2{x, g.line_top}, Vec2{x, g.line_bottom}, {1.25f, pass.colors.ink});
  }
  paint_chords(ctx, pass, bar, g, has_label);
  // After the chords, so that the playhead is drawn over them.
  paint_playhead(ctx, pass, bar, g);
  paint_barline(ctx, pass, bar, g, has_label);
}

// --- 4. paint_sheet ---------------------------------------------------------------------------------

void paint_wheel(ui::Context& ctx, SheetPass& pass) {
  // The anchor is set only when the selected slot was painted under a wheel in this pass, so this
  // must run after the bars.
  if (!pass.wheel_anchor || !pass.wheel || !pass.selection) return;
  if (!chord_controls::wheel_fits(pass.visible)) return;
  // Requested before the opacity test, so a wheel still at 0 gets the further frames it needs to
  // fade in.
  ctx.request_repaint_after(pass.wheel->repaint_delay, "quality wheel");
  // Written as a negated comparison so that a NaN opacity also stops here.
  if (!(pass.wheel->opacity > 0)) return;
  const auto& [bar, chord] = *pass.selection;
  // The selection comes from the caller and may point past the chart's end, so both indices are
  // checked before use.
  if (bar >= pass.chart.bars.size() || chord >= pass.chart.bars[bar].varovi.size()) return;
  const model::Chord& selected = pass.chart.bars[bar].varovi[chord];
  const chord_controls::WheelOverlay overlay = chord_controls::wheel_overlay(
      ctx.measurer(), selected, *pass.wheel_anchor, pass.visible, pass.chart.zoom, pass.wheel->position, pass.colors.ink);
  paint::Painter p = ui::painter(ctx);
  chord_controls::paint_wheel(p, overlay, pass.colors, pass.wheel->opacity);
  // Undoes the hide from the start of the pass. Each return above leaves the visual hidden, so it
  // is shown only when the wheel was painted.
  pass.visual->show(overlay, *pass.wheel, selected.quality);
}

}  // namespace

void paint_sheet(ui::Context& ctx, SheetPass& pass) {
  // Rounded to steps of 1/32 point: 10.02 becomes 10.03125. The space is added before the cursor
  // is read, so the sheet's origin lies below it.
  ui::add_space(ctx, std::round(pass.top_inset * 32) / 32);
  pass.visible = ui::visible_rect(ctx);
  const theme::Theme theme = theme::current(ctx);
  pass.colors = sheet_colors(theme);
  const auto layout = sheet_layout(ctx.memory(), ctx.measurer(), pass.chart,
                                   {ui::available_width(ctx), ctx.pixels_per_point(), pass.zen, theme});
  // Taken before the sheet is allocated, since the bars are placed from its top-left corner.
  const Vec2 origin = ui::cursor(ctx);
  const Rect sheet = Rect::from_min_size(origin, {layout->width, layout->height});

  if (pass.zen) {
    ui::allocate(ctx, sheet.size());
    // Only the part in view is registered, and nothing when the sheet is wholly out of view.
    if (const auto shown = visible_part(sheet, pass.visible)) ctx.add_drag_rect(*shown);
  } else {
    drag_autoscroll(pass.range && pass.range->dragging, ctx, sheet.min.y, sheet.max.y);
    ui::allocate(ctx, sheet.size());
    // Registered before the widgets of the bars and sensing hover alone, so it takes no click or
    // drag meant for them.
    ui::interact(ctx, ui::widget_id("sheet_area"), sheet, ui::Sense::hover());
  }

  for (const BarLayout& bar : layout->bars) paint_bar(ctx, pass, bar, origin);
  // Last, so that the wheel lies over every bar, including those after the selected one.
  paint_wheel(ctx, pass);
}

// --- 5. chord_sheet ---------------------------------------------------------------------------------

SheetOutput chord_sheet(ui::Context& ctx, const model::Chart& chart, ChordSelection selection,
                        std::optional<MeasureRange> range, bool zen,
                        std::optional<chord_controls::QualityWheelFrame> wheel, float top_inset) {
  // The braces fill the fields in their declared order, so moving a field in SheetPass means
  // changing this line too.
  SheetPass pass{chart, selection, range, zen, zen ? std::nullopt : wheel, top_inset};
  // Call it once per frame: it stores the bar it has just seen, so a second call would report no
  // change and the reveal would be lost.
  pass.playhead = playhead_reveal(ctx, ui::Id::widget(ui::widget_id("chord_sheet")));
  // A selection the widget has not shown yet, unless it comes from a drag.
  if (!zen && !(range && range->dragging) && selection) {
    const ChordSelection* last = ctx.memory().get<ChordSelection>(kSheetSelectionKey);
    // A widget with nothing stored yet also reveals its selection, so a sheet shown for the first
    // time scrolls to it.
    pass.reveal = !last || *last != selection;
  }

  // Published every frame, also in Zen Mode; refilled in place.
  pass.regions = &ctx.memory().publish<std::vector<HitRegion>>(kHitRegionsKey);
  pass.regions->clear();
  pass.visual = &ctx.memory().publish<chord_controls::QualityWheelVisual>(chord_controls::kQualityWheelVisualKey);
  // Hidden by default, so a wheel from the previous frame does not linger when none is painted
  // now.
  pass.visual->hide();
  const ui::ScrollOutput scrolled =
      ui::scroll_area(ctx, "chord_sheet", {.bar = !zen}, sheet_body(ctx, pass));
  // Stored only after the reveal test has read the old value. It is also stored during a drag and
  // in Zen Mode, so ending either does not make the sheet jump to a selection that is already
  // known.
  ctx.memory().publish<ChordSelection>(kSheetSelectionKey) = selection;
  return {std::move(pass.actions), scrolled.offset};
}

}  // namespace chart_view
