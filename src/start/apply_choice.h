// Performing a start-page choice in the editor: the import panel, or a new
// document from a template, opened in a new tab without a library or created
// as a new file in the library root and opened once the explorer reports it.
// Compiled into the editor's target.
#pragma once

#include "start/templates.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace start {

void apply_choice(app::VaroviApp& editor, StartChoice choice, ui::Context& ctx);

}  // namespace start
