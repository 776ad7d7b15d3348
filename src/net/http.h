// One HTTP request at a time, over libcurl.
//
// Every call makes a fresh client: no connection is kept between calls, the
// time-out covers the whole call (connecting, sending and reading the reply),
// redirects are not followed, and only http and https addresses are fetched.
// A status of 400 or above is a failure; the reply body of a successful call
// is read up to a limit, and a longer body fails the call.
//
// Failures carry the client's one-line description, which callers embed in
// their own messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class Method { Get, Post, Delete };

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  Method method = Method::Post;
  std::string url;
  std::vector<Header> headers;  // sent in this order
  std::string body;             // sent only with POST
  std::chrono::milliseconds timeout{30'000};
  std::size_t body_limit = 262'144;  // bytes of the reply body read at most
};

struct Reply {
  long status = 0;
  std::string body;
};

enum class FailureKind {
  Status,     // the server answered with a status of 400 or above
  Transport,  // no connection, name lookup, TLS, time-out, a broken reply
  Body,       // the reply body was longer than the limit, or reading it failed
};

struct Failure {
  FailureKind kind = FailureKind::Transport;
  long status = 0;          // the status for FailureKind::Status
  std::string description;  // one line, e.g. "HTTP status 404 Not Found"
};

// Sends the request and waits for the reply on the calling thread (never the
// UI thread). Safe to call from any number of threads at once.
std::expected<Reply, Failure> send(const Request& request);

// The description of a failure status, e.g. "HTTP status 500 Internal Server Error".
std::string status_description(long status);

}  // namespace net
