/*
 * Turns a theme into a complete toolkit style and remembers the choice in the context's memory.
 * Applying starts from the toolkit's dark or light visuals, lays the mapped design colours over
 * them, and then adds widget colours for Dark or Sepia. Painting code later reads the stored byte
 * back to map its own design colours, so both sides depend on the same memory key and byte type.
 */
#include <cstdint>

#include "theme/theme.h"
#include "theme/ui_theme.h"
#include "ui/context.h"

namespace theme {

namespace {

using ui::Color32;

// The colours every theme sets, each the image of a design colour.
void set_common(ui::Visuals& v, Theme theme) {
  // Arguments are design colours, not final ones: 0x141615 becomes 0xfafbf9 in Light and 0xf4ead5
  // in Sepia.
  auto c = [&](std::uint32_t design) { return map_color(theme, Color32::hex(design)); };
  v.override_text_color = c(0xeee8dc);
  v.panel_fill = c(0x141615);
  v.window_fill = c(0x2a2d2b);
  v.extreme_bg_color = c(0x141615);
  v.faint_bg_color = c(0x1a1d1c);
  v.selection.bg_fill = c(0x413c31);
  v.selection.stroke.color = c(0xd8bb7d);
}

// Takes final colours that bypass the table, unlike set_common.
void set_state(ui::WidgetVisuals& w, std::uint32_t stroke, std::uint32_t fg, std::uint32_t fill) {
  w.bg_stroke.color = Color32::hex(stroke);
  w.fg_stroke.color = Color32::hex(fg);
  w.bg_fill = w.weak_bg_fill = Color32::hex(fill);
}

void set_dark_widgets(ui::Visuals& v) {
  v.weak_text_color = Color32::hex(0x969696);
  v.window_stroke = {1, Color32::hex(0x202020)};
  set_state(v.widgets.noninteractive, 0x191919, 0x969696, 0x070707);
  set_state(v.widgets.inactive, 0x202020, 0xcdcdcd, 0x090909);
  set_state(v.widgets.hovered, 0x373737, 0xe1e1e1, 0x141414);
  set_state(v.widgets.active, 0x4b4b4b, 0xf5f5f5, 0x1e1e1e);
  set_state(v.widgets.open, 0x373737, 0xe1e1e1, 0x1e1e1e);
}

void set_sepia_widgets(ui::Visuals& v) {
  // All five states get the same colours, so hovering or pressing changes none of these in Sepia.
  for (ui::WidgetVisuals* w : {&v.widgets.noninteractive, &v.widgets.inactive, &v.widgets.hovered,
                               &v.widgets.active, &v.widgets.open}) {
    set_state(*w, 0xaa9677, 0x3e3021, 0xe2d3b9);
  }
}

}  // namespace

void Theme::apply(ui::Context& ctx) const {
  ctx.memory().put(kMemoryKey, byte());
  ui::Style style = ctx.style();
  // Replaces all visuals, so it must come before the overrides below. Sepia builds on the light
  // set and is also filed under the Light preference.
  style.visuals = value == Dark ? ui::Visuals::dark() : ui::Visuals::light();
  set_common(style.visuals, *this);
  if (value == Dark) set_dark_widgets(style.visuals);
  if (value == Sepia) set_sepia_widgets(style.visuals);
  ui::ThemePreference preference = value == Dark ? ui::ThemePreference::Dark : ui::ThemePreference::Light;
  ctx.set_theme_preference(preference);
  ctx.set_style(preference, std::move(style));
  ctx.request_repaint("theme applied");
}

Theme current(const ui::Context& ctx) {
  const std::uint8_t* stored = ctx.memory().get<std::uint8_t>(ui::Id::key(kMemoryKey));
  // Dark is the answer both before any theme was applied and for a byte that names no theme.
  if (!stored) return Theme::Dark;
  return Theme::from_byte(*stored).value_or(Theme::Dark);
}

Color32 color(const ui::Context& ctx, Color32 design) { return map_color(current(ctx), design); }

}  // namespace theme
