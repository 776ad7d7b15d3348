/*
 * Runs one blocking libcurl transfer per send() call and sorts its outcome into a Reply or a
 * Failure. The handle, header list, Sink and error buffer are local to the call, so calls on
 * different threads share only the one-time global initialisation. During the transfer
 * write_body() fills the Sink and may abort; send() then looks at the status, the overflow flag
 * and the curl code in that order, because such an abort also shows up as a curl error. A redirect
 * comes back as an ordinary Reply with its 3xx status.
 */
#include "net/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net {
namespace {

void global_init() {
  static std::once_flag once;
  // Threads making their first request together wait here until the one initialisation is done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Collects the reply body up to the limit; a longer body stops the transfer.
struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
  CURL* curl = nullptr;
};

// libcurl hands over the body in pieces; returning anything but the size of the piece makes
// curl_easy_perform() fail.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  long status = 0;
  // The status line precedes the body, so the code is already known here.
  curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
  // The body of a failure status is never looked at: stop reading it.
  if (status >= 400) return CURL_WRITEFUNC_ERROR;
  // Subtracting from the limit avoids a sum that could wrap, and the body never grows past the
  // limit. With a limit of 10 and 8 bytes held, 2 more are taken, while 3 set overflow.
  if (bytes > sink.limit - sink.body.size()) {
    sink.overflow = true;
    return CURL_WRITEFUNC_ERROR;
  }
  sink.body.append(data, bytes);
  return bytes;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

Failure transport_failure(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') {
    text += ": ";
    text += detail;
  }
  // One line: libcurl's details may end in a line break.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return Failure{FailureKind::Transport, 0, std::move(text)};
}

}  // namespace

std::string status_description(long status) {
  std::string text = "HTTP status " + std::to_string(status);
  // A code without a phrase gives the number alone: 418 becomes "HTTP status 418".
  if (const std::string_view reason = reason_phrase(status); !reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

std::expected<Reply, Failure> send(const Request& request) {
  global_init();
  const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(Failure{FailureKind::Transport, 0, "could not create an HTTP client"});
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const Header& h : request.headers) {
    const std::string line = h.name + ": " + h.value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    // On failure the old list is untouched and headers still frees it. On success from the second
    // header on, next is the same list head, so ownership is released before reset(), which would
    // otherwise free the list it is given.
    if (next == nullptr) return std::unexpected(Failure{FailureKind::Transport, 0, "out of memory"});
    (void)headers.release();
    headers.reset(next);
  }
  // libcurl would otherwise add "Expect: 100-continue" to larger bodies.
  if (request.method == Method::Post) {
    // A header name with a colon and no value tells libcurl to leave that header out.
    curl_slist* next = curl_slist_append(headers.get(), "Expect:");
    if (next == nullptr) return std::unexpected(Failure{FailureKind::Transport, 0, "out of memory"});
    (void)headers.release();
    headers.reset(next);
  }

  Sink sink;
  sink.limit = request.body_limit;
  sink.curl = c;
  char error[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  switch (request.method) {
    case Method::Get:
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // libcurl keeps only the pointer, so request.body has to stay alive until the transfer ends;
      // the explicit size lets the body contain NUL bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      break;
    case Method::Delete:
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  // Stays 0 when no response arrived, which leaves a curl error below classed as Transport.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return std::unexpected(Failure{FailureKind::Status, status, status_description(status)});
  if (sink.overflow) {
    return std::unexpected(Failure{FailureKind::Body, 0,
                                   "reply body exceeds the limit of " + std::to_string(sink.limit) + " bytes"});
  }
  if (code != CURLE_OK) {
    Failure failure = transport_failure(code, error);
    // With the status line in, the fault lies in reading the reply body.
    if (status > 0) failure.kind = FailureKind::Body;
    return std::unexpected(std::move(failure));
  }
  return Reply{status, std::move(sink.body)};
}

}  // namespace net
