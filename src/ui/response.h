// Widgets as rectangles that sense the pointer, with the responses the views
// rely on (see ui/input_state.h for the click and drag rules):
//
//   ui::Response r = ui::interact(ctx, ui::widget_id("chord", bar, j), slot, ui::Sense::click_and_drag());
//   if (r.drag_started) ...; else if (r.double_clicked) ...; else if (r.clicked) ...;
//
// Where sensing widgets overlap, the one added last in the previous frame wins
// the pointer, so a widget drawn on top of another takes its clicks.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/context.h"

namespace ui {

struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;  // a press gives it the keyboard focus

  static constexpr Sense hover() { return {}; }
  static constexpr Sense click_only() { return {true, false, false}; }
  static constexpr Sense drag_only() { return {false, true, false}; }
  static constexpr Sense click_and_drag() { return {true, true, false}; }
  Sense focus() const { Sense s = *this; s.focusable = true; return s; }
};

struct Response {
  WidgetId id = 0;
  Rect rect;
  bool visible = false;           // not clipped away
  bool contains_pointer = false;  // the pointer is over the visible rectangle, covered or not
  bool hovered = false;           // ...and nothing covers it or holds the pointer
  bool pressed = false;           // the primary button went down on it this frame
  bool held = false;              // the primary button went down on it and is still down
  bool clicked = false;           // primary release without a drag (every click, double ones too)
  bool double_clicked = false;    // the second release of a double click
  bool triple_clicked = false;
  bool secondary_clicked = false;
  bool middle_clicked = false;
  bool drag_started = false;      // the primary drag crossed the threshold this frame
  bool dragged = false;           // a primary drag that started on it is going on
  bool drag_stopped = false;      // ...and ended this frame
  Vec2 drag_delta;                // pointer movement this frame while dragged
  Modifiers modifiers;            // at the release of a click, else at the press
};

// Widget ids under the current window's id stack.
WidgetId widget_id(std::string_view name);
WidgetId widget_id(std::string_view name, std::int64_t a);
WidgetId widget_id(std::string_view name, std::int64_t a, std::int64_t b);

// Must be called inside a toolkit window.
Response interact(Context& ctx, WidgetId id, Rect rect, Sense sense);

// Shows `text` next to the pointer once it has rested on the widget for the
// style's tooltip delay.
void hover_text(Context& ctx, const Response& response, std::string_view text);

// Popups keyed by a widget id: a context menu opens on a secondary click.
void open_popup(WidgetId id);
bool begin_popup(WidgetId id);  // when true, draw the body and call end_popup
void end_popup();
void close_current_popup();
bool any_popup_open();
void close_all_popups();
// A submenu row inside a popup, opened by pointing at it: while open, draw
// its body and call end_submenu. A choice that closes its submenu
// (close_current_popup) closes the menu it came from as well.
bool begin_submenu(Context& ctx, std::string_view text);
void end_submenu();

template <class F>
bool context_menu(Context&, const Response& response, F&& body) {
  if (response.secondary_clicked) open_popup(response.id);
  if (!begin_popup(response.id)) return false;
  body();
  end_popup();
  return true;
}

}  // namespace ui
