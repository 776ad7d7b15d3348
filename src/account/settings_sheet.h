// The body of the "General settings" sheet: a second way to sign out, and
// the colour theme of the editor. The editor's frame draws it inside its
// dialog frame and, after the frame, applies and saves a changed theme.
//
//   theme::Theme choice = session.theme;
//   bool done = false;
//   ...inside the dialog: account::settings_body(ctx, sign_out_requested, choice, done);
//   if (choice != session.theme) ...store, apply and save it...;
#pragma once

#include <string_view>

#include "theme/theme.h"
#include "ui/context.h"

namespace account {

inline constexpr std::string_view kSignOutLabel = "Cerrar sesi\u00f3n";

// The row of theme buttons "Light", "Dark", "Sepia", the one of `choice`
// selected; a click on another makes its theme the choice. True when the
// choice changed.
bool theme_choice(ui::Context& ctx, theme::Theme& choice);

// "Cerrar sesión" (sets `sign_out_requested`), the label "Theme", the theme
// buttons and "Done" (sets `done`).
void settings_body(ui::Context& ctx, bool& sign_out_requested, theme::Theme& choice, bool& done);

}  // namespace account
