// The share jobs' bodies: the requests to the publishing service and to the
// links procedure, and what their replies mean. Each runs on its own thread,
// sends exactly one message and asks for a repaint.
//
//   1. Requests
//   2. Publishing
//   3. Listing and withdrawing
//   4. Fetching a shared chart
#include <mutex>
#include <thread>
#include <utility>

#include "account/cloud_service.h"
#include "account/session.h"
#include "json/utf8.h"
#include "net/http.h"
#include "share/pending_scores.h"
#include "share/share_state.h"

namespace share {

namespace {

// --- 1. Requests ---------------------------------------------------------------------------

constexpr std::chrono::milliseconds kTimeout{30'000};
constexpr std::size_t kMaxChartBytes = 4'194'304;
constexpr std::size_t kPublishReplyLimit = 1'024;
constexpr std::size_t kSharedChartLimit = 4'194'304;
// A withdrawal's reply body is never looked at: only its first bytes are taken.
constexpr std::size_t kIgnoredReplyLimit = 65'536;
constexpr std::string_view kNotUtf8 = "the reply is not UTF-8 text";

constexpr std::string_view kTooLarge = "La partitura supera el máximo de 4 MB.";
constexpr std::string_view kSignInAgain = "Vuelve a iniciar sesión para publicar en tu cuenta.";
constexpr std::string_view kNotShared = "No se pudo compartir la partitura: ";
constexpr std::string_view kUpdateVarnok = "Actualiza Varnok para gestionar los enlaces.";
constexpr std::string_view kInvalidReply = "La respuesta del servidor no es válida.";
constexpr std::string_view kUnreadableList = "No se pudo leer la lista de enlaces.";
constexpr std::string_view kNotWithdrawn = "No se pudo retirar el enlace. Inténtalo otra vez.";
constexpr std::string_view kNotOpened = "No se pudo abrir la partitura: ";

// "{site}/api/varnok", or with "/{id}" after it.
std::string service_address(std::string_view id = {}) {
  std::string address = account::SITE_URL() + "/api/varnok";
  if (!id.empty()) {
    address += '/';
    address += id;
  }
  return address;
}

net::Request request(net::Method method, std::string url, std::size_t body_limit) {
  return {.method = method, .url = std::move(url), .headers = {}, .body = {}, .timeout = kTimeout, .body_limit = body_limit};
}

ShareMessage failed(std::string_view prefix, std::string_view detail = {}) {
  return message::Failed{std::string(prefix) + std::string(detail)};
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

// --- 2. Publishing ---------------------------------------------------------------------------

ShareMessage publish_message(model::Chart chart, const account::SessionHandle& session) {
  // The dialog promises that the imported original stays private: the copy
  // goes without it.
  chart.notation.source.reset();
  auto text = chart.to_json();
  if (!text) return message::Failed{std::move(text.error())};
  if (text->size() > kMaxChartBytes) return failed(kTooLarge);

  net::Request post = request(net::Method::Post, service_address(), kPublishReplyLimit);
  post.headers = {{"Content-Type", "application/json"}, {"X-Varnok-Manage", "1"}};
  if (session) {
    std::expected<std::string, std::string> token;
    {
      // The lock is held only while the token is taken, a renewal included.
      std::lock_guard lock(session->mutex);
      token = session->session.fresh_access_token();
    }
    if (!token) return message::Failed{std::move(token.error())};
    post.headers.push_back({"Authorization", "Bearer " + *token});
  }
  post.body = std::move(*text);

  auto reply = net::send(post);
  if (!reply) {
    if (reply.error().kind == net::FailureKind::Status && reply.error().status == 401) return failed(kSignInAgain);
    return failed(kNotShared, reply.error().description);
  }
  if (!json::is_utf8(reply->body)) return failed(kNotShared, kNotUtf8);
  std::optional<Link> link = read_link_object(reply->body);
  if (!link) return failed(kUpdateVarnok);
  if (!is_link_id(link->id) || !is_link_secret(link->secret)) return failed(kInvalidReply);
  // The list shows the chart's own title, whatever the service calls it.
  link->title = chart.title;
  auto qr = encode_qr(account::SITE_URL() + "/varnok/" + link->id);
  if (!qr) return message::Failed{qr_error_text(qr.error())};
  return message::Published{std::move(*link), std::move(*qr)};
}

// --- 3. Listing and withdrawing --------------------------------------------------------------

ShareMessage list_message(const std::optional<std::string>& remove_id, const account::SessionHandle& session) {
  if (!session) return message::Failed{std::string(account::kSessionClosed)};
  json::Object params;
  params.insert("p_remove", remove_id ? json::Value(*remove_id) : json::Value());
  auto reply = account::rpc(session, "varnok_my_links", json::Value(std::move(params)));
  if (!reply) return message::Failed{std::move(reply.error())};
  std::optional<std::vector<Link>> links = links_of_value(*reply);
  if (!links) return failed(kUnreadableList);
  // The service keeps the keys: only the ids are checked here.
  std::erase_if(*links, [](const Link& link) { return !is_link_id(link.id); });
  return message::Links{std::move(*links)};
}

ShareMessage remove_message(const std::string& id, const std::string& secret, std::vector<Link> links) {
  net::Request del = request(net::Method::Delete, service_address(id), kIgnoredReplyLimit);
  del.headers = {{"X-Varnok-Remove", secret}};
  auto reply = net::send(del);
  // A copy the service no longer has is as good as withdrawn; a long reply
  // body came with a status below 400.
  const bool done = reply || reply.error().kind == net::FailureKind::Body ||
                    (reply.error().kind == net::FailureKind::Status && reply.error().status == 404);
  if (!done) return failed(kNotWithdrawn);
  std::erase_if(links, [&](const Link& link) { return link.id == id; });
  return message::Links{std::move(links)};
}

// --- 4. Fetching a shared chart --------------------------------------------------------------

ShareMessage fetch_message(const std::string& id) {
  auto reply = net::send(request(net::Method::Get, service_address(id), kSharedChartLimit));
  if (!reply) return failed(kNotOpened, reply.error().description);
  if (!json::is_utf8(reply->body)) return failed(kNotOpened, kNotUtf8);
  auto chart = model::Chart::from_json(reply->body);
  if (!chart) return message::Failed{std::move(chart.error())};
  return message::Opened{id, std::move(*chart)};
}

}  // namespace

void publish(PublishStart start) {
  answer(start.sender, start.repaint, publish_message(std::move(start.chart), start.session));
}

void list_links(ListStart start) { answer(start.sender, start.repaint, list_message(start.remove_id, start.session)); }

void remove_link(RemoveStart start) {
  answer(start.sender, start.repaint, remove_message(start.id, start.secret, std::move(start.links)));
}

void fetch_shared(FetchStart start) { answer(start.sender, start.repaint, fetch_message(start.id)); }

ShareJobs thread_jobs() {
  return {on_thread(&fetch_shared), on_thread(&publish), on_thread(&list_links), on_thread(&remove_link)};
}

}  // namespace share
