/*
 * Reads and moves the layout cursor of the toolkit's current window, so that content placed by
 * hand and the toolkit's own items share one flow.
 */
#include "ui/flow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {

namespace {

ImGuiWindow* current_window() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  IM_ASSERT(window != nullptr && "the flow needs a toolkit window");
  return window;
}

}  // namespace

Vec2 cursor(const Context&) {
  const ImVec2 p = current_window()->DC.CursorPos;
  return {p.x, p.y};
}

float available_width(const Context&) { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

void add_space(Context&, float height) {
  // Put this way round, the test refuses NaN as well as zero and negative heights.
  if (!(height > 0)) return;
  ImGuiWindow* window = current_window();
  window->DC.CursorPos.y += height;
  // No item is submitted here, so the content extent the window scrolls over has to be raised by
  // hand.
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

Rect allocate(Context&, Vec2 size) {
  ImGuiWindow* window = current_window();
  const ImVec2 min = window->DC.CursorPos;
  // A negative size counts as zero, so max never falls before min.
  const ImVec2 max(min.x + std::max(size.x, 0.0f), min.y + std::max(size.y, 0.0f));
  ImGui::ItemSize(ImRect(min, max));
  return {{min.x, min.y}, {max.x, max.y}};
}

Rect visible_rect(const Context&) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 min = list->GetClipRectMin(), max = list->GetClipRectMax();
  return {{min.x, min.y}, {max.x, max.y}};
}

}  // namespace ui
