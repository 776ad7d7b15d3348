/*
 * Draws the sheet's controls and reports clicks through the caller's references. The flags are
 * raised here and not lowered, so the caller resets them. A new theme shows as a changed `choice`,
 * since settings_body drops theme_choice's result.
 */
#include "account/settings_sheet.h"

#include <imgui.h>

#include <array>

#include "ui/response.h"
#include "ui/widgets.h"

namespace account {

namespace {

struct ThemeButton {
  std::string_view label;
  theme::Theme theme;
};
constexpr std::array<ThemeButton, 3> kThemeButtons = {{
    {"Light", theme::Theme::Light},
    {"Dark", theme::Theme::Dark},
    {"Sepia", theme::Theme::Sepia},
}};

}  // namespace

bool theme_choice(ui::Context& ctx, theme::Theme& choice) {
  bool changed = false;
  ImGui::PushID("settings_theme");
  for (std::size_t i = 0; i < kThemeButtons.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const ThemeButton& b = kThemeButtons[i];
    // Read before the button is drawn, so a newly clicked theme is shown as selected from the next
    // frame on.
    const bool selected = choice == b.theme;
    // The selected theme clicked again changes nothing.
    if (ui::button(ctx, b.label, {.selected = selected}).clicked && !selected) {
      choice = b.theme;
      changed = true;
    }
  }
  ImGui::PopID();
  return changed;
}

void settings_body(ui::Context& ctx, bool& sign_out_requested, theme::Theme& choice, bool& done) {
  if (ui::button(ctx, kSignOutLabel).clicked) sign_out_requested = true;
  ui::label(ctx, "Theme");
  theme_choice(ctx, choice);
  if (ui::button(ctx, "Done").clicked) done = true;
}

}  // namespace account
