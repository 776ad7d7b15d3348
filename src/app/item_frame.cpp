/*
 * Supplies the width, the header and the footer that the item_dialog template puts around a
 * dialog's body.
 */
#include "app/item_frame.h"

#include <imgui.h>

#include <algorithm>

#include "dialog/close_button.h"
#include "ui/widgets.h"

namespace app {

float item_dialog_width(const ui::Context& ctx, float max_width) {
  // With a maximum of 560, a 1000-point screen gives 936, cut to 560; a 200-point screen gives
  // 136, raised to 180. The maximum must be at least 180, as std::clamp requires.
  return std::clamp(ctx.screen_rect().width() - 64, 180.0f, max_width);
}

void item_dialog_header(ui::Context& ctx, std::string_view title, bool& close_requested) {
  ui::label(ctx, title, {.style = ui::TextStyle{paint::FontFamily::Proportional, 15}});
  const float right = ImGui::GetWindowContentRegionMax().x - dialog::close_button_size(ctx).x;
  // A title reaching past the button's place pushes the button right instead of being covered by
  // it.
  ImGui::SameLine(std::max(right, ImGui::GetCursorPosX()));
  dialog::close_button_with_escape(ctx, close_requested);
  ui::separator(ctx);
}

void item_dialog_footer(ui::Context& ctx) {
  ui::separator(ctx);
  ui::label(ctx, "Esc", {.style = ui::TextStyle{paint::FontFamily::Proportional, 11}});
  ImGui::SameLine();
  ui::label(ctx, "Close",
            {.style = ui::TextStyle{paint::FontFamily::Proportional, 12}, .color = ui::Color32::rgb(135, 135, 135)});
}

}  // namespace app
