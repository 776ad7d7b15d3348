// The repertoire window as the editor runs it: opening it, the frame's call,
// and opening a version as a copy. These act on the editor, so they are
// built with it (src/app/repertoire_window.cpp).
#pragma once

#include "book/repertoire_window.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace book {

// Opens the repertoire window: nothing in Zen Mode; otherwise asks for a
// catalog sync at once, lists the active chart's version files, starts the
// chart history when the chart lies in a synchronised library, and starts a
// new library scan (an answer still pending is forgotten).
void open_repertoire(app::VaroviApp& editor);

// Every frame: nothing while the window is closed; otherwise takes the
// answers, shows the window and applies what its pass asked for.
void repertoire_modal(app::VaroviApp& editor, ui::Context& ctx);

// Reads the chosen version (the local file when both are asked for) and
// opens it as an unsaved copy titled "… · copia", closing the window; a read
// failure becomes the status message and the window stays.
void open_version_copy(app::VaroviApp& editor, const RepertoireRequests& requests);

}  // namespace book
