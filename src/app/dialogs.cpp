// The editor's dialogs in their drawing order, the backdrop beneath them, and
// the hosts of the settings, sound and profile dialogs:
//
//   1. Which dialogs are open, and the backdrop
//   2. The dialogs in order
//   3. General settings, sound and profile
#include <algorithm>
#include <utility>

#include "account/account_button.h"
#include "account/settings_sheet.h"
#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "book/open_repertoire.h"
#include "dialog/blur.h"
#include "playback/sound_popover.h"

namespace app {

// --- 1. Which dialogs are open, and the backdrop --------------------------------------------

bool VaroviApp::any_dialog_open() const {
  return chord_editor || start_dialog_open || repertoire.repertoire_open || player.popover_open || player.error ||
         chart_settings_open || general_settings_open || account_profile_open || creation || file_edit ||
         section_editor || sync_dialog_open || import.dialog_open || share.open;
}

void VaroviApp::dialog_backdrop(ui::Context& ctx, const ui::Frame& frame) {
  if (!any_dialog_open()) return;
  dialog::blur::paint_backdrop(ctx, frame.gpu_available ? std::optional(frame.target_format) : std::nullopt);
}

// --- 2. The dialogs in order ----------------------------------------------------------------

// A later dialog lies above an earlier one, and only the topmost reacts to
// Escape. The repertoire takes its place after the start screen as it comes.
void VaroviApp::draw_dialogs(ui::Context& ctx, ui::Rect content) {
  new_chart_host(ctx, content);
  sound_dialog(ctx, content);
  chord_editor_dialog(ctx, content);
  profile_dialog(ctx, content);
  general_settings_dialog(ctx, content);
  chart_settings_dialog(ctx, content);
  signature_popover_host(ctx);
  new_item_host(ctx, content);
  file_edit_host(ctx, content);
  section_editor_dialog(ctx, content);
  sync_dialog_host(ctx, content);
  import_dialog_host(ctx, content);
  share_dialog_host(ctx, content);
  book::repertoire_modal(*this, ctx);
}

// --- 3. General settings, sound and profile -------------------------------------------------

void VaroviApp::general_settings_dialog(ui::Context& ctx, ui::Rect content) {
  if (!general_settings_open) return;
  theme::Theme choice = session.theme;
  bool close = false, done = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kGeneralSettingsId, dialog_width(content.width(), kGeneralSettingsMax),
                  "General settings", close, [&] { account::settings_body(ctx, sign_out_requested, choice, done); });
  // A new theme takes effect and is saved in the frame of its click, whether
  // or not the dialog stays open.
  if (choice != session.theme) {
    session.theme = choice;
    choice.apply(ctx);
    save_session();
  }
  if (close || r.should_close || done) general_settings_open = false;
}

void VaroviApp::sound_dialog(ui::Context& ctx, ui::Rect content) {
  if (!player.popover_open && !player.error) return;
  playback::Player::Range range;
  if (selection.cursor && selection.anchor) {
    const std::size_t a = selection.cursor->first, b = *selection.anchor;
    range = playback::sequence::BarRange{std::min(a, b), std::max(a, b)};
  }
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kSoundDialogId, dialog_width(content.width(), kSoundDialogMax), playback::kSoundTitle,
                  close, [&] { playback::options_popover(ctx, player, range); });
  const bool closed = close || r.should_close;
  player.popover_open = !closed;
  if (closed) player.error.reset();
}

void VaroviApp::profile_dialog(ui::Context& ctx, ui::Rect content) {
  if (!account_profile_open) return;
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kProfileDialogId, dialog_width(content.width(), kProfileDialogMax), "Perfil", close,
                  [&] { account::profile_panel(*this, ctx); });
  if (close || r.should_close) account_profile_open = false;
}

}  // namespace app
