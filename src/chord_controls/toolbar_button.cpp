// The chord buttons of the score toolbar: background, icon, key hint.
#include "chord_controls/toolbar_button.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/widgets.h"

namespace chord_controls {

namespace {

// Dark breaks out to the last return, which therefore also serves a value outside the enum.
ui::Color32 hint_colour(const ui::Context& ctx) {
  switch (theme::current(ctx)) {
    case theme::Theme::Light: return ui::Color32::rgb(100, 109, 98);
    case theme::Theme::Sepia: return ui::Color32::rgb(120, 98, 70);
    case theme::Theme::Dark: break;
  }
  return ui::Color32::rgb(150, 150, 150);
}

// All offsets are in points from the icon's centre `c`, with y growing downwards; None draws
// nothing.
void paint_icon(paint::Painter& p, ChordToolbarItem item, ui::Vec2 c, paint::Color ink) {
  const paint::Stroke line{1.7f, ink};
  switch (item) {
    case ChordToolbarItem::PreviousMeasure:
    case ChordToolbarItem::NextMeasure: {
      // `d` mirrors the arrow head while the shaft stays as it is: Next has its tip at x = 8 and
      // its barbs starting at x = 2, Previous has them at -8 and -2.
      const float d = item == ChordToolbarItem::NextMeasure ? 1.0f : -1.0f;
      const ui::Vec2 tip = c + ui::Vec2{8 * d, 0};
      p.line_segment(c + ui::Vec2{-8, 0}, c + ui::Vec2{8, 0}, line);
      p.line_segment(c + ui::Vec2{2 * d, -5}, tip, line);
      p.line_segment(c + ui::Vec2{2 * d, 5}, tip, line);
      return;
    }
    case ChordToolbarItem::Tensions:
      for (const float y : {-6.0f, 0.0f, 6.0f}) {
        p.circle_filled(c + ui::Vec2{-7, y}, 1.8f, ink);
        p.line_segment(c + ui::Vec2{-2, y}, c + ui::Vec2{8, y}, line);
      }
      return;
    case ChordToolbarItem::Bass:
      p.line_segment(c + ui::Vec2{-9, 7}, c + ui::Vec2{0, -8}, line);
      // The stem at x = 7 meets the right edge of the note head, whose centre is at 4 with radius
      // 3.2.
      p.circle_filled(c + ui::Vec2{4, 5}, 3.2f, ink);
      p.line_segment(c + ui::Vec2{7, 5}, c + ui::Vec2{7, -6}, line);
      return;
    case ChordToolbarItem::None: return;
  }
}

// A small keyboard picture: Shift, then an arrow to the left or right.
void paint_shift_arrow(paint::Painter& p, ui::Rect r, bool next, paint::Color ink) {
  // The picture is 17 wide and 8 high from `b`, so on the right it ends 3 points inside the button
  // and at the bottom 2 points inside.
  const ui::Vec2 b{r.max.x - 20, r.max.y - 10};
  const paint::Stroke thin{1.1f, ink};
  // The first point is repeated at the end to close the outline.
  p.line({b + ui::Vec2{0, 4}, b + ui::Vec2{4, 0}, b + ui::Vec2{8, 4}, b + ui::Vec2{6, 4}, b + ui::Vec2{6, 8},
          b + ui::Vec2{2, 8}, b + ui::Vec2{2, 4}, b + ui::Vec2{0, 4}},
         thin);
  p.line_segment(b + ui::Vec2{10, 4}, b + ui::Vec2{17, 4}, thin);
  // Both barbs start at x = 13.5, the middle of the shaft from 10 to 17, so moving the tip alone
  // turns the arrow round.
  const ui::Vec2 tip = b + (next ? ui::Vec2{17, 4} : ui::Vec2{10, 4});
  p.line_segment(tip, b + ui::Vec2{13.5f, 1}, thin);
  p.line_segment(tip, b + ui::Vec2{13.5f, 7}, thin);
}

}  // namespace

std::string_view toolbar_label(ChordToolbarItem item) {
  switch (item) {
    case ChordToolbarItem::PreviousMeasure: return "Previous measure";
    case ChordToolbarItem::NextMeasure: return "Next measure · append at end";
    case ChordToolbarItem::Tensions: return "Tensions";
    case ChordToolbarItem::Bass: return "Bass";
    case ChordToolbarItem::None: break;
  }
  return "";
}

// For the two measure items this text reaches the user only through the hover text; the button
// itself paints the keys as a picture.
std::string_view toolbar_key_hint(ChordToolbarItem item) {
  switch (item) {
    case ChordToolbarItem::PreviousMeasure: return "Shift + Left";
    case ChordToolbarItem::NextMeasure: return "Shift + Right";
    case ChordToolbarItem::Tensions: return ",";
    case ChordToolbarItem::Bass: return ".";
    case ChordToolbarItem::None: break;
  }
  return "";
}

std::string toolbar_hover_text(ChordToolbarItem item) {
  std::string text(toolbar_label(item));
  text += " · ";
  text += toolbar_key_hint(item);
  return text;
}

ui::Response toolbar_button(ui::Context& ctx, ChordToolbarItem item, bool enabled, bool selected) {
  // The scope lasts until the function returns, so interaction, painting and the access node are
  // all handled inside it.
  ui::DisabledScope off(ctx, !enabled);
  const ui::Rect r = ui::allocate(ctx, {kToolbarButtonWidth, kToolbarButtonHeight});
  const ui::WidgetId id = ui::widget_id("chord_toolbar", static_cast<std::int64_t>(item));
  ui::Response response = ui::interact(ctx, id, r, ui::Sense::click_only().focus());
  // Keyboard activation is asked for separately from the pointer click, so it needs its own
  // `enabled` test; without it a focused but disabled button could report a click.
  if (enabled && ui::activated_from_keyboard(ctx, id)) response.clicked = true;

  const ui::Style& style = ctx.style();
  paint::Painter p = ui::painter(ctx);
  // Selection takes precedence over hover and press. Keyboard focus alone gives the hovered fill,
  // so the focused button can be seen without a pointer.
  if (selected) {
    p.rect_filled(r, 5, style.visuals.selection.bg_fill.premultiplied());
  } else if (response.hovered || ctx.has_focus(id)) {
    const ui::WidgetVisuals& state = response.held ? style.visuals.widgets.active : style.visuals.widgets.hovered;
    p.rect_filled(r, 5, state.weak_bg_fill.premultiplied());
  }
  const ui::Color32 ink = style.visuals.override_text_color.value_or(style.visuals.widgets.noninteractive.fg_stroke.color);
  // The icon sits 2 points left of and above the centre, at (20, 13) in a 44 × 30 button, away
  // from the hint in the lower right corner.
  paint_icon(p, item, r.center() - ui::Vec2{2, 2}, ink.premultiplied());
  const ui::Color32 hint = hint_colour(ctx);
  if (item == ChordToolbarItem::PreviousMeasure || item == ChordToolbarItem::NextMeasure) {
    paint_shift_arrow(p, r, item == ChordToolbarItem::NextMeasure, hint.premultiplied());
  } else {
    auto key = ui::layout(ctx, toolbar_key_hint(item), {paint::FontFamily::Proportional, 12}, hint);
    // Subtracting the text size as well turns the corner, inset by 3 points, into the top-left
    // position at which the text is placed.
    p.text(r.max - ui::Vec2{3, 3} - key->size, key);
  }
  // The hover text is made only while it can show, so that an idle frame allocates nothing.
  if (response.hovered) ui::hover_text(ctx, response, toolbar_hover_text(item));
  ui::AccessNode& node = ctx.describe_in_place();
  node.id = id;
  node.role = ui::Role::Button;
  node.label.assign(toolbar_label(item));
  node.selected = selected;
  // ImGui's item flag also counts here, so a button inside an outer disabled scope is reported as
  // disabled even when `enabled` is true.
  node.enabled = enabled && (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  node.rect = r;
  node.shortcut.clear();
  return response;
}

}  // namespace chord_controls
