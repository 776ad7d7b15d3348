/*
 * Draws the transport bar's icon buttons and tells the caller when one was activated.
 * toggle_button takes its rectangle from the layout, asks for the interaction under an id made
 * from the icon, then writes the accessibility node and a record before it paints, so both exist
 * even when the button isn't visible. The records sit in the context's memory: record fills them
 * during the frame and toggle_records hands out a copy. The icon is painted last, over the fill,
 * from a centre point and a colour alone.
 */
#include "playback/toggle_button.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace playback {

namespace {

constexpr float kLine = 1.6f;

// The icon of a selected button, by theme.
ui::Color32 selected_icon_color(theme::Theme t) {
  switch (t) {
    case theme::Theme::Light: return ui::Color32::rgb(135, 93, 26);
    case theme::Theme::Sepia: return ui::Color32::rgb(127, 79, 26);
    case theme::Theme::Dark: break;
  }
  return ui::Color32::rgb(216, 187, 125);
}

// Play and Pause are one button whose icon changes.
std::int64_t id_group(TransportIcon icon) {
  const auto v = static_cast<std::uint8_t>(icon);
  // Pause (1) gives 0, the value of Play; Stop, Metronome and Repeat keep 2, 3 and 4; from 5 up
  // every value gives 5, since they share one icon.
  return v == static_cast<std::uint8_t>(TransportIcon::Pause) ? 0 : std::min<std::uint8_t>(v, 5);
}

// The frame's records, in the memory: the first `used` are this frame's; the
// others keep their texts' storage for the next frames.
struct ToggleRecords {
  std::vector<ToggleRecord> list;
  std::size_t used = 0;
};

void record(ui::Context& ctx, std::string_view label, bool selected, ui::Rect rect) {
  ui::Memory& memory = ctx.memory();
  const ui::Id key = ui::Id::key(kToggleButtonsKey);
  // The first button of a frame starts the list over, in the same slot, so
  // that the slot is not made anew each frame.
  const bool first = !memory.get_this_frame<ToggleRecords>(key);
  // Publishing makes the slot count as this frame's, so `first` has to be asked before it; asked
  // afterwards, the count would not go back to 0 and the list would grow with each frame.
  ToggleRecords& records = memory.publish<ToggleRecords>(key);
  if (first) records.used = 0;
  if (records.used == records.list.size()) records.list.emplace_back();
  ToggleRecord& r = records.list[records.used++];
  // A reused entry still holds an earlier frame's values, so each field has to be written here, as
  // would one added to ToggleRecord.
  r.label.assign(label);
  r.selected = selected;
  r.rect = rect;
}

}  // namespace

std::vector<ToggleRecord> toggle_records(const ui::Context& ctx) {
  const auto* records = ctx.memory().get_this_frame<ToggleRecords>(kToggleButtonsKey);
  if (!records) return {};
  return {records->list.begin(), records->list.begin() + static_cast<std::ptrdiff_t>(records->used)};
}

bool toggle_button(ui::Context& ctx, TransportIcon icon, bool selected, std::string_view label, float width) {
  const ui::Rect rect = ui::allocate(ctx, {width, kToggleButtonHeight});
  const ui::WidgetId id = ui::widget_id("transport_button", id_group(icon));
  ui::Response r = ui::interact(ctx, id, rect, ui::Sense::click_only().focus());
  // The flag is set inside ImGui::BeginDisabled. Such a button is still drawn and recorded, but
  // neither a click nor a key activates it.
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  const bool activated = enabled && (r.clicked || ui::activated_from_keyboard(ctx, id));

  ui::AccessNode& node = ctx.describe_in_place();
  node.id = id;
  node.role = ui::Role::Toggle;
  node.label.assign(label);
  node.selected = selected;
  node.enabled = enabled;
  node.rect = rect;
  record(ctx, label, selected, rect);

  if (r.visible) {
    const ui::Style& style = ctx.style();
    paint::Painter p = ui::painter(ctx);
    std::optional<ui::Color32> fill;
    ui::Color32 ink = ui::text_color(style);
    // Selected wins over hovered and focused; an idle button gets no fill.
    if (selected) {
      fill = style.visuals.selection.bg_fill;
      ink = selected_icon_color(theme::current(ctx));
    } else if (r.hovered || ctx.has_focus(id)) {
      fill = style.visuals.widgets.hovered.bg_fill;
    }
    if (fill) p.rect_filled(rect.shrink(1), 5, fill->premultiplied());
    paint_transport_icon(p, icon, rect.center(), ink);
  }
  ui::hover_text(ctx, r, label);
  return activated;
}

void paint_transport_icon(paint::Painter& p, TransportIcon icon, ui::Vec2 c, ui::Color32 color) {
  const paint::Color ink = color.premultiplied();
  const paint::Stroke line{kLine, ink};
  auto at = [c](float dx, float dy) { return ui::Vec2{c.x + dx, c.y + dy}; };
  auto box = [&](float x0, float y0, float x1, float y1) { return ui::Rect{at(x0, y0), at(x1, y1)}; };
  switch (icon) {
    case TransportIcon::Play:
      // The corners' mean x is (-4.5 + 7 - 4.5) / 3, about -0.7, so the triangle looks centred
      // although it reaches further to the right.
      p.convex_polygon({at(-4.5f, -7), at(7, 0), at(-4.5f, 7)}, ink, {});
      return;
    case TransportIcon::Pause:
      p.rect_filled(box(-5.5f, -7, -1.5f, 7), 2, ink);
      p.rect_filled(box(1.5f, -7, 5.5f, 7), 2, ink);
      return;
    case TransportIcon::Stop:
      p.rect_filled(box(-6, -6, 6, 6), 2, ink);
      return;
    case TransportIcon::Metronome:
      p.convex_polygon({at(-7, 7), at(-2, -7), at(2, -7), at(7, 7)}, paint::Color::transparent(), line);
      p.line_segment(at(-1, 4), at(7, -6), line);
      p.line_segment(at(-5, 3), at(5, 3), line);
      return;
    case TransportIcon::Repeat:
      p.line_segment(at(-7, 0), at(-7, -5), line);
      p.line_segment(at(-7, -5), at(6, -5), line);
      p.line_segment(at(3, -8), at(6, -5), line);
      p.line_segment(at(3, -2), at(6, -5), line);
      // The lower arrow is the upper one turned half round: each point has both signs changed, (6,
      // -5) becoming (-6, 5).
      p.line_segment(at(7, 0), at(7, 5), line);
      p.line_segment(at(7, 5), at(-6, 5), line);
      p.line_segment(at(-3, 8), at(-6, 5), line);
      p.line_segment(at(-3, 2), at(-6, 5), line);
      return;
    default:  // Sound, and any value beyond it
      for (auto [x, knob] : {std::pair{-6.0f, -3.0f}, std::pair{0.0f, 3.0f}, std::pair{6.0f, -1.0f}}) {
        p.line_segment(at(x, -7), at(x, 7), line);
        p.rect_filled(box(x - 2.5f, knob - 1.5f, x + 2.5f, knob + 1.5f), 2, ink);
      }
      return;
  }
}

}  // namespace playback
