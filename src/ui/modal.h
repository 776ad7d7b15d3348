// The modal layer: dialogs above everything else, several at once.
//
// Each open dialog is shown every frame with `show_modal` (or the begin/end
// pair), in a fixed order; a later one lies above an earlier one. Beneath
// each dialog a transparent catcher covers the content area, so nothing under
// the dialog takes the pointer, and a click on it closes the dialog. The
// topmost dialog (the last one shown in the previous frame) also closes on
// Escape without modifiers when no popup is open; that key press is consumed.
//
// Under all dialogs lie two layers the host may paint: "modal_blur", whose
// draw list takes the blurred copy of the content (a paint callback of the
// renderer), and "modal_dim" above it, the dimming rectangle:
//
//   if (any_dialog_open) ui::paint_modal_dim(ctx, ui::Color32::rgba(0, 0, 0, 200));
//   ui::ModalResponse r = ui::show_modal(ctx, "chord_editor", {.width = w}, [&] { body(); });
//   if (r.should_close) close the dialog;
#pragma once

#include <string_view>

#include "ui/context.h"

struct ImDrawList;

namespace ui {

inline constexpr std::string_view kModalBlurLayer = "modal_blur";
inline constexpr std::string_view kModalDimLayer = "modal_dim";

struct ModalOptions {
  float width = 360;  // the dialog window's width; its height follows the content
  bool bare = false;  // no margin, fill or outline: the body draws its own frame
};

struct ModalResponse {
  bool should_close = false;      // any of the three below
  bool backdrop_clicked = false;  // a click outside the dialog
  bool escape = false;            // Escape closed the topmost dialog
  bool asked_to_close = false;    // a widget inside called close_modal
  Rect rect;                      // where the dialog was drawn
};

// Begins the dialog window; the body follows, then end_modal.
void begin_modal(Context& ctx, std::string_view id, const ModalOptions& options);
ModalResponse end_modal(Context& ctx);

template <class F>
ModalResponse show_modal(Context& ctx, std::string_view id, const ModalOptions& options, F&& body) {
  begin_modal(ctx, id, options);
  body();
  return end_modal(ctx);
}

// From inside a dialog's body: the dialog should close.
void close_modal(Context& ctx);
bool is_top_modal(const Context& ctx, std::string_view id);

// The layers beneath the dialogs, covering the content area.
ImDrawList* modal_blur_layer(Context& ctx);
void paint_modal_dim(Context& ctx, Color32 fill);

}  // namespace ui
