/*
 * Scroll areas built on the toolkit's child windows: begin_scroll_area picks the offset and size
 * and opens the child, and end_scroll_area measures the content, applies the wheel and closes it,
 * so the two must be called as a pair. Between them, scroll_to_rect and scroll_by leave a pending
 * offset or an animation in the area's AreaState, which the next begin carries out. That state
 * lives in the context's memory under the child window's id, so code running before the child
 * opens and code inside it reach the same record.
 */
#include "ui/scroll.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

// What an area keeps between frames, under its window's id.
struct AreaState {
  bool animating = false;
  float from = 0, to = 0;
  double start = 0, duration = 0;
  std::optional<float> set_to;  // an offset to apply at the next begin
  // Measured at the end of a frame and used to size the area at the next begin; 0 until the first
  // measurement.
  float content_height = 0;
  bool fits_content = false;  // sized by its content (a maximum height)
};

// The scroll animation: 1000 points per second, between 0.1 and 0.3 s.
double animation_time(float distance) { return std::clamp(std::fabs(distance) / 1000.0, 0.1, 0.3); }

Id state_key(ImGuiID window) { return Id::key("scroll_area").with(std::uint64_t{window}); }

AreaState& state_of(Context& ctx, ImGuiWindow* window) {
  return ctx.memory().get_or_insert(state_key(window->ID), AreaState{});
}

// The child window an area of this id has in the current window.
// The id as a C string, on the stack: an area drawn every frame allocates
// nothing for its name.
struct CName {
  // Cuts an id at 255 bytes to leave room for the terminator. The lookup and BeginChild both use
  // this cut name, so they agree on the window.
  explicit CName(std::string_view id) {
    const std::size_t n = std::min(id.size(), sizeof(text) - 1);
    std::copy_n(id.data(), n, text);
    text[n] = '\0';
  }
  char text[256];
};

// Rebuilds the name BeginChild gives its window (parent name, id, item id in eight hex digits), so
// that the area can be found before it opens. If the format differed from the toolkit's,
// FindWindowByID would miss the window and pending offsets would wait unapplied.
ImGuiID child_window_id(std::string_view id) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  const CName name(id);
  const ImGuiID item = parent->GetID(name.text);
  char title[512];
  ImFormatString(title, IM_ARRAYSIZE(title), "%s/%s_%08X", parent->Name, name.text, item);
  return ImHashStr(title);
}

}  // namespace

// With a view of 100 to 300, a rectangle of 280 to 340 gives min(40, 180) = 40. One of 150 to 400
// is taller than the view and gives min(100, 50) = 50, which stops with its top at the view's top.
float reveal_delta(float top, float bottom, float view_top, float view_bottom) {
  if (top < view_top) return top - view_top;
  if (bottom > view_bottom) return std::min(bottom - view_bottom, top - view_top);
  return 0;
}

bool scroll_window_by_wheel(Context& ctx, ImGuiWindow* window) {
  if (!window || window->ScrollMax.y <= 0) return false;
  const Vec2 wheel = ctx.input().wheel_delta();
  if (wheel.y == 0) return false;
  ctx.input().take_wheel();
  // A positive wheel moves towards the top: from 120, one line gives 120 - 50 = 70.
  ImGui::SetScrollY(window, std::clamp(window->Scroll.y - wheel.y * kPointsPerWheelLine, 0.0f, window->ScrollMax.y));
  return true;
}

void begin_scroll_area(Context& ctx, std::string_view id, const ScrollOptions& options) {
  const ImGuiID window_id = child_window_id(id);
  AreaState& s = ctx.memory().get_or_insert(state_key(window_id), AreaState{});
  // A forced offset drops both kinds of pending request, so neither resumes once the caller stops
  // forcing. The -1 leaves the horizontal scroll alone.
  if (options.offset) {
    s.set_to.reset();
    s.animating = false;
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(*options.offset, 0.0f)));
  } else if (ImGuiWindow* existing = ImGui::FindWindowByID(window_id)) {
    if (s.set_to) {
      ImGui::SetScrollY(existing, std::max(*s.set_to, 0.0f));
      s.set_to.reset();
    } else if (s.animating) {
      const double t = s.duration > 0 ? std::clamp((ctx.time() - s.start) / s.duration, 0.0, 1.0) : 1.0;
      // Eases out, fast first and slow at the end: halfway through the time, 1 - 0.5 * 0.5 = 0.75
      // of the way is done.
      const double eased = 1 - (1 - t) * (1 - t);
      ImGui::SetScrollY(existing, static_cast<float>(s.from + (s.to - s.from) * eased));
      if (t >= 1) {
        s.animating = false;
      } else {
        ctx.request_repaint("scroll animation");
      }
    }
  }
  ImVec2 size(options.width, options.height);
  s.fits_content = options.max_height > 0;
  if (options.max_height > 0) {
    // Before anything is measured the area takes the full maximum; after that, content of 120
    // under a maximum of 300 gives 120.
    size.y = s.content_height > 0 ? std::min(s.content_height, options.max_height) : options.max_height;
  }
  // The toolkit's own wheel handling is off because end_scroll_area applies the wheel with this
  // module's factor.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
  if (!options.bar) flags |= ImGuiWindowFlags_NoScrollbar;
  const CName name(id);
  ImGui::BeginChild(name.text, size, false, flags);
}

float remembered_offset(Context& ctx, std::string_view id) {
  const ImGuiID window_id = child_window_id(id);
  const ImGuiWindow* window = ImGui::FindWindowByID(window_id);
  if (!window) return 0;
  // Looks the state up without inserting it, so asking about an area creates no record.
  const AreaState* s = ctx.memory().get<AreaState>(state_key(window_id));
  const float offset = s && s->set_to ? *s->set_to : window->Scroll.y;
  return std::clamp(offset, 0.0f, std::max(window->ScrollMax.y, 0.0f));
}

ScrollOutput end_scroll_area(Context& ctx) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  AreaState& s = state_of(ctx, window);
  ScrollOutput out;
  out.offset = window->Scroll.y;
  const ImRect& view = window->InnerClipRect;
  out.viewport = {{view.Min.x, view.Min.y}, {view.Max.x, view.Max.y}};
  // The height this frame was sized with, read before the new measurement replaces it.
  const float sized_for = s.content_height;
  s.content_height = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
  out.content_height = s.content_height;
  // An area sized by its content takes a new height in the next frame, and
  // what lies around it moves then: that frame must come.
  if (s.fits_content && std::fabs(s.content_height - sized_for) > 0.5f) ctx.request_repaint("scroll area fits its content");
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  if (hovered && scroll_window_by_wheel(ctx, window)) {
    s.animating = false;
    out.wheel_scrolled = true;
  }
  ImGui::EndChild();
  return out;
}

void scroll_to_rect(Context& ctx, Rect rect, bool animate) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  AreaState& s = state_of(ctx, window);
  const ImRect& view = window->InnerClipRect;
  const float delta = reveal_delta(rect.min.y, rect.max.y, view.Min.y, view.Max.y);
  if (delta == 0) return;
  const float now = s.set_to.value_or(window->Scroll.y);
  // The upper bound gives way to the target itself, since ScrollMax may predate content added in
  // this frame; in effect the target is just kept from going below 0.
  const float target = std::clamp(now + delta, 0.0f, std::max(window->ScrollMax.y, now + delta));
  if (!animate) {
    s.set_to = target;
    s.animating = false;
  } else {
    s.animating = true;
    s.from = window->Scroll.y;
    s.to = target;
    s.start = ctx.time();
    s.duration = animation_time(target - s.from);
  }
  ctx.request_repaint("scroll to a rectangle");
}

void scroll_by(Context& ctx, float delta) {
  if (delta == 0) return;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  AreaState& s = state_of(ctx, window);
  s.animating = false;
  // Starts from a pending offset if there is one, so calls in one frame add up: from 200, two
  // deltas of 30 give 170, then 140.
  s.set_to = std::clamp(s.set_to.value_or(window->Scroll.y) - delta, 0.0f, window->ScrollMax.y);
  ctx.request_repaint("scroll by a delta");
}

}  // namespace ui
