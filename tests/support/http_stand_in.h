// Stand-ins of outside HTTP services on 127.0.0.1, for tests.
//
// `HttpStandIn` is a small HTTP/1.1 server: each request is handed to the
// test's handler on its own thread and answered with one reply, after which
// the connection closes. It records every request it received.
//
// `CloudStandIn` speaks the hosted cloud service's contract on top of it:
// accounts with passwords, token and sign-up endpoints, refresh tokens that
// are used up by a renewal, sign-out, and "varnok_my_library". Other remote
// procedures are added by the test (`set_procedure`); any path can be forced
// to one reply (`force`).
//
//   test_support::CloudStandIn cloud;
//   cloud.add_account("ana@example.com", "secret", kLibraryId);
//   account::set_service_settings({cloud.url(), cloud.key()});
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace test_support {

struct HttpRequest {
  std::string method;  // "POST", "GET", "DELETE"
  std::string target;  // path and query, e.g. "/auth/v1/token?grant_type=password"
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // The first header of that name (ASCII case ignored), or none.
  std::optional<std::string> header(std::string_view name) const;
  // The target without the leading "/".
  std::string path() const;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Held back this long before answering (cut short when the stand-in stops).
  std::chrono::milliseconds delay{0};
  // Closes the connection without answering.
  bool hang_up = false;

  static HttpReply json(const json::Value& value, int status = 200);
};

class HttpStandIn {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit HttpStandIn(Handler handler);
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;
  ~HttpStandIn();  // stops listening and joins every connection

  // "http://127.0.0.1:{port}", no trailing slash.
  std::string url() const;
  std::uint16_t port() const { return port_; }

  std::vector<HttpRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::uint16_t port_ = 0;
};

// A JSON Web Token-shaped key of 208 characters, as the service's public key is.
std::string stand_in_public_key();

class CloudStandIn {
 public:
  // A remote procedure: the request, the e-mail of the bearer's account, the
  // parsed body. Called only for a valid access token.
  using Procedure = std::function<HttpReply(const HttpRequest&, const std::string& email, const json::Value& body)>;

  CloudStandIn();
  CloudStandIn(const CloudStandIn&) = delete;
  CloudStandIn& operator=(const CloudStandIn&) = delete;
  ~CloudStandIn();

  std::string url() const;
  std::string key() const;  // the public key every request must carry as "apikey"
  HttpStandIn& http() { return *http_; }
  std::vector<HttpRequest> requests() const { return http_->requests(); }
  std::vector<HttpRequest> requests_to(std::string_view path) const;

  // An account that can sign in. `library` is what "varnok_my_library" answers
  // for it (a JSON string in practice).
  void add_account(std::string email, std::string password, json::Value library,
                   json::Value metadata = json::Object{});
  // Sign-up opens no session until the address is confirmed (default: off).
  void set_confirmation_required(bool required);
  // The "expires_in" of every token reply issued from now on (default 3600).
  void set_expires_in(std::uint64_t seconds);
  void set_procedure(std::string name, Procedure procedure);
  // Every request to `path` (without the leading "/", query included) gets this reply.
  void force(std::string path, HttpReply reply);
  void clear_forced(const std::string& path);

  // A valid refresh token of the account, issued as if by a sign-in.
  std::string issue_refresh_token(const std::string& email);
  // Makes every access token issued so far invalid (they "expire").
  void expire_access_tokens();
  // Whether the refresh token is still usable.
  bool refresh_token_valid(const std::string& token) const;
  // Accounts that signed out (by their access token) so far.
  std::size_t sign_outs() const;

 private:
  struct Model;
  HttpReply answer(const HttpRequest& request);
  std::shared_ptr<Model> model_;
  std::unique_ptr<HttpStandIn> http_;
};

}  // namespace test_support
