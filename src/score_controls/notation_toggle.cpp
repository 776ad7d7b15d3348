// The notation view toggle.
//
//   1. Colours and the icon
//   2. Layout
//   3. The controls and the preview
#include "score_controls/notation_toggle.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "motion/motion.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/panels.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace score_controls {

namespace {

// --- 1. Colours and the icon -----------------------------------------------------------------

struct ToggleColours {
  // The first two are icon backgrounds, `ink` draws the strokes and the "7", and `hint` is for the
  // key letter in the corner.
  ui::Color32 emphasised, plain, ink, hint;
};

// Dark leaves the switch and shares the final return, so a theme value outside the three cases
// gets the dark colours too.
ToggleColours colours(const ui::Context& ctx) {
  using ui::Color32;
  switch (theme::current(ctx)) {
    case theme::Theme::Light:
      return {Color32::rgb(222, 213, 241), Color32::rgb(225, 230, 223), Color32::rgb(35, 39, 37),
              Color32::rgb(100, 109, 98)};
    case theme::Theme::Sepia:
      return {Color32::rgb(221, 203, 181), Color32::rgb(226, 211, 185), Color32::rgb(62, 48, 33),
              Color32::rgb(120, 98, 70)};
    case theme::Theme::Dark: break;
  }
  return {Color32::rgb(112, 91, 154), Color32::rgb(9, 9, 9), Color32::rgb(205, 205, 205),
          Color32::rgb(150, 150, 150)};
}

constexpr float kIconWidth = 44, kIconHeight = 34, kPreviewGap = 4, kPreviewSlide = 48;

// Reads ImGui's flags at the moment of the call, so a disabled scope opened further out counts as
// well as the one opened here. Call it inside the scope it should report on.
bool enabled_here() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

// A text at `size` with its bottom-right corner at `corner`.
void text_at_corner(ui::Context& ctx, paint::Painter& painter, std::string_view text, float size, ui::Color32 colour,
                    ui::Vec2 corner) {
  auto layout = ui::layout(ctx, text, {paint::FontFamily::Proportional, size}, colour);
  painter.text(corner - layout->size, layout);
}

}  // namespace

// The strokes sit at fixed offsets from the centre and do not scale: `rect` sets the background
// and the position only, which lets the sliding preview reuse the same drawing.
void notation_toggle_icon(ui::Context& ctx, paint::Painter& painter, ui::Rect rect, bool staff, bool emphasised) {
  const ToggleColours c = colours(ctx);
  painter.rect_filled(rect, 7, (emphasised ? c.emphasised : c.plain).premultiplied());
  const ui::Vec2 m = rect.center();
  const paint::Color ink = c.ink.premultiplied();
  if (staff) {
    for (const float y : {-5.0f, -2.5f, 0.0f, 2.5f, 5.0f}) painter.line_segment(m + ui::Vec2{-9, y}, m + ui::Vec2{9, y}, {0.7f, ink});
    painter.circle_filled(m + ui::Vec2{0, 2}, 2.3f, ink);
    return;
  }
  // The first point is repeated at the end to close the triangle.
  painter.line({m + ui::Vec2{-9, 5}, m + ui::Vec2{-3, -6}, m + ui::Vec2{3, 5}, m + ui::Vec2{-9, 5}}, {1.3f, ink});
  auto seven = ui::layout(ctx, "7", {paint::FontFamily::Proportional, 12}, c.ink);
  painter.text(m + ui::Vec2{8, 0} - seven->size * 0.5f, seven);
}

// --- 2. Layout -------------------------------------------------------------------------------

ToggleWidths toggle_widths(float available) {
  // Between 236 and 300 points the buttons absorb the whole change and the gap stays 25: 250 gives
  // buttons of 75 and a gap of (250 - 150 - 50) / 2 = 25. At 200 the buttons stop at 68 and the
  // gap shrinks to 7; at 180 it would be -3 and becomes 0.
  const float button = std::clamp((available - 100) / 2, 68.0f, 100.0f);
  const float gap = std::max((available - 2 * button - 50) / 2, 0.0f);
  // Snaps to steps of 1/32, which a float holds exactly, so tiny differences in the available
  // width do not shift the row: 25.01 becomes 25.
  return {button, std::round(gap * 32) / 32};
}

// --- 3. The controls and the preview ---------------------------------------------------------

namespace {

// A text button of the toggle; true when it asks for a switch.
bool view_button(ui::Context& ctx, std::string_view text, float width, bool selected) {
  const ui::Style& style = ctx.style();
  const ui::Color32 strong = style.visuals.override_text_color.value_or(style.visuals.widgets.active.fg_stroke.color);
  const ui::Response r = ui::button(ctx, text, {.style = ui::TextStyle{paint::FontFamily::Proportional, 15},
                                                .text_color = strong, .min_size = {width, 38}, .selected = selected});
  // A click on the view already shown asks for nothing. A true result therefore means "go to the
  // other view", whichever button gave it, and the results can be merged with "or".
  return r.clicked && !selected;
}

// The preview of the other view beside the icon button; true when clicked.
bool preview(ui::Context& ctx, ui::Rect icon, bool staff_view, bool enabled) {
  const ui::Id id = ui::Id::key(kNotationRevealId);
  const motion::Reveal reveal = motion::reveal(ctx, id);
  // With nothing revealed, no area is opened and no button is described for this frame.
  if (reveal.value <= 0) return false;
  const ui::Vec2 at{icon.max.x + kPreviewGap, icon.min.y};
  const ui::Rect area = ui::Rect::from_min_size(at, {kIconWidth, kIconHeight});
  bool clicked = false;
  ui::anchored_area(ctx, "notation_view_preview", area, ui::Corner::TopLeft, {}, [&] {
    ui::DisabledScope off(ctx, !enabled);
    ui::FadeScope fade(ctx, std::min(reveal.value, 1.0f));
    // Clicks are accepted only when the preview is almost fully out, so a half-hidden button
    // cannot switch the view.
    const bool interactive = enabled && reveal.active && reveal.value >= 0.95f;
    ImGui::Dummy({kIconWidth, kIconHeight});
    const ui::Rect clip = area.intersect(ctx.screen_rect());
    // The slide of 48 is the icon's width plus the gap. With the icon at x 100 the preview's place
    // is 148: at `eased` 0 the button lies at 100 to 144, wholly cut off by the clip, at 0.5 it
    // starts at 124 and shows its last 20 points, and at 1 it fills the area.
    const ui::Rect button = ui::Rect::from_min_size({at.x - kPreviewSlide * (1 - reveal.eased), at.y},
                                                    {kIconWidth, kIconHeight});
    ImGui::PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, true);
    const ui::Response r = ui::interact(ctx, ui::widget_id("notation_view_preview_button"), button,
                                        interactive ? ui::Sense::click_only() : ui::Sense::hover());
    paint::Painter painter = ui::painter(ctx, clip);
    // Shows the view a click would lead to, hence the negated flag here and in the label.
    notation_toggle_icon(ctx, painter, button, !staff_view, false);
    const std::string_view label = staff_view ? "Chord chart" : "Staff view";
    ui::hover_text(ctx, r, label);
    ctx.describe({.id = r.id, .role = ui::Role::Button, .label = std::string(label), .enabled = interactive,
                  .rect = button});
    if (reveal.active && r.hovered) motion::restart(ctx, id);
    clicked = r.clicked;
    ImGui::PopClipRect();
  });
  return clicked;
}

}  // namespace

bool notation_toggle_view(ui::Context& ctx, bool staff_view, bool enabled) {
  const ToggleWidths widths = toggle_widths(ui::available_width(ctx));
  ImGui::Dummy({widths.gap, 1});
  // Zero spacing, so the first button starts exactly `gap` points in.
  ImGui::SameLine(0, 0);
  ui::DisabledScope off(ctx, !enabled);
  // Taken after the scope above opens, so it is false when either `enabled` or a surrounding scope
  // disables the row.
  const bool live = enabled_here();
  bool asked = view_button(ctx, "Cifrado", widths.button, !staff_view);
  ImGui::SameLine();
  // `|=` evaluates its right side even when `asked` is already true, so each control is still
  // drawn on the frame of a click.
  asked |= view_button(ctx, "Partitura", widths.button, staff_view);
  ImGui::SameLine();

  // Every change of the view, whatever made it, brings the preview out.
  const ui::Id reveal_id = ui::Id::key(kNotationRevealId);
  // Empty on the first frame, so opening the bar triggers no preview. The reference points into
  // the context's memory, and the assignment below updates it for the next frame; it must come
  // after the comparison or no change would be seen.
  std::optional<bool>& previous = ctx.memory().get_or_insert(reveal_id.with("previous_view"), std::optional<bool>{});
  if (previous && *previous != staff_view) {
    const bool p_held = ctx.input().key_down(ui::Key::P);
    motion::trigger(ctx, reveal_id, p_held ? std::optional<ui::Key>(ui::Key::P) : std::nullopt);
  }
  previous = staff_view;

  const ui::Rect icon = ui::allocate(ctx, {kIconWidth, kIconHeight});
  const ui::WidgetId icon_id = ui::widget_id("notation_toggle_icon");
  const ui::Response r = ui::interact(ctx, icon_id, icon, ui::Sense::click_only().focus());
  paint::Painter painter = ui::painter(ctx);
  notation_toggle_icon(ctx, painter, icon, staff_view, true);
  ui::hover_text(ctx, r, "Staff view / chord chart · P");
  ctx.describe({.id = icon_id, .role = ui::Role::Toggle, .label = "Staff view", .selected = staff_view,
                .enabled = live, .rect = icon});
  // A click or the keyboard starts the reveal at once, without waiting for the flag to change in a
  // later frame.
  if (r.clicked || (live && ui::activated_from_keyboard(ctx, icon_id))) {
    motion::trigger(ctx, reveal_id, std::nullopt);
    asked = true;
  }
  asked |= preview(ctx, icon, staff_view, live);
  text_at_corner(ctx, painter, "P", 12, colours(ctx).hint, icon.max - ui::Vec2{3, 3});
  ctx.memory().publish<ui::Rect>(ui::Id::key(kNotationToggleKey)) = icon;  // in place: no allocation
  // Several controls asking in one frame still make one request, and a disabled row makes none.
  return asked && live;
}

}  // namespace score_controls
