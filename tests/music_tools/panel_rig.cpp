/*
 * Drives the music tools panel through a headless harness. Each draw runs frames until they
 * settle, and lookups then read the accessibility nodes the last frame left in the context. A node
 * pointer belongs to that frame, so a click looks its widget up after one draw and then draws
 * again to let the panel react.
 */
#include "panel_rig.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "music_tools/panel_frame.h"
#include "ui/host.h"

namespace music_tools_test {

PanelRig::PanelRig(app::Session session) {
  editor_ = &h.make(std::move(session));
  h.requests();
}

void PanelRig::draw() { draw_with(nullptr); }

void PanelRig::draw_with(const std::function<void(ui::Context&)>& before) {
  h.h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
    if (before) before(ctx);
    music_tools::ui(*editor_, ctx);
    tooltip_ = false;
    // ImGui keeps windows of earlier frames in this list, so the flag alone would also count a
    // tooltip that has gone.
    for (ImGuiWindow* w : GImGui->Windows) tooltip_ = tooltip_ || ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active);
  }));
}

const ui::AccessNode* PanelRig::find(std::string_view label, ui::Role role) {
  for (const ui::AccessNode& n : h.h.context().accessibility()) {
    if (n.label == label && n.role == role) return &n;
  }
  return nullptr;
}

void PanelRig::click(std::string_view label, ui::Role role) {
  draw();
  const ui::AccessNode* node = find(label, role);
  ASSERT_NE(node, nullptr) << "no widget " << label;
  h.h.click(node->rect.center());
  draw();
}

std::vector<std::string> PanelRig::buttons_between(std::string_view from, std::string_view to) {
  std::vector<std::string> out;
  bool inside = false;
  for (const ui::AccessNode& n : h.h.context().accessibility()) {
    // Tested only once inside, so a `to` label standing before `from` does not end the search.
    if (inside && !to.empty() && n.label == to) break;
    if (inside && n.role == ui::Role::Button) out.push_back(n.label);
    if (n.label == from) inside = true;
  }
  return out;
}

bool PanelRig::tooltip_shown() { return tooltip_; }

}  // namespace music_tools_test
