/*
 * Trades commits with the cloud service over HTTP until the service has no more pages. `exchange`
 * builds the request body, `post` adds the credentials and sends it, `parse_revision` reads the
 * reply and `take_page` stores its pack in the library's repository. The head of each page becomes
 * the starting point of the next request. Any failed step ends the loop with its error text, and
 * packs already written are not rolled back.
 */
#include "sync/cloud_exchange.h"

#include <git2.h>

#include <mutex>

#include "json/text_record.h"
#include "json/write.h"
#include "net/http.h"
#include "notation/base64.h"
#include "sync/pack.h"

namespace cloud_sync {

namespace {

constexpr std::string_view kSignInAgain = "Vuelve a iniciar sesión para sincronizar.";
constexpr std::string_view kNoProgress = "Cloud history did not advance";

constexpr json::TextField<Revision> kRevisionFields[] = {
    {"head", json::kRequired, [](json::Reader& r, Revision& v) { return json::read_into(r, v.head); }},
    {"pack", json::kRequired, [](json::Reader& r, Revision& v) { return json::read_into(r, v.pack); }},
    {"more", json::kRequired, [](json::Reader& r, Revision& v) { return json::read_into(r, v.more); }}};

// The bearer of one request: the account's access token, renewed when due,
// or the service's public key when no account is signed in.
std::expected<std::string, std::string> bearer_token(const library_sync::Cloud& cloud) {
  // Both the optional and the handle inside it are tested, so an empty handle also falls back to
  // the public key.
  if (!cloud.session || !*cloud.session) return cloud.api_key;
  account::SharedSession& shared = **cloud.session;
  // Held until the return, so a token renewal is covered as well, but released before `post` sends
  // anything: a slow transfer does not block others using the session.
  std::lock_guard lock(shared.mutex);  // only around taking the token
  return shared.session.fresh_access_token();
}

std::expected<std::string, std::string> post(const library_sync::Cloud& cloud, const std::string& body) {
  auto bearer = bearer_token(cloud);
  // A failed token renewal ends the request before anything is sent.
  if (!bearer) return std::unexpected(std::move(bearer.error()));
  net::Request request;
  request.method = net::Method::Post;
  request.url = cloud.url + "/rest/v1/rpc/varnok_exchange";
  request.headers = {{"apikey", cloud.api_key},
                     {"Authorization", "Bearer " + *bearer},
                     {"Content-Type", "application/json"}};
  request.body = body;
  request.timeout = kRequestTimeout;
  request.body_limit = kReplyLimit;
  auto reply = net::send(request);
  if (!reply) {
    const net::Failure& failure = reply.error();
    // The status is looked at only when the failure is of the Status kind; other failures pass on
    // the client's own description.
    if (failure.kind == net::FailureKind::Status && (failure.status == 401 || failure.status == 403)) {
      return std::unexpected(std::string(kSignInAgain));
    }
    return std::unexpected(failure.description);
  }
  return std::move(reply->body);
}

std::string git_message() {
  // libgit2 keeps the last error per thread and later calls may replace it, so this must be called
  // right after the failing call. The returned string is a copy.
  const git_error* error = git_error_last();
  return error != nullptr && error->message != nullptr ? error->message : "unknown libgit2 error";
}

// The head must now be a commit of the repository.
std::expected<void, std::string> require_commit(const library_sync::Library& library, const library_sync::Oid& head) {
  git_oid id;
  std::copy(head.bytes.begin(), head.bytes.end(), id.id);
  git_commit* commit = nullptr;
  // The lookup fails when the object is missing and also when the id names something other than a
  // commit.
  if (git_commit_lookup(&commit, library.repository(), &id) != 0) return std::unexpected(git_message());
  git_commit_free(commit);
  return {};
}

// Stores one page: its pack, then checks that its head arrived with it.
std::expected<library_sync::Oid, std::string> take_page(library_sync::Library& library, const Revision& page) {
  auto head = library_sync::parse_oid(page.head);
  if (!head) return std::unexpected(std::move(head.error()));
  // An empty pack is valid: the head must then already be in the repository, which the check below
  // establishes.
  if (!page.pack.empty()) {
    std::optional<std::vector<std::uint8_t>> pack = notation::base64::decode(page.pack);
    if (!pack) return std::unexpected(std::string("Invalid base64 in the cloud pack"));
    if (auto stored = library_sync::write_pack(library, *pack); !stored) return std::unexpected(stored.error());
  }
  // Must follow write_pack, since a new head becomes visible only once its pack is stored.
  if (auto present = require_commit(library, *head); !present) return std::unexpected(std::move(present.error()));
  return *head;
}

}  // namespace

std::string request_json(const RequestBody& body) {
  std::string out;
  // The 160 covers the fixed part: 59 characters of keys and punctuation plus two heads of 40
  // digits make 139. It only sets capacity, so longer or escaped text still fits.
  out.reserve(160 + body.payload.size() + body.lib.size() + body.secret.size());
  json::CompactWriter w(out);
  w.begin_object();
  w.key("base");
  w.string(body.base);
  w.key("lib");
  w.string(body.lib);
  w.key("payload");
  w.string(body.payload);
  w.key("proposed");
  w.string(body.proposed);
  w.key("secret");
  w.string(body.secret);
  w.end_object();
  return out;
}

std::expected<Revision, std::string> parse_revision(std::string_view text) {
  auto revision = json::read_text_document(text, "struct Revision", kRevisionFields);
  if (!revision) return std::unexpected(revision.error().text());
  return std::move(*revision);
}

std::expected<library_sync::Oid, std::string> exchange(const library_sync::Cloud& cloud, library_sync::Library& library,
                                                       const ExchangeRequest& request) {
  RequestBody body{request.known.value_or(std::string()), request.library_id,
                   notation::base64::encode(request.pack), request.head, request.token};
  for (;;) {
    auto reply = post(cloud, request_json(body));
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto page = parse_revision(*reply);
    if (!page) return std::unexpected(std::move(page.error()));
    auto head = take_page(library, *page);
    if (!head) return head;
    if (!page->more) return head;
    // With base A, a page with head B and "more" moves the base to B; a second page with head B
    // and "more" stops here instead of asking the same question again.
    if (page->head == body.base) return std::unexpected(std::string(kNoProgress));
    body.base = page->head;
    // Follow-up requests propose the service's own head with no payload, so the pack is uploaded
    // only once; `lib` and `secret` stay as they were.
    body.proposed = page->head;
    body.payload.clear();
  }
}

}  // namespace cloud_sync
