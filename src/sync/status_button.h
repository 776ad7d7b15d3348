// The sync status button in the corner of the editor window: a spinner while
// an asked-for pass runs, otherwise a short text ("2 merge", "3 local",
// "Local" or a middle dot) whose hover text is the status's one-line label.
#pragma once

#include <string>

#include "sync/handle.h"
#include "theme/theme.h"
#include "ui/color.h"
#include "ui/context.h"

namespace library_sync {

// The button's colour in each theme.
ui::Color32 status_button_color(theme::Theme theme);

// The button's text; empty while syncing (the spinner stands for it).
std::string status_button_text(const Status& status);

// Draws the status button for `status`; a click sets `sync_dialog_open`.
void status_button(const Status& status, ui::Context& ctx, theme::Theme theme, bool& sync_dialog_open);

}  // namespace library_sync
