/*
 * Draws a row of buttons in an ImGui window and turns clicks and arrow keys into changes of the
 * caller's index and exit flag. live_controls places the window, live_controls_buttons fills it
 * and records where each part landed.
 */
#include "book/live_controls.h"

#include <imgui.h>

#include "ui/memory.h"
#include "ui/widgets.h"

namespace book {

namespace {

// ImGui keeps the bounds of the last item only, so this must run before the next item is drawn.
ui::Rect item_rect() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {{min.x, min.y}, {max.x, max.y}};
}

}  // namespace

void live_controls_buttons(ui::Context& ctx, std::size_t live_index, std::size_t& index,
                           const std::vector<std::string>& setlist, bool& exit) {
  LiveControlsRegions& regions = ctx.memory().publish<LiveControlsRegions>(kLiveControlsArea);
  const ui::Input& input = ctx.input();
  // The button stands left of the || so that it is drawn on every pass; with the key first, an
  // arrow press would skip it.
  if (ui::button(ctx, kPrevious).clicked || input.key_pressed(ui::Key::ArrowLeft)) {
    if (index > 0) --index;
  }
  regions.previous = item_rect();
  ImGui::SameLine();
  // Position 2 of 5 reads "3 / 5". A step taken in this pass changes index, not live_index, so it
  // is not shown yet.
  const std::string position = std::to_string(live_index + 1) + " / " + std::to_string(setlist.size());
  ui::label(ctx, position);
  regions.position = item_rect();
  ImGui::SameLine();
  if (ui::button(ctx, kNext).clicked || input.key_pressed(ui::Key::ArrowRight)) {
    // Adding to index instead of subtracting from the size keeps an empty setlist from wrapping
    // around.
    if (index + 1 < setlist.size()) ++index;
  }
  regions.next = item_rect();
  ImGui::SameLine();
  if (ui::button(ctx, kExit).clicked) exit = true;
  regions.exit = item_rect();
}

void live_controls(ui::Context& ctx, ui::Rect window, std::size_t live_index, std::size_t& index,
                   const std::vector<std::string>& setlist, bool& exit) {
  const ImVec2 anchor((window.min.x + window.max.x) / 2, window.max.y - kLiveControlsLift);
  // The pivot puts the bar's bottom centre on the anchor, so it grows upwards and to both sides.
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  const std::string id(kLiveControlsArea);
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav);
  live_controls_buttons(ctx, live_index, index, setlist, exit);
  ImGui::End();
}

}  // namespace book
