/*
 * Turns a rectangle and an id into a `Response`, and wraps tooltips, popups and submenus.
 * `interact` registers the rectangle with the toolkit, decides hovering from clip, window, active
 * item and overlapping hits, then follows each button: a press makes the widget its owner, the
 * owner receives the drag, and the release frees the button and reports clicks. Ownership lasts
 * across frames in the context, so a widget must keep its id while a button is held. An end call
 * belongs only to a popup or submenu whose begin returned true.
 */
#include "ui/response.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace ui {

namespace {

ImGuiID hash_int(std::int64_t v, ImGuiID seed) { return ImHashData(&v, sizeof v, seed); }

bool window_takes_pointer() {
  // The flag leaves the test of the active item to `interact`, which lets the active widget itself
  // stay hovered.
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

void press(Context& ctx, const Response& r, Sense sense, PointerButton b) {
  // The press is claimed twice: in the context, for our widgets, and as the toolkit's active item,
  // so that its own widgets leave the pointer alone.
  ctx.pointer_owner(b) = r.id;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::SetActiveID(r.id, window);
  ImGui::FocusWindow(window);
  if (sense.focusable && b == PointerButton::Primary) {
    ctx.focus(r.id);
    ctx.note_focus_press();
  }
}

void release(Context& ctx, Response& r, Sense sense, PointerButton b) {
  const PointerButtonState& s = ctx.input().button(b);
  ctx.pointer_owner(b) = 0;
  // Another widget may have become active since the press; its claim must stay.
  if (ImGui::GetActiveID() == r.id) ImGui::ClearActiveID();
  // A release outside the visible rectangle still frees the button but is no click.
  bool click = sense.click && s.click && r.contains_pointer;
  switch (b) {
    case PointerButton::Primary:
      r.clicked = click;
      r.double_clicked = click && s.click_count == 2;
      r.triple_clicked = click && s.click_count == 3;
      r.drag_stopped = sense.drag && s.dragged;
      r.modifiers = s.release_mods;
      break;
    case PointerButton::Secondary: r.secondary_clicked = click; break;
    case PointerButton::Middle: r.middle_clicked = click; break;
  }
}

}  // namespace

// The hash starts from the current window's id stack, so one name gives different ids in different
// windows. Each integer is then hashed with the id so far as seed, which makes the order of `a`
// and `b` count.
WidgetId widget_id(std::string_view name) { return ImGui::GetID(name.data(), name.data() + name.size()); }
WidgetId widget_id(std::string_view name, std::int64_t a) { return hash_int(a, widget_id(name)); }
WidgetId widget_id(std::string_view name, std::int64_t a, std::int64_t b) {
  return hash_int(b, widget_id(name, a));
}

Response interact(Context& ctx, WidgetId id, Rect rect, Sense sense) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  IM_ASSERT(window != nullptr && "ui::interact needs a toolkit window");
  Response r;
  r.id = id;
  r.rect = rect;
  ImRect bb(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.max.y));
  // An item out of sight does not end the call: a widget scrolled away during a drag must still
  // get its movement and release.
  r.visible = ImGui::ItemAdd(bb, id);

  Rect clip{{window->ClipRect.Min.x, window->ClipRect.Min.y}, {window->ClipRect.Max.x, window->ClipRect.Max.y}};
  Rect visible_rect = rect.intersect(clip);
  std::optional<Vec2> pos = ctx.input().pointer_pos();
  r.contains_pointer = r.visible && pos && visible_rect.contains(*pos);

  const bool disabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  bool senses = sense.click || sense.drag;
  bool free_pointer = g.ActiveId == 0 || g.ActiveId == id;
  r.hovered = r.contains_pointer && free_pointer && window_takes_pointer();
  if (senses) {
    ctx.add_hit({id, visible_rect, window});
    if (r.hovered) {
      // `r.hovered` implies a pointer position, so `*pos` is valid. Where hits overlap the top one
      // wins, except that the active widget keeps its hovering.
      std::optional<WidgetId> top = ctx.top_hit(*pos, window);
      r.hovered = !top || *top == id || g.ActiveId == id;
    }
    if (r.hovered) ImGui::SetHoveredID(id);
  }
  // Disabled and display-only widgets leave with their hovering set, so hover texts still work for
  // them.
  if (!senses || disabled) return r;

  // Presses come before drags and releases, so a press and release that arrive in one frame still
  // make a click. A button that has an owner is not claimed again.
  for (int i = 0; i < kPointerButtons; ++i) {
    auto b = static_cast<PointerButton>(i);
    const PointerButtonState& s = ctx.input().button(b);
    if (s.pressed && r.hovered && ctx.pointer_owner(b) == 0) {
      press(ctx, r, sense, b);
      if (b == PointerButton::Primary) {
        r.pressed = true;
        r.modifiers = s.press_mods;
      }
    }
  }

  // A quick flick can cross the threshold and end in the same frame.
  const PointerButtonState& primary = ctx.input().button(PointerButton::Primary);
  if (ctx.pointer_owner(PointerButton::Primary) == id) {
    r.held = primary.down;
    if (sense.drag) {
      r.drag_started = primary.drag_started;
      r.dragged = primary.dragged && primary.down;
      // The movement is also reported in the frame of the release, when `dragged` is already
      // false; callers that add up deltas must accept `drag_stopped` too.
      if (primary.dragged) r.drag_delta = ctx.input().pointer_delta();
    }
  }

  for (int i = 0; i < kPointerButtons; ++i) {
    auto b = static_cast<PointerButton>(i);
    if (ctx.pointer_owner(b) != id) continue;
    // The toolkit drops an active item that is not kept alive during a frame.
    if (g.ActiveId == id) ImGui::KeepAliveID(id);
    if (ctx.input().button(b).released) release(ctx, r, sense, b);
  }
  return r;
}

void hover_text(Context& ctx, const Response& response, std::string_view text) {
  if (!response.hovered || ctx.input().any_down()) return;
  double waited = ctx.time() - ctx.hover_since(response.id);
  double delay = ctx.style().tooltip_delay;
  if (waited < delay) {
    // A resting pointer sends no input, so the rest of the delay is scheduled: with a delay of 0.5
    // and 0.2 waited, a frame is asked for in 0.3 seconds.
    ctx.request_repaint_after(delay - waited, "hover text delay");
    return;
  }
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// The id is used as it is, not hashed with the id stack, so opening and beginning a popup may
// happen in different id scopes.
void open_popup(WidgetId id) { ImGui::OpenPopupEx(id); }

bool begin_popup(WidgetId id) {
  return ImGui::BeginPopupEx(id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings);
}

void end_popup() { ImGui::EndPopup(); }
void close_current_popup() { ImGui::CloseCurrentPopup(); }
void close_all_popups() {
  // The toolkit asserts that the level to close exists, so an empty stack is left alone.
  if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, true);
}
bool begin_submenu(Context& ctx, std::string_view text) {
  const std::string label(text);
  // Its row, taken before the submenu's window begins and becomes the last item.
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, ImGui::CalcTextSize(label.c_str()).x);
  const Rect row{{a.x, a.y}, {a.x + w, a.y + ImGui::GetTextLineHeight()}};
  // Taken before `BeginMenu`, because inside the open submenu the same label would hash against
  // another window's stack.
  const WidgetId id = ImGui::GetID(label.c_str());
  const bool open = ImGui::BeginMenu(label.c_str());
  ctx.describe({id, Role::Menu, label, open, true, row, {}});
  return open;
}
void end_submenu() { ImGui::EndMenu(); }
bool any_popup_open() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

}  // namespace ui
