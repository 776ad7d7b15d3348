// Widgets
//
//   1. Layout and look
//   2. Labels, buttons and check boxes
//   3. Headers, combo boxes and numbers
//   4. Separator, spinner and scopes
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "ui/field_input.h"
#include "ui/paint.h"
#include "ui/scroll.h"

namespace ui {

// --- 1. Layout and look --------------------------------------------------------------

Color32 text_color(const Style& style) {
  return style.visuals.override_text_color.value_or(style.visuals.widgets.noninteractive.fg_stroke.color);
}

// Focus is tested first, so a widget without it leaves the keys in the input for others. Enter is
// tried before Space, and when both arrive in one frame Space is not consumed by this call.
bool activated_from_keyboard(Context& ctx, WidgetId id) {
  if (!ctx.has_focus(id)) return false;
  return ctx.input().consume_key(Modifiers::none(), Key::Enter) || ctx.input().consume_key(Modifiers::none(), Key::Space);
}

namespace {

// Reads the toolkit's flag at the moment of the call, so it must be asked while the surrounding
// DisabledScope is still alive.
bool enabled_here() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

// The next rectangle of the window's flow, of this size.
Rect allocate(Vec2 size) {
  // The position is read before ItemSize, which moves the cursor past the new item. ItemSize only
  // advances the flow; label and spinner register their rectangle with ItemAdd themselves.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::ItemSize(ImVec2(size.x, size.y));
  return Rect::from_min_size({pos.x, pos.y}, size);
}

// Two widgets with the same text under the same id stack get the same id, and with it shared focus
// and clicks; giving one of them an `id` keeps them apart.
WidgetId id_of(std::string_view text, std::string_view id) { return widget_id(id.empty() ? text : id); }

// Describes the widget in the record kept from the last frame, so that a
// widget drawn every frame allocates nothing for its label.
void describe(Context& ctx, WidgetId id, Role role, std::string_view label, std::optional<bool> selected, bool enabled,
              Rect rect) {
  AccessNode& node = ctx.describe_in_place();
  node.id = id;
  node.role = role;
  node.label.assign(label);
  node.selected = selected;
  node.enabled = enabled;
  // Only the part inside the window's clip can be clicked: a button scrolled
  // out of a dialog's body is told as drawn nowhere (an empty rectangle).
  node.rect = rect;
  // A button from y = 90 to 120 in a window clipped at 100 is recorded as 90 to 100; with the clip
  // ending at 80 nothing is left and the rectangle is empty.
  if (const ImGuiWindow* window = GImGui->CurrentWindow) {
    const ImRect& clip = window->ClipRect;
    const Rect visible = rect.intersect({{clip.Min.x, clip.Min.y}, {clip.Max.x, clip.Max.y}});
    node.rect = visible.is_positive() ? visible : Rect{};
  }
  // The record is reused, so every field has to be written here; a shortcut left from its earlier
  // use would otherwise be told for this widget.
  node.shortcut.clear();
}

// The order is the precedence: a disabled widget never looks hovered, and a held one shows
// `active` even with the pointer still over it.
const WidgetVisuals& visuals_for(const Style& style, const Response& r, bool enabled) {
  const WidgetStates& w = style.visuals.widgets;
  if (!enabled) return w.noninteractive;
  if (r.held) return w.active;
  if (r.hovered) return w.hovered;
  return w.inactive;
}

paint::Stroke stroke_of(const Stroke& s) { return {s.width, s.color.premultiplied()}; }

void centre_text(paint::Painter& p, Rect rect, const std::shared_ptr<const paint::TextLayout>& text, Color32 color) {
  const Vec2 at{rect.center().x - text->size.x / 2, rect.center().y - text->size.y / 2};
  // Rounding keeps the text from starting at a fraction of a point: text 40 wide in a rectangle
  // from 0 to 101 would start at 30.5 and is placed at 31.
  p.text({std::round(at.x), std::round(at.y)}, text, color.premultiplied());
}

}  // namespace

// --- 2. Labels, buttons and check boxes -----------------------------------------------

Response label(Context& ctx, std::string_view text, const LabelOptions& options) {
  const Style& style = ctx.style();
  const TextStyle ts = options.style.value_or(style.text.body);
  const Color32 color = options.color.value_or(text_color(style));
  float wrap = options.wrap_width;
  // A negative wrap width means the width left in the window's content region. It has to be read
  // before `allocate` moves the cursor.
  if (wrap < 0) wrap = ImGui::GetContentRegionAvail().x;
  auto laid = layout(ctx, text, ts, color, wrap);
  const Rect rect = allocate(laid->size);
  Response r;
  r.rect = rect;
  // Id 0 gives the label no identity for input. ItemAdd returns false when the rectangle is
  // clipped away; painting is then skipped, but the space stays taken and the label is still
  // described.
  r.visible = ImGui::ItemAdd(ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y), 0);
  if (r.visible) painter(ctx).text(rect.min, laid);
  describe(ctx, 0, Role::Label, text, std::nullopt, enabled_here(), rect);
  return r;
}

namespace {

// Shared body of `button` and `selectable`. It measures the text, takes the space, asks for input
// and only then paints, so the look follows this frame's input. `selectable_look` switches to the
// body text, drops the frame and puts the text at the left.
Response button_like(Context& ctx, std::string_view text, const ButtonOptions& o, bool selectable_look) {
  const Style& style = ctx.style();
  const TextStyle ts = o.style.value_or(selectable_look ? style.text.body : style.text.button);
  // The colour depends on the selected and enabled state worked out further down, so the layout
  // gets a blank one and the real colour is passed when the text is painted.
  auto laid = layout(ctx, text, ts, Color32{});
  const Vec2 pad = style.spacing.button_padding;
  // With padding 4 by 3, a text of 40 by 10 asks for 48 by 16; the least interactive height of 18
  // then makes it 48 by 18. A larger `min_size` wins over both.
  const Vec2 size{std::max(laid->size.x + 2 * pad.x, o.min_size.x),
                  std::max({laid->size.y + 2 * pad.y, o.min_size.y, style.spacing.interact_height})};
  const Rect rect = allocate(size);
  const WidgetId id = id_of(text, o.id);
  const bool enabled = enabled_here();
  Response r = interact(ctx, id, rect, Sense::click_only().focus());
  // The keyboard is folded into `clicked`, so callers test one flag. `enabled` comes first because
  // the call consumes the key, and a disabled button must not swallow it.
  if (enabled && activated_from_keyboard(ctx, id)) r.clicked = true;
  if (r.visible) {
    const WidgetVisuals& v = visuals_for(style, r, enabled);
    paint::Painter p = painter(ctx);
    const bool framed = o.frame && !selectable_look;
    // The caller's fill wins over the selection's, which wins over the state's. A frameless button
    // at rest has neither fill nor outline, so no rectangle is painted at all.
    std::optional<Color32> fill = o.fill;
    if (!fill && o.selected) fill = style.visuals.selection.bg_fill;
    if (!fill && (framed || r.hovered || r.held)) fill = v.weak_bg_fill;
    const Stroke outline = o.selected ? style.visuals.selection.stroke : framed || r.hovered ? v.bg_stroke : Stroke{};
    if (fill || outline.width > 0) {
      p.rect(rect, v.rounding, fill.value_or(Color32{0, 0, 0, 0}).premultiplied(), stroke_of(outline));
    }
    Color32 color = o.text_color.value_or(o.selected ? style.visuals.selection.stroke.color : text_color(style));
    // Being disabled outranks the selection and even the caller's own text colour, but only when
    // the style has a weak colour; otherwise the colour chosen above stays.
    if (!enabled) color = style.visuals.weak_text_color.value_or(color);
    if (selectable_look) {
      // A list's row: its text at the left.
      p.text({std::round(rect.min.x + pad.x), std::round(rect.center().y - laid->size.y / 2)}, laid,
             color.premultiplied());
    } else {
      centre_text(p, rect, laid, color);
    }
  }
  // A plain unselected button records no selected state, while a list row records true or false,
  // so an unselected row can be told from a button that has no such state.
  describe(ctx, id, Role::Button, o.access_label.empty() ? text : o.access_label, o.selected || selectable_look ? std::optional(o.selected) : std::nullopt,
           enabled, rect);
  return r;
}

}  // namespace

Response button(Context& ctx, std::string_view text, const ButtonOptions& options) {
  return button_like(ctx, text, options, false);
}

Response selectable(Context& ctx, std::string_view text, bool selected, ButtonOptions options) {
  // The argument replaces whatever `options.selected` held; the options are taken by value, so the
  // caller's copy is untouched.
  options.selected = selected;
  return button_like(ctx, text, options, true);
}

Response checkbox(Context& ctx, std::string_view text, bool& value, std::optional<TextStyle> text_style) {
  const Style& style = ctx.style();
  const TextStyle ts = text_style.value_or(style.text.body);
  auto laid = layout(ctx, text, ts, Color32{});
  // A line height of 20 gives a box of 16; one of 10 would give 8 and is raised to 10.
  const float box = std::max(line_height(ctx, ts) * 0.8f, 10.0f);
  const float gap = style.spacing.item_spacing.x / 2;
  const Vec2 size{box + gap + laid->size.x, std::max({laid->size.y, box, style.spacing.interact_height})};
  const Rect rect = allocate(size);
  const WidgetId id = widget_id(text);
  const bool enabled = enabled_here();
  Response r = interact(ctx, id, rect, Sense::click_only().focus());
  if (enabled && activated_from_keyboard(ctx, id)) r.clicked = true;
  // The value flips before painting and describing, so the check mark and the record show the new
  // state in the frame of the click.
  if (r.clicked && enabled) value = !value;
  if (r.visible) {
    const WidgetVisuals& v = visuals_for(style, r, enabled);
    paint::Painter p = painter(ctx);
    const Rect square = Rect::from_min_size({rect.min.x, rect.center().y - box / 2}, {box, box});
    p.rect(square, v.rounding, v.bg_fill.premultiplied(), stroke_of(v.bg_stroke));
    if (value) {
      const Rect in = square.shrink(box * 0.2f);
      p.line({{in.min.x, in.center().y}, {in.min.x + in.width() * 0.4f, in.max.y}, {in.max.x, in.min.y}},
             {std::max(box / 8, 1.5f), v.fg_stroke.color.premultiplied()});
    }
    const Vec2 at{rect.min.x + box + gap, rect.center().y - laid->size.y / 2};
    p.text({std::round(at.x), std::round(at.y)}, laid, text_color(style).premultiplied());
  }
  describe(ctx, id, Role::Toggle, text, value, enabled, rect);
  return r;
}

// --- 3. Headers, combo boxes and numbers ----------------------------------------------

bool collapsing_header(Context& ctx, std::string_view text, bool default_open) {
  const Style& style = ctx.style();
  const TextStyle ts = style.text.body;
  auto laid = layout(ctx, text, ts, Color32{});
  const float arrow = line_height(ctx, ts) * 0.5f;
  const Vec2 pad = style.spacing.button_padding;
  // Three paddings: before the arrow, between arrow and text, and after the text. In a narrow
  // window the header grows past the available width instead of cutting its text.
  const float width = std::max(ImGui::GetContentRegionAvail().x, laid->size.x + arrow + 3 * pad.x);
  const Rect rect = allocate({width, std::max(laid->size.y + 2 * pad.y, style.spacing.interact_height)});
  const WidgetId id = widget_id(text);
  // The open state lives in the context's memory under a key made from the widget's id, so
  // `default_open` counts only until a value is stored, and changing the header's text starts a
  // new state.
  bool& open = ctx.memory().get_or_insert(Id::widget(id).with("open"), default_open);
  const bool enabled = enabled_here();
  Response r = interact(ctx, id, rect, Sense::click_only().focus());
  if (enabled && activated_from_keyboard(ctx, id)) r.clicked = true;
  if (r.clicked && enabled) open = !open;
  if (r.visible) {
    const WidgetVisuals& v = visuals_for(style, r, enabled);
    paint::Painter p = painter(ctx);
    p.rect_filled(rect, v.rounding, v.weak_bg_fill.premultiplied());
    const Vec2 c{rect.min.x + pad.x + arrow / 2, rect.center().y};
    const float h = arrow / 2;
    // Down when open, right when closed. With y growing downward and `arrow` at 8, h is 4: the
    // open triangle is 8 wide and 4 high, the closed one 4 wide and 8 high.
    std::vector<Vec2> tri = open ? std::vector<Vec2>{{c.x - h, c.y - h / 2}, {c.x + h, c.y - h / 2}, {c.x, c.y + h / 2}}
                                 : std::vector<Vec2>{{c.x - h / 2, c.y - h}, {c.x + h / 2, c.y}, {c.x - h / 2, c.y + h}};
    p.convex_polygon(std::move(tri), v.fg_stroke.color.premultiplied(), {});
    const Vec2 at{rect.min.x + 2 * pad.x + arrow, rect.center().y - laid->size.y / 2};
    p.text({std::round(at.x), std::round(at.y)}, laid, text_color(style).premultiplied());
  }
  describe(ctx, id, Role::Toggle, text, open, enabled, rect);
  return open;
}

namespace {

struct ComboFrame {
  std::optional<paint::Painter> painter;
  Rect rect;
};

}  // namespace

bool begin_combo(Context& ctx, std::string_view id, std::string_view shown, const ComboOptions& options) {
  const Style& style = ctx.style();
  const TextStyle ts = options.style.value_or(style.text.body);
  FontScope font(ctx, ts);
  const std::string label = "##" + std::string(id);
  // Position and painter are taken before BeginCombo, because with the list open the current
  // window is the popup and both would belong to it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  paint::Painter p = painter(ctx);  // the window's own draw list, not the list's
  ImGui::SetNextItemWidth(options.width > 0 ? options.width : ImGui::GetContentRegionAvail().x);
  // Asked before BeginCombo, which uses up the width set for the next item.
  const float width = ImGui::CalcItemWidth();
  // The toolkit gets an empty preview and draws only the box and arrow; `shown` is painted over it
  // below, so "##" in it stays plain text.
  const bool open = ImGui::BeginCombo(label.c_str(), "", ImGuiComboFlags_None);
  const Rect rect = Rect::from_min_size({at.x, at.y}, {width, ImGui::GetFrameHeight()});
  const WidgetId wid = ImGui::GetID(label.c_str());
  auto laid = layout(ctx, shown, ts, text_color(style));
  const float pad = style.spacing.button_padding.x;
  // The square at the right end, as wide as the frame is high, is the arrow's. A box 100 wide and
  // 20 high cuts its text at 80, so a long one does not run under the arrow.
  const Rect text_clip{rect.min, {rect.max.x - ImGui::GetFrameHeight(), rect.max.y}};
  paint::Painter clipped = p.with_clip_rect(text_clip);
  clipped.text({std::round(rect.min.x + pad), std::round(rect.center().y - laid->size.y / 2)}, laid);
  if (!open) {
    ctx.add_toolkit_item(wid, rect);
  }
  describe(ctx, wid, Role::Menu, shown, open, enabled_here(), rect);
  return open;
}

// To be called only after `begin_combo` returned true, and with the list still the current window:
// the wheel is applied to that window before EndCombo leaves it.
void end_combo(Context& ctx) {
  ImGuiWindow* list = ImGui::GetCurrentWindow();
  if (ImGui::IsWindowHovered()) scroll_window_by_wheel(ctx, list);
  ImGui::EndCombo();
}

namespace {

// "%.2f", "%d" and the like, with the suffix after the number ("%" doubled).
std::string number_format(bool integer, int decimals, std::string_view suffix) {
  char format[16];
  if (integer) {
    std::snprintf(format, sizeof format, "%%d");
  } else {
    // The clamp keeps the precision to one digit, so the format fits its buffer: 2 decimals give
    // "%.2f".
    std::snprintf(format, sizeof format, "%%.%df", std::clamp(decimals, 0, 9));
  }
  std::string out = format;
  for (char c : suffix) {
    out += c;
    // The result is used as a printf format, where a lone percent sign would start another
    // conversion. A suffix "%" with 0 decimals gives "%.0f%%", and 50 is shown as "50%".
    if (c == '%') out += '%';
  }
  return out;
}

// Shared body of drag values and sliders. T must be int or double: another type would be handed to
// the toolkit as a double, and the format would not match the value either.
template <class T>
bool number(Context& ctx, std::string_view id, T& value, const NumberOptions& o, bool drag) {
  constexpr bool kInteger = std::is_same_v<T, int>;
  constexpr ImGuiDataType kType = kInteger ? ImGuiDataType_S32 : ImGuiDataType_Double;
  FontScope font(ctx, o.style.value_or(ctx.style().text.body));
  // On the stack: a number drawn every frame allocates nothing for its id.
  char label[128];
  // The precision is needed because a string_view has no terminator. At most 120 bytes of the id
  // are used, so longer ids that differ only after that collide.
  std::snprintf(label, sizeof label, "##%.*s", static_cast<int>(std::min<std::size_t>(id.size(), 120)), id.data());
  const std::string format = number_format(kInteger, o.decimals, o.suffix);
  // Worked out before the number is drawn, with the same label in the same window, so it equals
  // the id the toolkit will use and can be asked about typing first.
  const ImGuiID wid = ImGui::GetID(label);
  if (o.width > 0) ImGui::SetNextItemWidth(o.width);
  const bool bounded = o.max > o.min;
  // For an int the limits lose their fraction: a maximum of 7.5 becomes 7.
  const T lo = static_cast<T>(o.min), hi = static_cast<T>(o.max);
  int padding_vars = 0;
  if (o.height > 0) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The frame's height is the font size plus twice this padding: height 24 with a 14 point font
    // gives 5 above and below. A height under the font size gives no padding, not a negative one.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, std::max((o.height - ImGui::GetFontSize()) / 2, 0.0f)));
    padding_vars = 1;
  }
  // A number being typed takes the frame's keys and text like a text field;
  // Escape ends the typing and keeps what was typed, as in a text field.
  std::optional<detail::FieldInput> typing;
  if (ImGui::TempInputIsActive(wid)) {
    const auto& events = ctx.input().all_events();
    const bool escape = std::any_of(events.begin(), events.end(), [](const Event& e) {
      return e.kind == Event::Kind::Key && e.pressed && e.key == Key::Escape;
    });
    if (escape) {
      // Done before the scalar call below, so the number is already drawn as a plain one in this
      // frame.
      ImGui::ClearActiveID();
    } else {
      typing.emplace(ctx, false);
    }
  }
  // Without AlwaysClamp the toolkit limits dragging only, and a typed number could leave the
  // range.
  const ImGuiSliderFlags flags = bounded ? ImGuiSliderFlags_AlwaysClamp : 0;
  const bool changed =
      drag ? ImGui::DragScalar(label, kType, &value, static_cast<float>(o.speed), bounded ? &lo : nullptr,
                               bounded ? &hi : nullptr, format.c_str(), flags)
           : ImGui::SliderScalar(label, kType, &value, &lo, &hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
  // Ended straight after the call it was made for, so the field's input does not reach the widgets
  // drawn next.
  typing.reset();
  ImGui::PopStyleVar(padding_vars);
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const Rect rect{{min.x, min.y}, {max.x, max.y}};
  ctx.add_toolkit_item(wid, rect);
  // No hint while the number is dragged or typed. The toolkit handled this widget instead of
  // `interact`, so a response is filled by hand for `hover_text`.
  if (!o.hover_text.empty() && ImGui::IsItemHovered() && !ImGui::IsItemActive()) {
    Response r;
    r.id = wid;
    r.rect = rect;
    r.visible = r.hovered = true;
    hover_text(ctx, r, o.hover_text);
  }
  char text[64];
  // Formatted after the toolkit call, so the record holds the value as changed in this frame; text
  // beyond 63 characters is cut.
  std::snprintf(text, sizeof text, format.c_str(), value);
  describe(ctx, wid, Role::TextField, text, std::nullopt, enabled_here(), rect);
  return changed;
}

}  // namespace

bool drag_value(Context& ctx, std::string_view id, double& value, const NumberOptions& options) {
  return number(ctx, id, value, options, true);
}

bool drag_value(Context& ctx, std::string_view id, int& value, const NumberOptions& options) {
  return number(ctx, id, value, options, true);
}

bool slider(Context& ctx, std::string_view id, double& value, const NumberOptions& options) {
  return number(ctx, id, value, options, false);
}

bool slider(Context& ctx, std::string_view id, int& value, const NumberOptions& options) {
  return number(ctx, id, value, options, false);
}

// --- 4. Separator, spinner and scopes ----------------------------------------------

void separator(Context& ctx) {
  ImGui::Separator();
  (void)ctx;
}

void spinner(Context& ctx, float size) {
  const Style& style = ctx.style();
  if (size <= 0) size = style.spacing.interact_height;
  const Rect rect = allocate({size, size});
  // A spinner scrolled out of view stops here, before the repaint request, and so does not keep
  // frames coming.
  if (!ImGui::ItemAdd(ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y), 0)) return;
  const float radius = size / 2 - 1;
  const Vec2 c = rect.center();
  // The angle follows the frame's time at 4.5 radians a second, a full turn in about 1.4 seconds,
  // whatever the frame rate.
  const double start = ctx.time() * 4.5;
  std::vector<Vec2> arc;
  constexpr int kPoints = 24;
  for (int i = 0; i <= kPoints; ++i) {
    // The arc spans 4.2 radians, about 240 degrees, in 24 steps of about 10 degrees; the gap left
    // open makes the turning visible.
    const double a = start + 4.2 * i / kPoints;
    arc.push_back({c.x + radius * static_cast<float>(std::cos(a)), c.y + radius * static_cast<float>(std::sin(a))});
  }
  painter(ctx).line(std::move(arc), {std::max(size / 8, 1.5f), text_color(style).premultiplied()});
  ctx.request_repaint("spinner");
  ctx.describe({0, Role::Label, "Loading", std::nullopt, true, rect, {}});
}

DisabledScope::DisabledScope(Context& ctx, bool disabled) : ctx_(&ctx), disabled_(disabled) {
  if (!disabled_) return;
  ImGui::BeginDisabled(true);
  // BeginDisabled dims what the toolkit draws and blocks its input; the context's opacity dims
  // what goes through the painter. Both use the same factor, so the two kinds match.
  ctx_->push_opacity(ImGui::GetStyle().DisabledAlpha);
}

// Tests the same flag as the constructor, so pushes and pops stay paired, and undoes them in
// reverse order. `disabled_` must therefore not change in between.
DisabledScope::~DisabledScope() {
  if (!disabled_) return;
  ctx_->pop_opacity();
  ImGui::EndDisabled();
}

FadeScope::FadeScope(Context& ctx, float opacity) : ctx_(&ctx) {
  const float f = std::clamp(opacity, 0.0f, 1.0f);
  // PushStyleVar replaces the value, so the alpha in force is multiplied in to let fades nest: 0.5
  // inside 0.8 gives 0.4.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * f);
  ctx_->push_opacity(f);
}

// Both stacks must be back as the constructor left them, so scopes have to end in the reverse
// order of their creation.
FadeScope::~FadeScope() {
  ctx_->pop_opacity();
  ImGui::PopStyleVar();
}

}  // namespace ui
