// The frame every editor dialog shares: a dark card with a header (title and
// close button), the dialog's own body in a scroll area, and a footer saying
// that Escape closes it, over the blurred and dimmed editor.
//
//   bool close = false;
//   const float width = app::dialog_width(content.width(), app::kChordEditorMax);
//   const ui::ModalResponse r = app::show_dialog(ctx, content, "chord_editor", width, "Edit chord", close,
//                                                [&] { ...the body... });
//   if (close || r.should_close) ...close the dialog...;
//
// A dialog closes on its close button, on a click beside it, when a widget
// inside asks (ui::close_modal), or on Escape while it is the topmost dialog
// and no popup is open. The keyboard step runs before the dialogs are drawn,
// so the frame first takes that Escape for the topmost dialog
// (`claim_dialog_escape`), and the editor's shortcuts never see it.
#pragma once

#include <string_view>

#include "dialog/card.h"
#include "ui/context.h"
#include "ui/modal.h"

namespace app {

// The dialogs of the editor, by id, with their widest width; they are drawn
// in this order, a later one above an earlier one.
inline constexpr std::string_view kStartDialogId = "new_chart";
inline constexpr std::string_view kSoundDialogId = "varnok-sound";
inline constexpr std::string_view kChordEditorId = "chord_editor";
inline constexpr std::string_view kProfileDialogId = "account_profile";
inline constexpr std::string_view kGeneralSettingsId = "general_settings";
inline constexpr std::string_view kChartSettingsId = "chart_settings";
inline constexpr std::string_view kNewItemDialogId = "new_explorer_item";
inline constexpr std::string_view kFileEditDialogId = "explorer_file_edit";
inline constexpr std::string_view kSectionEditorId = "section_editor";
inline constexpr std::string_view kSyncDialogId = "sync_dialog";
inline constexpr std::string_view kImportDialogId = "import_dialog";
inline constexpr std::string_view kShareDialogId = "share_score";
// The repertoire window, drawn by the repertoire's own module on this frame.
inline constexpr std::string_view kRepertoireDialogId = "repertoire";

inline constexpr float kStartDialogMax = 396;
inline constexpr float kSoundDialogMax = 336;
inline constexpr float kChordEditorMax = 440;
inline constexpr float kProfileDialogMax = 360;
inline constexpr float kGeneralSettingsMax = 360;
inline constexpr float kChartSettingsMax = 420;
inline constexpr float kNewItemDialogMax = 380;
inline constexpr float kFileEditDialogMax = 420;
inline constexpr float kSectionEditorMax = 360;
inline constexpr float kSyncDialogMax = 460;
inline constexpr float kImportDialogMax = 520;
inline constexpr float kShareDialogMax = 330;

// One of the ids above (the repertoire's frame is drawn by its own module).
bool is_editor_dialog(std::string_view id);

// clamp(content width − 64, 180, max_width).
float dialog_width(float content_width, float max_width);

// The dialogs' one dark look, whatever the theme.
ui::Style dialog_style();

// The title at 15 points.
void dialog_title(ui::Context& ctx, std::string_view title);
// The header row from `left`, `width` wide: the title, and the close button
// at the right end, which writes into `close_requested`.
void dialog_header(ui::Context& ctx, std::string_view title, float left, float width, bool& close_requested);
// The key cap "Esc", and the key cap with "Close" (dialog/card.h).
using dialog::escape_hint;
using dialog::escape_key_cap;
// The footer from `left`, `width` wide, with the hint; returns its rectangle.
ui::Rect dialog_footer(ui::Context& ctx, float left, float width);

// One dialog's layout between its two halves: `begin` opens the modal
// window, sets the look, draws the header and opens the body's scroll area;
// `end` closes the body, draws the footer and the card behind all of it, and
// ends the modal window.
class DialogLayout {
 public:
  DialogLayout(ui::Context& ctx, ui::Rect content, std::string_view id, float width, std::string_view title,
               bool& close_requested);
  ~DialogLayout();
  DialogLayout(const DialogLayout&) = delete;
  DialogLayout& operator=(const DialogLayout&) = delete;
  // Ends the dialog; the modal's verdict, Escape taken for it by
  // `claim_dialog_escape` included.
  ui::ModalResponse end();

 private:
  ui::Context* ctx_;
  std::string_view id_;
  float width_;
  ui::Vec2 origin_;
  std::size_t first_shape_ = 0;
  bool ended_ = false;
};

template <class F>
ui::ModalResponse show_dialog(ui::Context& ctx, ui::Rect content, std::string_view id, float width,
                              std::string_view title, bool& close_requested, F&& body) {
  DialogLayout layout(ctx, content, id, width, title, close_requested);
  body();
  return layout.end();
}

// Before a combo box: its list shows `rows` entries of the dialog's
// selectable rows before it scrolls (the toolkit's own estimate is for
// lower rows).
void fit_list_rows(ui::Context& ctx, std::size_t rows);

// At the keyboard step: while an editor dialog was the topmost modal in the
// last frame and no popup is open, Escape without modifiers is consumed here
// and kept for that dialog. True when it was.
bool claim_dialog_escape(ui::Context& ctx);
// Takes the Escape kept by `claim_dialog_escape` before the topmost dialog
// sees it, for a dialog below that answers Escape itself. True when there
// was one.
bool take_claimed_escape(ui::Context& ctx);

}  // namespace app
