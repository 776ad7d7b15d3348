// The start page: the large buttons a user begins work with. Drawn in the
// current toolkit window by the editor's "new_chart" dialog and by the
// sign-in gate's welcome screen, which adds its two buttons.
//
//   start::StartChoice choice = start::start_page(ctx, editor.start_templates_page, false, false);
//   if (choice != start::StartChoice::None) start::apply_choice(editor, choice, ctx);
#pragma once

#include <string_view>

#include "start/templates.h"
#include "ui/context.h"

namespace start {

inline constexpr float kBigButtonHeight = 46;
inline constexpr float kBigButtonText = 16;
inline constexpr float kSignInButtonHeight = 44;

// A large button, `width` points wide: light with dark text when `primary`,
// dark with light text otherwise. A click writes `value` into `choice`.
void big_button(ui::Context& ctx, StartChoice& choice, std::string_view label, StartChoice value, bool primary,
                float width);

// The main page or, with `templates_page` set, the templates page ("Volver"
// clears it, "Plantillas y ejemplos" sets it). The gate's buttons show only
// with their flags. The last button pressed in the frame wins; None when
// none was.
StartChoice start_page(ui::Context& ctx, bool& templates_page, bool continue_here, bool sign_in);

}  // namespace start
