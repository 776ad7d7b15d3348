/*
 * Runs two loopback servers for tests: a bare HTTP/1.1 server, and on top of it an imitation of
 * the cloud service with accounts, tokens and remote procedures. One thread accepts connections
 * and starts a thread per connection, which reads one request, records it, asks the handler for a
 * reply, sends it and closes. The cloud part passes its answer method as that handler and keeps
 * its data in a model behind a second mutex, so tests can change accounts or forced replies while
 * requests are being served. Shutdown has an order: stop accepting, join the connection threads,
 * and only then let go of the state they use.
 */
#include "support/http_stand_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "json/read.h"
#include "json/write.h"

namespace test_support {
namespace {

// Folds ASCII letters by hand, so the result does not depend on the locale; bytes outside A-Z must
// match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The text is informational in HTTP, so a status outside the list, such as the 405 for a request
// that is not a POST, still goes out correctly with the word "Status".
std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a client that has already
// closed into an error return; without it SIGPIPE would end the whole test process. On an error
// the rest is dropped, as nobody is left to read it.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// The query stays in the result: "/auth/v1/logout?scope=local" gives "auth/v1/logout?scope=local".
// The routes and the forced paths of CloudStandIn are compared with this form.
std::string HttpRequest::path() const { return target.starts_with('/') ? target.substr(1) : target; }

HttpReply HttpReply::json(const json::Value& value, int status) {
  HttpReply reply;
  reply.status = status;
  reply.body = json::to_compact(value);
  return reply;
}

// Shared by the test's thread, the acceptor and the connection threads. The mutex guards the
// request and connection lists and pairs with the condition variable; the handler, listener and
// wake pipe are set before the acceptor starts, so they are read without it.
struct HttpStandIn::State {
  Handler handler;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping = false;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<HttpRequest> requests;
  std::vector<std::thread> connections;
  std::thread acceptor;

  // Reads one request: the head up to the blank line, then Content-Length bytes.
  std::optional<HttpRequest> read_request(int fd) {
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    // Searches all the data again after each read, so a blank line split between two reads is
    // still found. A client that closes before it yields no request.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    HttpRequest request;
    std::string_view head(data.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    // The first and last spaces enclose the target: in "POST /a HTTP/1.1" they are at 4 and 7, so
    // the target is the 2 characters from 5, "/a". With a single space both searches meet at the
    // same place and the line is refused.
    const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::size_t length = 0;
    // The head was cut before its blank line, so a request without headers has no line break here
    // and leaves nothing to parse.
    std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
    while (!rest.empty()) {
      const std::size_t end = rest.find("\r\n");
      std::string_view h = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
      const std::size_t colon = h.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
      if (iequals(h.substr(0, colon), "content-length")) length = std::strtoull(std::string(value).c_str(), nullptr, 10);
    }
    // The reads that brought the head may have brought part of the body too; those bytes come
    // first, and the loop below fetches only what is still lacking.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    // Cuts off anything beyond Content-Length. Without that header the length is 0 and the body
    // ends up empty.
    request.body.resize(length);
    return request;
  }

  void serve(int fd) {
    auto request = read_request(fd);
    // An incomplete or malformed request is neither recorded nor answered; the connection just
    // closes.
    if (request) {
      {
        std::lock_guard lock(mutex);
        // Recorded before the handler runs, so wait_for_requests can return while the reply is
        // still being made or delayed. The lock is released before the handler is called, which
        // lets a handler ask for the recorded requests without a deadlock.
        requests.push_back(*request);
      }
      changed.notify_all();
      HttpReply reply = handler(*request);
      if (reply.delay.count() > 0) {
        std::unique_lock lock(mutex);
        // Waiting on the condition variable instead of sleeping lets the destructor cut the delay
        // short. Arriving requests notify it as well; the predicate sends the thread back to
        // waiting until the time is up or the server stops.
        changed.wait_for(lock, reply.delay, [&] { return stopping.load(); });
      }
      if (!reply.hang_up && !stopping) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason(reply.status)) + "\r\n";
        out += "Content-Type: " + reply.content_type + "\r\n";
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        send_all(fd, out);
        send_all(fd, reply.body);
      }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  void accept_loop() {
    while (!stopping) {
      // The wake pipe is polled beside the listener because the poll has no time-out: the byte the
      // destructor writes is what ends it when no client connects.
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0 || stopping) return;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // Held while the thread is started and stored, since the list is guarded by the mutex. A
      // very quick request simply waits for it before recording itself.
      std::lock_guard lock(mutex);
      connections.emplace_back([this, fd] { serve(fd); });
    }
  }
};

HttpStandIn::HttpStandIn(Handler handler) : state_(std::make_shared<State>()) {
  // A proxy set for the machine must not stand between the client and us.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* old = std::getenv(name);
    if (old != nullptr && std::string_view(old).find("127.0.0.1") != std::string_view::npos) continue;
    const std::string list = old != nullptr && *old != '\0' ? std::string(old) + ",127.0.0.1" : "127.0.0.1";
    ::setenv(name, list.c_str(), 1);
  }
  state_->handler = std::move(handler);
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (state_->listener < 0 || ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener, 64) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(state_->wake, O_CLOEXEC) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  // The thread gets a plain pointer to the state, which holds because the destructor joins it
  // before the state is released. It starts last, when the socket and the pipe are ready.
  state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
}

HttpStandIn::~HttpStandIn() {
  {
    // Set under the mutex so that a connection thread cannot check the flag, miss the notification
    // and then sleep through its whole delay.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  const char byte = 0;
  (void)::write(state_->wake[1], &byte, 1);
  // The acceptor goes first: once it has ended, no connection can be added to the list taken
  // below.
  state_->acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(state_->mutex);
    // The threads are moved out and joined without the lock, because a connection thread may still
    // need the mutex to record its request or finish its delay.
    connections.swap(state_->connections);
  }
  for (std::thread& t : connections) t.join();
  ::close(state_->listener);
  ::close(state_->wake[0]);
  ::close(state_->wake[1]);
}

std::string HttpStandIn::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> HttpStandIn::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t HttpStandIn::request_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

bool HttpStandIn::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // Returns at once if enough requests are already there; otherwise each recorded request wakes it
  // to count again.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

std::string stand_in_public_key() {
  // header.payload.signature, base64url, 208 characters in all.
  std::string key = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.";
  // The 44 set aside are the second dot and the 43 signature characters. The first part with its
  // dot is 37 long, so the filler is 208 - 37 - 44 = 127.
  key += std::string(208 - key.size() - 44, 'a');
  key += ".";
  key += std::string(43, 'S');
  return key;
}

// --- The cloud service ---------------------------------------------------------

struct CloudStandIn::Model {
  struct Account {
    std::string password;
    json::Value library;
    json::Value metadata;
    bool confirmed = true;
  };
  std::mutex mutex;
  std::map<std::string, Account> accounts;
  std::map<std::string, std::string> access_tokens;   // token -> e-mail
  std::map<std::string, std::string> refresh_tokens;  // token -> e-mail, usable once
  std::map<std::string, Procedure> procedures;
  std::map<std::string, HttpReply> forced;
  // Only reported in token replies. No clock runs here: access tokens stay valid until a sign-out
  // or expire_access_tokens removes them.
  std::uint64_t expires_in = 3600;
  bool confirmation_required = false;
  std::size_t sign_outs = 0;
  std::uint64_t serial = 0;
  // Read by key() without the mutex, so it must stay unchanged once the model is built.
  std::string key = stand_in_public_key();

  // Adds a new access and refresh token pair for the account and builds the token reply; earlier
  // pairs stay valid. The caller must hold the mutex. An unknown e-mail gets an empty account
  // here, because the metadata lookup inserts one.
  json::Value issue(const std::string& email) {
    const std::string n = std::to_string(++serial);
    const std::string access = "access-" + n, refresh = "refresh-" + n;
    access_tokens[access] = email;
    refresh_tokens[refresh] = email;
    json::Object user;
    user.insert("email", json::Value(email));
    user.insert("user_metadata", accounts[email].metadata);
    json::Object reply;
    reply.insert("access_token", json::Value(access));
    reply.insert("refresh_token", json::Value(refresh));
    reply.insert("expires_in", json::Value(expires_in));
    reply.insert("token_type", json::Value("bearer"));
    reply.insert("user", json::Value(std::move(user)));
    return json::Value(std::move(reply));
  }
};

namespace {

HttpReply error_reply(int status, std::string_view code) {
  json::Object body;
  body.insert("error", json::Value(code));
  return HttpReply::json(json::Value(std::move(body)), status);
}

std::string text_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr && m->is_string() ? m->as_string() : std::string();
}

}  // namespace

CloudStandIn::CloudStandIn() : model_(std::make_shared<Model>()) {
  http_ = std::make_unique<HttpStandIn>([this](const HttpRequest& r) { return answer(r); });
}

// Stopping the server joins the threads that run answer, so it must happen while the model still
// exists.
CloudStandIn::~CloudStandIn() { http_.reset(); }

std::string CloudStandIn::url() const { return http_->url(); }
std::string CloudStandIn::key() const { return model_->key; }

std::vector<HttpRequest> CloudStandIn::requests_to(std::string_view path) const {
  std::vector<HttpRequest> out;
  for (HttpRequest& r : http_->requests()) {
    if (r.path() == path) out.push_back(std::move(r));
  }
  return out;
}

void CloudStandIn::add_account(std::string email, std::string password, json::Value library, json::Value metadata) {
  std::lock_guard lock(model_->mutex);
  // Replaces an account of the same e-mail completely, and the new one counts as confirmed.
  model_->accounts[std::move(email)] = {std::move(password), std::move(library), std::move(metadata), true};
}

void CloudStandIn::set_confirmation_required(bool required) {
  std::lock_guard lock(model_->mutex);
  model_->confirmation_required = required;
}

void CloudStandIn::set_expires_in(std::uint64_t seconds) {
  std::lock_guard lock(model_->mutex);
  model_->expires_in = seconds;
}

void CloudStandIn::set_procedure(std::string name, Procedure procedure) {
  std::lock_guard lock(model_->mutex);
  model_->procedures[std::move(name)] = std::move(procedure);
}

void CloudStandIn::force(std::string path, HttpReply reply) {
  std::lock_guard lock(model_->mutex);
  model_->forced[std::move(path)] = std::move(reply);
}

void CloudStandIn::clear_forced(const std::string& path) {
  std::lock_guard lock(model_->mutex);
  model_->forced.erase(path);
}

std::string CloudStandIn::issue_refresh_token(const std::string& email) {
  std::lock_guard lock(model_->mutex);
  return text_member(model_->issue(email), "refresh_token");
}

void CloudStandIn::expire_access_tokens() {
  std::lock_guard lock(model_->mutex);
  // Refresh tokens are left in place, so a client that gets "bad_jwt" afterwards can still renew
  // its session.
  model_->access_tokens.clear();
}

bool CloudStandIn::refresh_token_valid(const std::string& token) const {
  std::lock_guard lock(model_->mutex);
  return model_->refresh_tokens.contains(token);
}

std::size_t CloudStandIn::sign_outs() const {
  std::lock_guard lock(model_->mutex);
  return model_->sign_outs;
}

// Checks run from general to specific: forced reply, method, key, content type, JSON, then the
// route. The mutex is held throughout, except while a test's procedure runs.
HttpReply CloudStandIn::answer(const HttpRequest& request) {
  Model& m = *model_;
  std::unique_lock lock(m.mutex);
  const std::string path = request.path();
  // Comes before the other checks, so a forced path answers any method, with or without a key. The
  // reply is copied, and its delay is waited out later by the server, without the model's mutex.
  if (auto forced = m.forced.find(path); forced != m.forced.end()) return forced->second;
  if (request.method != "POST") return error_reply(405, "method_not_allowed");
  // A missing header compares as different from the key, so it is refused like a wrong one.
  if (request.header("apikey") != m.key) return error_reply(401, "invalid_api_key");
  const std::string authorization = request.header("Authorization").value_or("");
  const std::string bearer = authorization.starts_with("Bearer ") ? authorization.substr(7) : std::string();
  if (request.header("Content-Type") != "application/json") return error_reply(400, "bad_content_type");
  const auto body = json::parse(request.body);
  if (!body) return error_reply(400, "bad_json");

  if (path == "auth/v1/token?grant_type=password") {
    // Sign-in, sign-up and renewal happen without a session, so the bearer must be the public key
    // itself; sign-out and procedures need an issued access token instead.
    if (bearer != m.key) return error_reply(401, "bad_bearer");
    const auto account = m.accounts.find(text_member(*body, "email"));
    if (account == m.accounts.end() || account->second.password != text_member(*body, "password")) {
      return error_reply(400, "invalid_grant");
    }
    if (!account->second.confirmed) return error_reply(400, "email_not_confirmed");
    return HttpReply::json(m.issue(account->first));
  }
  if (path == "auth/v1/signup") {
    if (bearer != m.key) return error_reply(401, "bad_bearer");
    const std::string email = text_member(*body, "email");
    const std::string password = text_member(*body, "password");
    if (email.empty() || email.find('@') == std::string::npos || password.size() < 6) {
      return error_reply(422, "validation_failed");
    }
    if (m.accounts.contains(email)) return error_reply(422, "user_already_exists");
    json::Value library;
    {
      // A new account gets a fresh library id.
      char id[37];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llu",
                    static_cast<unsigned long long>(++m.serial));
      library = json::Value(std::string(id));
    }
    const json::Value* data = body->find("data");
    m.accounts[email] = {password, library, data != nullptr ? *data : json::Value(json::Object{}),
                         !m.confirmation_required};
    // The account exists already but is unconfirmed, so the reply carries no tokens and a password
    // sign-in gets "email_not_confirmed".
    if (m.confirmation_required) {
      json::Object pending;
      pending.insert("email", json::Value(email));
      pending.insert("id", library);
      return HttpReply::json(json::Value(std::move(pending)));
    }
    return HttpReply::json(m.issue(email));
  }
  if (path == "auth/v1/token?grant_type=refresh_token") {
    if (bearer != m.key) return error_reply(401, "bad_bearer");
    const auto used = m.refresh_tokens.find(text_member(*body, "refresh_token"));
    if (used == m.refresh_tokens.end()) return error_reply(400, "invalid_grant");
    // Copied before the erase, which destroys the entry it comes from. Erasing makes the token
    // good for one renewal; a second try gets "invalid_grant".
    const std::string email = used->second;
    m.refresh_tokens.erase(used);
    return HttpReply::json(m.issue(email));
  }
  if (path == "auth/v1/logout?scope=local") {
    const auto session = m.access_tokens.find(bearer);
    if (session == m.access_tokens.end()) return error_reply(401, "bad_jwt");
    ++m.sign_outs;
    m.access_tokens.erase(session);
    HttpReply none;
    none.status = 204;
    return none;
  }
  if (path.starts_with("rest/v1/rpc/")) {
    const auto session = m.access_tokens.find(bearer);
    if (session == m.access_tokens.end()) return error_reply(401, "bad_jwt");
    const std::string email = session->second;
    // 12 is the length of "rest/v1/rpc/"; what follows is the procedure's name.
    const std::string name = path.substr(12);
    if (name == "varnok_my_library") return HttpReply::json(m.accounts[email].library);
    const auto procedure = m.procedures.find(name);
    if (procedure == m.procedures.end()) return error_reply(404, "unknown_procedure");
    Procedure call = procedure->second;
    lock.unlock();
    return call(request, email, *body);
  }
  return error_reply(404, "not_found");
}

}  // namespace test_support
