// The editor's side of a session opened off the UI thread: taking the whole
// session in once the loader has it, and starting on it.
//
// The editor that showed the preview starts over on the opened session as a
// fresh editor would: the same tabs, current tab, notices, lock and status,
// the explorer on the session's library, no selection and no history. No
// edit, command or save could happen in between, so nothing is lost.
#include <memory>
#include <utility>

#include "app/varovi_app.h"

namespace app {

void VaroviApp::take_session_load(ui::Context& ctx) {
  if (!loading_) return;
  if (!preview_shown_) {
    // The whole load starts on the next frame, once this one is on screen.
    preview_shown_ = true;
    ctx.request_repaint("session to open");
    return;
  }
  loading_->go();
  if (std::optional<SessionLoad::Opened> opened = loading_->try_take()) install_opened(ctx, std::move(*opened));
}

void VaroviApp::wait_for_session(ui::Context& ctx) {
  if (loading_) install_opened(ctx, loading_->wait());
}

void VaroviApp::install_opened(ui::Context& ctx, SessionLoad::Opened opened) {
  std::optional<std::string> read_error, notice;
  if (opened) {
    session = std::move(opened->session);
    notice = std::move(opened->notice);
  } else {
    // An unreadable session file leaves the default session.
    session = Session{};
    read_error = std::move(opened.error());
  }
  loading_.reset();

  // The explorer shown so far had no library.
  std::destroy_at(&explorer);
  std::construct_at(&explorer, start_explorer_ ? start_explorer_(ctx.repainter(), session)
                                               : explorer::Explorer::make(ctx.repainter(), session.workspace_root,
                                                                          session.expanded_folders));
  tabs.clear();
  current_tab = 0;
  selection = {};
  score.clear_selection();
  score.note_drag.reset();
  undo.clear();
  redo.clear();
  document_notice.reset();
  status_message.reset();
  close_popovers();
  DeferredStart start = deferred_start_ ? std::move(*deferred_start_) : DeferredStart{};
  deferred_start_.reset();
  start_on_session(ctx, std::move(read_error), std::move(start));
  if (notice) report_profile_notice(std::move(*notice));
}

}  // namespace app
