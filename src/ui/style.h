// Internal: the mapping of ui::Style onto the toolkit's style.
#pragma once

#include "ui/visuals.h"

struct ImGuiStyle;

namespace ui {

// The toolkit style for `style`: the toolkit's standard colours of the same
// darkness, then every slot the visuals name.
void to_toolkit_style(const Style& style, ImGuiStyle& out);

}  // namespace ui
