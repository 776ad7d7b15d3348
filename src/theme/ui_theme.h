// The theme of a UI context: which one is current, and the colours to paint.
#pragma once

#include "theme/theme.h"
#include "ui/color.h"

namespace ui {
class Context;
}

namespace theme {

// The memory key of the theme byte; only Theme::apply writes it.
inline constexpr std::string_view kMemoryKey = "app_theme";

// The theme last applied to the context; Dark when none was.
Theme current(const ui::Context& ctx);
// The colour to paint for a design colour in the context's current theme.
ui::Color32 color(const ui::Context& ctx, ui::Color32 design);

}  // namespace theme
