// Saving the current document and the session.
//
// Saving has no timer: every applied edit, undo and redo sends a Write of the
// current file to the explorer worker and hands the session, which holds
// every open tab with its chart, to the session writer.
#include "app/varovi_app.h"

namespace app {

void VaroviApp::request_save() {
  if (loading() || pending_open || import_pending(session.chart) || !session.active_file) return;
  session.document_dirty = true;  // until the worker confirms the write
  send_write(*session.active_file, session.chart);
}

void VaroviApp::save_session() {
  // The unreadable session file stays as it is until it has been copied
  // aside, and nothing replaces the file before the whole session is in.
  if (locked || loading()) return;
  store_current_tab();
  session.tabs.clear();
  for (const Tab& tab : tabs) session.tabs.push_back({tab.chart, tab.file, tab.document_dirty});
  session.active_tab = current_tab;
  writer_.submit(session);
  // The message a successful write leaves; a failure replaces it when its
  // answer comes in.
  status_message = document_notice;
}

void VaroviApp::take_session_writes() {
  for (SessionWriter::Written& w : writer_.take_written()) {
    if (!w.outcome) {
      status_message = w.outcome.error();
      record_save_error(std::move(w.outcome.error()));
    } else if (save_error) {
      // A later write succeeded: the failure is no longer true.
      if (status_message == save_error) status_message = document_notice;
      save_error.reset();
    }
  }
}

void VaroviApp::finish_session_writes() {
  writer_.wait();
  take_session_writes();
}

}  // namespace app
