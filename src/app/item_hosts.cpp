// The hosts of the start dialog and of the library's item and sync dialogs:
// each draws its dialog while its field is set and turns the results into
// explorer requests and document opens after the frame.
#include <imgui.h>

#include <utility>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "explorer/item_dialogs.h"
#include "start/apply_choice.h"
#include "start/start_page.h"
#include "sync/status_dialog.h"

namespace app {

// The choice made in the body is kept in a local and applied after the dialog has been drawn,
// because apply_choice works on the whole app.
void VaroviApp::new_chart_host(ui::Context& ctx, ui::Rect content) {
  if (!start_dialog_open) return;
  start::StartChoice choice = start::StartChoice::None;
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kStartDialogId, dialog_width(content.width(), kStartDialogMax), "Crear", close,
                  [&] { choice = start::start_page(ctx, start_templates_page, false, false); });
  if (close || r.should_close) start_dialog_open = false;
  if (choice != start::StartChoice::None) start::apply_choice(*this, choice, ctx);
}

// The dialog edits a copy of the creation's fields, which is written back each frame, so the typed
// name lasts from one frame to the next.
void VaroviApp::new_item_host(ui::Context& ctx, ui::Rect content) {
  if (!creation) return;
  CreationState state{.name = creation->name, .focus_request = creation->focus_request};
  const bool folder = creation->kind == Creation::Kind::Folder;
  const explorer::CreationDialog dialog{
      creation->folder, folder ? explorer::CreationDialog::Kind::Folder : explorer::CreationDialog::Kind::Chart};
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kNewItemDialogId, dialog_width(content.width(), kNewItemDialogMax),
                  explorer::creation_title(dialog.kind), close, [&] { app::new_item_dialog(ctx, state); });
  // Written back before the submission is handled, since creation_request reads the name from
  // creation.
  creation->name = std::move(state.name);
  creation->focus_request = state.focus_request;
  if (state.submitted) {
    // A rejected name leaves creation set: the dialog stays open with the text as typed, and the
    // reason goes to the status message.
    std::expected<explorer::ExplorerRequest, std::string> request = explorer::creation_request(dialog, creation->name);
    if (!request) {
      status_message = std::move(request.error());
    } else {
      // Opened when the explorer reports the new file.
      if (const auto* write = std::get_if<explorer::request::Write>(&*request)) pending_open = write->path;
      // The path has to be read above, because send takes the request by move. Folder or chart,
      // the dialog ends here.
      explorer.send(std::move(*request));
      creation.reset();
    }
  }
  if (close || r.should_close) creation.reset();
}

// Like new_item_host, this draws from a copy. The app's mode is translated into the explorer's own
// enum, where whatever isn't Delete becomes Rename.
void VaroviApp::file_edit_host(ui::Context& ctx, ui::Rect content) {
  if (!file_edit) return;
  FileEditState state{.dialog = {file_edit->path, file_edit->mode == FileEditDialog::Mode::Delete
                                                      ? explorer::FileEditDialog::Mode::Delete
                                                      : explorer::FileEditDialog::Mode::Rename},
                      .rename_text = file_edit->text,
                      .focus_request = file_edit->focus_request};
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kFileEditDialogId, dialog_width(content.width(), kFileEditDialogMax),
                  explorer::file_edit_title(state.dialog.mode), close, [&] { app::file_edit_dialog(ctx, state); });
  file_edit->text = state.rename_text;
  file_edit->focus_request = state.focus_request;
  // Escape cancels the rename or delete even under another dialog: the
  // press kept for the topmost dialog is taken here.
  if (take_claimed_escape(ctx) || ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Escape)) {
    // keyboard_step returns early while file_edit is set, so it leaves this key press alone.
    state.cancelled = true;
  }
  if (state.confirmed) {
    // On success the dialog ends at once, even if it was cancelled in the same frame. On failure
    // it stays open for another try, and an empty error leaves the status message as it is.
    if (std::expected<void, std::string> done = explorer::confirm_file_edit(explorer, state.dialog, file_edit->text)) {
      file_edit.reset();
      return;
    } else if (!done.error().empty()) {
      status_message = std::move(done.error());
    }
  }
  // Reached after a failed confirmation too, so closing or cancelling still discards the edit.
  if (close || r.should_close || state.cancelled) file_edit.reset();
}

void VaroviApp::sync_dialog_host(ui::Context& ctx, ui::Rect content) {
  if (!sync_dialog_open) return;
  // The body works on this frame's copy of the newest status.
  const library_sync::Status shown = sync.status;
  // Filled by the body and acted on after the dialog has been drawn. The default values stand if
  // the body doesn't run.
  library_sync::PopoverRequests asked;
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kSyncDialogId, dialog_width(content.width(), kSyncDialogMax), "Shared library", close,
                  [&] { asked = library_sync::status_popover(ctx, shown, sync, session.workspace_root); });
  if (close || r.should_close || asked.close) sync_dialog_open = false;
  // Independent of closing: the popover can ask for a document while the dialog stays open.
  if (asked.open) open_path(*asked.open);
}

}  // namespace app
