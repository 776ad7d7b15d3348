#include "share/share_state.h"

#include <thread>
#include <utility>

namespace share {

namespace {

// No HTTP client is part of the program yet: every call to the publishing
// service fails the way an unreachable service does.
constexpr std::string_view kNoService = "the publishing service is not available";

std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

void answer(ShareSender& sender, const ui::Repainter& repaint, ShareMessage message) {
  // A job whose editor has gone still ends; its answer is dropped.
  sender.send(std::move(message));
  repaint.request("share job answered");
}

template <class Start>
std::function<void(Start)> on_thread(void (*body)(Start)) {
  return [body](Start start) { std::thread(body, std::move(start)).detach(); };
}

}  // namespace

void fetch_shared(FetchStart start) {
  answer(start.sender, start.repaint, message::Failed{fill("No se pudo abrir la partitura: {}", kNoService)});
}

void publish(PublishStart start) {
  answer(start.sender, start.repaint, message::Failed{fill("No se pudo compartir la partitura: {}", kNoService)});
}

void list_links(ListStart start) {
  answer(start.sender, start.repaint, message::Failed{"No se pudo leer la lista de enlaces."});
}

void remove_link(RemoveStart start) {
  answer(start.sender, start.repaint, message::Failed{"No se pudo retirar el enlace. Inténtalo otra vez."});
}

ShareJobs thread_jobs() {
  return {on_thread(&fetch_shared), on_thread(&publish), on_thread(&list_links), on_thread(&remove_link)};
}

ShareSender start_job(ShareState& state) {
  auto [sender, receiver] = channel::channel<ShareMessage>();
  state.job.emplace(std::move(receiver));
  return std::move(sender);
}

std::string public_address(const ShareState& state, std::string_view id) {
  std::string address = state.site_url;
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
