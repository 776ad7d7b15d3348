// Shared-score links and share jobs in the frame: taking a queued id, the
// job's one result, and storing a received chart in the library.
//
//   1. The queue and the job's result
//   2. The dialog
//   3. Storing a received chart
#include <system_error>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "explorer/save.h"
#include "share/chart_name.h"
#include "share/pending_scores.h"
#include "share/share_dialog.h"
#include "storage/file_io.h"
#include "sync/library_lock.h"

namespace app {

// --- 1. The queue and the job's result -----------------------------------------------------

void VaroviApp::step_shared_scores(ui::Context& ctx) {
  // A publish the dialog no longer offers is dropped.
  if (!share.open) share.pending_chart.reset();

  // An incoming link never replaces a chart about to be published.
  if (!share.job && !(share.open && share.pending_chart)) {
    if (std::optional<std::string> id = share::take_pending_score_id()) {
      share.links_mode = false;
      share.title_text.clear();
      share.message = std::string(share::kOpening);
      share::ShareSender sender = share::start_job(share);
      share.open = true;
      share.published.reset();
      if (repert_seams.share_jobs.fetch) repert_seams.share_jobs.fetch({std::move(sender), std::move(*id), share.repaint});
    }
  }

  // A result waits in its channel while the user's own open is under way.
  if (!share.job || pending_open || deferred_open) return;
  std::optional<share::ShareMessage> message = share.job->try_recv();
  if (!message) {
    if (!share.job->disconnected()) return;
    // Every job sends one message; one that ended without it must not hold
    // the queue for ever.
    message = share::message::Failed{std::string(share::kJobEnded)};
  }
  share.job.reset();
  ctx.request_repaint("share job result");
  apply_share_message(ctx, std::move(*message));
}

void VaroviApp::apply_share_message(ui::Context& ctx, share::ShareMessage message) {
  if (auto* links = std::get_if<share::message::Links>(&message)) {
    share.links = std::move(links->links);
    share::save_links(share);
  } else if (auto* published = std::get_if<share::message::Published>(&message)) {
    share.message.clear();
    share.published = share::PublishedLink{share::public_address(published->link.id), std::move(published->qr)};
    // A signed-in user's links live on the service.
    if (!share.session) {
      share.links.push_back(std::move(published->link));
      share::save_links(share);
    }
  } else if (auto* failed = std::get_if<share::message::Failed>(&message)) {
    share.message = std::move(failed->text);
    share.open = true;
  } else if (auto* opened = std::get_if<share::message::Opened>(&message)) {
    share.open = false;
    store_shared_chart(ctx, opened->id, opened->chart);
  }
}

void VaroviApp::start_publish() {
  if (share.job || !share.pending_chart) return;
  model::Chart chart = std::move(*share.pending_chart);
  share.pending_chart.reset();
  share.message = std::string(share::kCreating);
  share::ShareSender sender = share::start_job(share);
  share.open = true;
  share.published.reset();
  if (repert_seams.share_jobs.publish) {
    repert_seams.share_jobs.publish({std::move(sender), std::move(chart), share.session, share.repaint});
  }
}

// --- 2. The dialog ------------------------------------------------------------------------------

void VaroviApp::share_dialog_host(ui::Context& ctx, ui::Rect content) {
  if (!share.open) return;
  share::ShareRequests requests;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kShareDialogId, dialog_width(content.width(), kShareDialogMax),
                  share::dialog_title(share), requests.close_requested, [&] { share::share_dialog(ctx, share, requests); });
  if (requests.close_requested || r.should_close) share.open = false;
  if (requests.copy && repert_seams.copy_url) repert_seams.copy_url(*requests.copy);
  if (requests.open_page && repert_seams.open_site_page) repert_seams.open_site_page(*requests.open_page);
  if (requests.remove_request || requests.links_requested) {
    share::spawn_worker(share, std::move(requests.remove_request), repert_seams.share_jobs);
  }
  if (requests.publish_requested) start_publish();
  // Closing drops the offer to publish, never a running job.
  if (!share.open) share.pending_chart.reset();
}

// --- 3. Storing a received chart --------------------------------------------------------------

void VaroviApp::store_shared_chart(ui::Context& ctx, const std::string& id, const model::Chart& chart) {
  const std::filesystem::path library = store.library_dir();
  const std::filesystem::path path = library / share::shared_chart_file_name(chart.title, id);
  {
    // The frame waits here while a sync pass or the file worker holds the lock.
    auto lock = library_sync::LibraryLock::acquire(library);
    if (!lock) {
      status_message = std::move(lock.error());
      return;
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) {
      status_message = storage::with_path(path, ec.message());
      return;
    }
    // The same link opened again finds its file: it is opened, not rewritten.
    if (!exists) {
      if (auto created = explorer::create_chart_file(path, chart); !created) {
        status_message = std::move(created.error());
        return;
      }
    }
  }
  explorer.refresh();
  sync.sync_now();
  if (session.zen) toggle_zen(ctx);
  open_path(path);
}

}  // namespace app
