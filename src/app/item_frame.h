// The frame the start, item, sync and import dialogs are drawn in: a modal
// window under the dialog's id, clamp(content width - 64, 180, maximum)
// points wide, with the title and the close button "×" above the body and
// the "Esc Close" hint below it.
#pragma once

#include <string_view>

#include "ui/context.h"
#include "ui/modal.h"

namespace app {

// Whether the dialog closed in this frame: its close button, a click on the
// backdrop, Escape while it is topmost, or a widget inside asking.
struct DialogClose {
  bool close_requested = false;
  ui::ModalResponse modal;
  bool closed() const { return close_requested || modal.should_close; }
};

float item_dialog_width(const ui::Context& ctx, float max_width);
void item_dialog_header(ui::Context& ctx, std::string_view title, bool& close_requested);
void item_dialog_footer(ui::Context& ctx);

template <class Body>
DialogClose item_dialog(ui::Context& ctx, std::string_view id, float max_width, std::string_view title, Body&& body) {
  DialogClose out;
  out.modal = ui::show_modal(ctx, id, {.width = item_dialog_width(ctx, max_width)}, [&] {
    item_dialog_header(ctx, title, out.close_requested);
    body();
    item_dialog_footer(ctx);
  });
  return out;
}

}  // namespace app
