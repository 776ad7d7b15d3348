#include "share/publishing_stand_in.h"

#include <cstdio>

namespace share_test {

namespace {

using test_support::HttpReply;
using test_support::HttpRequest;

// Without the leading slash, because it is compared with the request's path() and not with its
// target.
constexpr std::string_view kApi = "api/varnok";

// Fills from the right and keeps zeros in front: 26 with 4 digits gives 001a.
std::string hex_of(unsigned n, std::size_t digits) {
  std::string out(digits, '0');
  for (std::size_t i = digits; i-- > 0 && n > 0; n /= 16) out[i] = "0123456789abcdef"[n % 16];
  return out;
}

}  // namespace

PublishingStandIn::PublishingStandIn() : model_(std::make_shared<Model>()) {
  http_ = std::make_unique<test_support::HttpStandIn>(
      [model = model_](const HttpRequest& request) { return answer(*model, request); });
}

void PublishingStandIn::force_publish(HttpReply reply) {
  std::lock_guard lock(model_->mutex);
  model_->forced_publish = std::move(reply);
}

void PublishingStandIn::force_link(HttpReply reply) {
  std::lock_guard lock(model_->mutex);
  model_->forced_link = std::move(reply);
}

void PublishingStandIn::add_copy(const std::string& id, const std::string& secret, std::string body) {
  std::lock_guard lock(model_->mutex);
  // An id that is already there gets the new key and body.
  model_->copies[id] = {secret, std::move(body)};
}

std::optional<std::string> PublishingStandIn::copy(const std::string& id) const {
  std::lock_guard lock(model_->mutex);
  const auto found = model_->copies.find(id);
  if (found == model_->copies.end()) return std::nullopt;
  return found->second.body;
}

std::size_t PublishingStandIn::copies() const {
  std::lock_guard lock(model_->mutex);
  return model_->copies.size();
}

HttpReply PublishingStandIn::answer(Model& model, const HttpRequest& request) {
  std::lock_guard lock(model.mutex);
  const std::string path = request.path();
  if (path == kApi) {
    if (request.method != "POST") return {.status = 405};
    // Returned before the counter moves, so a forced publish uses up no id.
    if (model.forced_publish) return *model.forced_publish;
    const unsigned n = model.next++;
    // The key has 6 + 58 = 64 digits and starts with capitals, so a client that accepts only small
    // letters would fail.
    const std::string id = hex_of(n, 32), secret = "ABCDEF" + hex_of(n, 58);
    model.copies[id] = {secret, request.body};
    return {.status = 201,
            .body = "{\"id\":\"" + id + "\",\"title\":\"" + std::string(kServiceTitle) + "\",\"secret\":\"" + secret +
                    "\",\"url\":\"/varnok/" + id + "\"}"};
  }
  // An address that ends right after the slash has no id and is a 404 as well.
  if (path.size() <= kApi.size() + 1 || path.compare(0, kApi.size() + 1, std::string(kApi) + "/") != 0) {
    return {.status = 404};
  }
  // Comes before the look at id and method, so it also answers for copies that do not exist.
  if (model.forced_link) return *model.forced_link;
  const std::string id = path.substr(kApi.size() + 1);
  const auto found = model.copies.find(id);
  if (found == model.copies.end()) return {.status = 404};
  if (request.method == "GET") return {.status = 200, .body = found->second.body};
  if (request.method == "DELETE") {
    // The key must match exactly, capitals included; without the header the answer is 403 too, and
    // the copy stays.
    if (request.header("X-Varnok-Remove") != found->second.secret) return {.status = 403};
    model.copies.erase(found);
    return {.status = 204, .content_type = ""};
  }
  return {.status = 405};
}

}  // namespace share_test
