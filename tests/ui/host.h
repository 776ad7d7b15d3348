// Runs a body inside one full-screen toolkit window, as a view would be.
#pragma once

#include <imgui.h>

#include "ui/ui.h"

namespace ui_test {

template <class F>
auto in_window(F body) {
  return [body](ui::Context& ctx) mutable {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(ctx.screen_rect().width(), ctx.screen_rect().height()));
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body(ctx);
    ImGui::End();
  };
}

}  // namespace ui_test
