/*
 * Starts the share jobs, builds link addresses and decides what a request for the links list does.
 * The receiver in the state doubles as the busy mark: while it is set, spawn_worker starts nothing
 * new. With a session the list job also carries the withdrawal; a guest's links live in the state,
 * so only a withdrawal needs a job.
 */
#include "share/share_state.h"

#include <utility>

#include "account/cloud_service.h"

namespace share {

namespace {

std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

ShareSender start_job(ShareState& state) {
  auto [sender, receiver] = channel::channel<ShareMessage>();
  state.job.emplace(std::move(receiver));
  return std::move(sender);
}

std::string public_address(std::string_view id) {
  std::string address = account::SITE_URL();
  address += "/varnok/";
  address += id;
  return address;
}

void save_links(ShareState& state) {
  if (state.session || !state.links_file) return;
  if (auto written = write_links(*state.links_file, state.links); !written) {
    state.message = fill(kLinksNotSaved, written.error());
  }
}

void spawn_worker(ShareState& state, std::optional<std::string> remove_id, const ShareJobs& jobs) {
  if (state.job) {
    state.open = true;
    return;
  }
  state.links_mode = true;
  state.open = true;
  state.pending_chart.reset();
  state.published.reset();
  state.confirm_id.reset();
  state.title_text.clear();
  state.message.clear();
  if (state.session) {
    // start_job runs only once the slot is known to be filled, so an empty slot leaves the state
    // without a job.
    if (jobs.list) jobs.list({start_job(state), std::move(remove_id), state.session, state.repaint});
    return;
  }
  if (!remove_id) return;
  for (const Link& link : state.links) {
    if (link.id != *remove_id) continue;
    if (jobs.remove) jobs.remove({start_job(state), link.id, link.secret, state.links, state.repaint});
    return;
  }
}

}  // namespace share
