#include "book/live_controls.h"

#include <imgui.h>

#include "ui/widgets.h"

namespace book {

void live_controls_buttons(ui::Context& ctx, std::size_t live_index, std::size_t& index,
                           const std::vector<std::string>& setlist, bool& exit) {
  const ui::Input& input = ctx.input();
  if (ui::button(ctx, kPrevious).clicked || input.key_pressed(ui::Key::ArrowLeft)) {
    if (index > 0) --index;
  }
  ImGui::SameLine();
  const std::string position = std::to_string(live_index + 1) + " / " + std::to_string(setlist.size());
  ui::label(ctx, position);
  ImGui::SameLine();
  if (ui::button(ctx, kNext).clicked || input.key_pressed(ui::Key::ArrowRight)) {
    if (index + 1 < setlist.size()) ++index;
  }
  ImGui::SameLine();
  if (ui::button(ctx, kExit).clicked) exit = true;
}

void live_controls(ui::Context& ctx, ui::Rect window, std::size_t live_index, std::size_t& index,
                   const std::vector<std::string>& setlist, bool& exit) {
  const ImVec2 anchor((window.min.x + window.max.x) / 2, window.max.y - kLiveControlsLift);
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
