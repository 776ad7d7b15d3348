// Rows of buttons that fold in a narrow panel.
#pragma once

#include <imgui.h>

#include <string_view>

#include "ui/context.h"

namespace music_tools {

// Puts the next item beside the last one when `text` still fits there as a
// button, else on a line of its own.
inline void beside_if_fits(const ui::Context& ctx, std::string_view text) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const float needed = size.x + 2 * ctx.style().spacing.button_padding.x;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + needed <= right) ImGui::SameLine();
}

}  // namespace music_tools
