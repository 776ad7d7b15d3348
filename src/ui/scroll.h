// Scroll areas by id, scrolled by the wheel with one factor from lines to
// points, by a view asking to show a rectangle (the least distance, with the
// toolkit's scroll animation) or by a delta at once.
//
//   ui::ScrollOutput out = ui::scroll_area(ctx, "chord_sheet", {.bar = !zen}, [&] {
//     ...paint the content...;
//     if (reveal) ui::scroll_to_rect(ctx, cell);
//   });
//   float top = out.offset;
//
// A widget that takes the wheel (`ctx.input().take_wheel()`) keeps the area
// beneath it still. The requests of a body take effect from the next frame.
#pragma once

#include <optional>
#include <string_view>

#include "ui/context.h"

struct ImGuiWindow;

namespace ui {

inline constexpr float kPointsPerWheelLine = 50;

struct ScrollOptions {
  bool bar = true;        // the scroll bar when the content needs it; false: never
  float width = 0;        // 0: the available width
  float height = 0;       // 0: the available height
  float max_height = 0;   // above 0: as high as the content, at most this
  // An offset forced on the area for this frame (raised to 0, kept within
  // the range it can scroll), in place of its own and of pending requests.
  std::optional<float> offset;
};

struct ScrollOutput {
  float offset = 0;           // top of the visible part, in points from the content's top
  Rect viewport;              // the visible part, in window points
  float content_height = 0;   // as measured in the last frame
  bool wheel_scrolled = false;  // the wheel moved it this frame
};

void begin_scroll_area(Context& ctx, std::string_view id, const ScrollOptions& options = {});
ScrollOutput end_scroll_area(Context& ctx);
template <class F>
ScrollOutput scroll_area(Context& ctx, std::string_view id, const ScrollOptions& options, F&& body) {
  begin_scroll_area(ctx, id, options);
  body();
  return end_scroll_area(ctx);
}

// The offset the area of this id in the current window kept from the last
// frame (a pending scroll_by included), within the range it could scroll
// then; 0 for an area not drawn yet.
float remembered_offset(Context& ctx, std::string_view id);

// Inside an area's body: scroll the least distance that shows `rect` whole
// (its top when it is taller than the view), animated, or at once.
void scroll_to_rect(Context& ctx, Rect rect, bool animate = true);
// Inside an area's body: scroll by `delta` points at once; a positive y
// reveals the content above.
void scroll_by(Context& ctx, float delta);

// The least change of the offset that shows [top, bottom] in a view from
// view_top to view_bottom (negative: scroll up). Used by scroll_to_rect.
float reveal_delta(float top, float bottom, float view_top, float view_bottom);

// Scrolls a toolkit window (a combo list, an area) by this frame's wheel when
// it can scroll; the wheel is then taken. True when it scrolled.
bool scroll_window_by_wheel(Context& ctx, ImGuiWindow* window);

}  // namespace ui
