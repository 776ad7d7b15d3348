// The repertoire's steps of the frame: the catalog sync and live mode; and
// the start-up of the repertoire and share state.
//
//   1. Start-up
//   2. The catalog sync
//   3. Live mode
//   4. Opening a library chart
#include <algorithm>

#include "account/cloud_service.h"
#include "account/session.h"
#include "app/varovi_app.h"
#include "book/live_controls.h"
#include "native/shim/shim.h"
#include "share/share_dialog.h"
#include "storage/path_match.h"

namespace app {

// --- 1. Start-up -----------------------------------------------------------------------

RepertSeams with_program_defaults(RepertSeams seams) {
  // Each slot is tested on its own, so a test can replace one and keep the program's own for the
  // others.
  if (!seams.clock) seams.clock = [] { return std::chrono::steady_clock::now(); };
  if (!seams.catalog_sync) seams.catalog_sync = book::thread_sync_starter(&account::rpc);
  // The share jobs are filled one by one too: a caller that gives only `fetch` still gets the
  // default publish, list and remove.
  share::ShareJobs defaults = share::thread_jobs();
  if (!seams.share_jobs.fetch) seams.share_jobs.fetch = defaults.fetch;
  if (!seams.share_jobs.publish) seams.share_jobs.publish = defaults.publish;
  if (!seams.share_jobs.list) seams.share_jobs.list = defaults.list;
  if (!seams.share_jobs.remove) seams.share_jobs.remove = defaults.remove;
  if (!seams.export_document) seams.export_document = exporting::export_document;
  if (!seams.print_pdf) seams.print_pdf = varnok_print_pdf;
  if (!seams.copy_url) seams.copy_url = share::copy_url;
  if (!seams.open_site_page) seams.open_site_page = &account::open_site_page;
  return seams;
}

// The seams are completed first because load_repertoire takes its clock from them, and
// `links_file` is set before load_links dereferences it.
void VaroviApp::start_repertoire_and_share(ui::Context& ctx, RepertSeams seams) {
  repert_seams = with_program_defaults(std::move(seams));
  share.links_file = store.folder() / share::kLinksFile;
  share.links = share::load_links(*share.links_file);
  share.repaint = ctx.repainter();
  repertoire = book::load_repertoire(store.folder(), repert_seams.clock);
}

void VaroviApp::follow_catalog_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  book::follow_rename(repertoire, store.library_dir(), from, to);
}

// --- 2. The catalog sync -----------------------------------------------------------------

void VaroviApp::step_repertoire_sync(ui::Context& ctx) {
  book::step_repertoire_sync(repertoire, account_session, repert_seams.catalog_sync, ctx.repainter());
}

// --- 3. Live mode -------------------------------------------------------------------------

void VaroviApp::step_live_mode(ui::Context& ctx, ui::Rect area) {
  // While a chart asked for by live mode is still opening, the step ends here. Zen Mode is off
  // during that time, so reaching the test below would drop the setlist.
  if (live_pending_path) {
    const bool shown = session.active_file && storage::same_path(*session.active_file, *live_pending_path);
    // The path alone is not enough: the file may already be the active one while the worker's
    // answer is outstanding. An open held back behind a save (`deferred_open`) also keeps the step
    // waiting.
    if (shown && !pending_open) {
      live_pending_path.reset();
      if (!session.zen) toggle_zen(ctx);
    } else if (!pending_open && !deferred_open) {
      // The open ended without showing the chart.
      live_pending_path.reset();
      live_setlist.reset();
    }
    return;
  }
  // Leaving Zen Mode by whatever route ends live mode, since the setlist lives only as long as Zen
  // Mode once its chart is shown.
  if (!session.zen) {
    live_setlist.reset();
    return;
  }
  if (!live_setlist) return;
  // The controls get the current index and a copy to change; a copy that differs afterwards is the
  // request for another song.
  std::size_t index = live_index;
  bool exit = false;
  book::live_controls(ctx, area, live_index, index, *live_setlist, exit);
  if (index != live_index) {
    const std::string& entry = (*live_setlist)[index];
    const std::filesystem::path path = store.library_dir() / entry;
    const bool found = std::ranges::any_of(repertoire.songs, [&](const book::SongEntry& song) {
      return catalog_sync::same_catalog_path(song.path, entry);
    });
    if (found) {
      live_index = index;
      live_pending_path = path;
      // Zen Mode has to be left first, because open_path returns at once in it. The pending path
      // set above carries the setlist through the frames until the chart shows and Zen Mode is
      // turned on again.
      toggle_zen(ctx);
      open_path(path);
    } else {
      // Leaving Zen Mode saves the session, which puts the document's notice
      // in the message line: the message comes after it.
      toggle_zen(ctx);
      status_message = std::string(kShowUnavailable);
    }
  } else if (exit) {
    toggle_zen(ctx);
  }
}

}  // namespace app
