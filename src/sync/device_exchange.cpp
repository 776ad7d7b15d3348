// The device exchange:
//
//   1. Settings and messages
//   2. Request and reply
//   3. TLS configuration
//   4. One connection attempt
//   5. The exchange over every address
#include "sync/device_exchange.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "json/text_record.h"
#include "json/write.h"
#include "notation/base64.h"
#include "sync/pack.h"

namespace library_sync {

namespace {

constexpr std::string_view kDefaultServerName = "varnok-sync.local";
constexpr std::string_view kTooLarge = "Transfer too large";
constexpr std::string_view kUnavailable = "Computer unavailable";
constexpr int kConnectTimeoutMs = 1200;  // 1 s and 200,000,000 ns
constexpr time_t kStallSeconds = 45;

// --- 1. Settings and messages -----------------------------------------------------------

std::string system_text(int error) { return std::strerror(error); }

// The newest queued OpenSSL error, or `fallback` when the queue is empty.
// The queue is cleared either way, so one attempt's faults never leak into
// the next one's text.
std::string tls_text(std::string_view fallback) {
  unsigned long code = 0;
  unsigned long last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (last == 0) return std::string(fallback);
  char buffer[256];
  ERR_error_string_n(last, buffer, sizeof buffer);
  return buffer;
}

// --- 2. Request and reply ---------------------------------------------------------------

constexpr json::TextField<Reply> kReplyFields[] = {
    {"head", json::kRequired, [](json::Reader& r, Reply& reply) { return json::read_into(r, reply.head); }},
    {"pack", json::kRequired, [](json::Reader& r, Reply& reply) -> std::expected<void, json::Error> {
       auto pack = read_pack_value(r);
       if (!pack) return std::unexpected(std::move(pack.error()));
       reply.pack = std::move(*pack);
       return {};
     }}};

// --- 3. TLS configuration ---------------------------------------------------------------

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslCtxFree>;
using Ssl = std::unique_ptr<SSL, SslFree>;

// A client that trusts only `der` (a leaf pinned as its own trust anchor
// too, hence the partial chain), TLS 1.3 preferred over 1.2, and sends no
// certificate of its own.
std::expected<SslContext, std::string> client_config(const std::vector<std::uint8_t>& der) {
  ERR_clear_error();
  const unsigned char* cursor = der.data();
  // d2i_X509 moves the cursor past what it parsed, so the cursor then shows how much of the input
  // was the certificate. 300 bytes holding a 290-byte certificate leave it 10 short of the end,
  // which the check below refuses. Empty input yields no certificate.
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!cert) return std::unexpected(tls_text("invalid certificate"));
  if (cursor != der.data() + der.size()) return std::unexpected(std::string("invalid certificate: trailing data"));

  SslContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return std::unexpected(tls_text("could not create a TLS client"));
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION) != 1) {
    return std::unexpected(tls_text("unsupported TLS versions"));
  }
  // A new store starts empty and no default paths are loaded, so the system's certificate
  // authorities play no part. Until the context takes the store over nothing else frees it, so no
  // other step that can fail may come in between.
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return std::unexpected(tls_text("could not create a trust store"));
  SSL_CTX_set_cert_store(ctx.get(), store);  // the context owns the store from here
  if (X509_STORE_add_cert(store, cert.get()) != 1) return std::unexpected(tls_text("invalid certificate"));
  // Without this flag OpenSSL accepts a chain only when it ends in a self-signed root, so a pinned
  // leaf issued by another certificate would be refused.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

// --- 4. One connection attempt ----------------------------------------------------------

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The socket starts non-blocking so that poll can bound the wait for the connection, then turns
// blocking for OpenSSL. It is owned as soon as it exists, so every later failure return closes it,
// after the errno text has been taken.
std::expected<std::unique_ptr<Socket>, std::string> connect_with_timeout(const addrinfo& address) {
  const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return std::unexpected(system_text(errno));
  auto socket = std::make_unique<Socket>(fd);
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(system_text(errno));
    pollfd waiting{.fd = fd, .events = POLLOUT, .revents = 0};
    int ready = 0;
    do {
      ready = ::poll(&waiting, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(system_text(errno));
    if (ready == 0) return std::unexpected(system_text(ETIMEDOUT));
    // poll reports a refused connection as ready too, so the outcome has to be read from SO_ERROR:
    // 0 means connected, another value is the errno of the failure.
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return std::unexpected(system_text(errno));
    if (failure != 0) return std::unexpected(system_text(failure));
  }
  // Blocking from here, with a stall limit on every read and write.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(system_text(errno));
  const timeval stall{.tv_sec = kStallSeconds, .tv_usec = 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall) != 0) {
    return std::unexpected(system_text(errno));
  }
  return socket;
}

// The text of a failed TLS call: a refused certificate names why, a closed
// connection or a stalled socket says so, anything else is OpenSSL's text.
std::string tls_call_text(SSL* ssl, int result) {
  // Taken first, because the OpenSSL calls below may change errno.
  const int saved_errno = errno;
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_ZERO_RETURN: ERR_clear_error(); return "connection closed by the computer";
    case SSL_ERROR_SYSCALL:
      if (ERR_peek_error() != 0) return tls_text("TLS failure");
      if (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK) return system_text(ETIMEDOUT);
      if (saved_errno != 0) return system_text(saved_errno);
      return "unexpected end of file";
    // On a blocking socket OpenSSL asks for a retry when the socket call came back early, as it
    // does when the stall limit runs out. That is reported as a timeout and not retried.
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: ERR_clear_error(); return system_text(ETIMEDOUT);
    default: {
      // The verify result stays X509_V_OK unless certificate checking failed, so another value
      // explains the failure better than the general handshake error in the queue.
      const long verified = SSL_get_verify_result(ssl);
      if (verified != X509_V_OK) {
        ERR_clear_error();
        return std::string("invalid peer certificate: ") + X509_verify_cert_error_string(verified);
      }
      return tls_text("TLS failure");
    }
  }
}

// The first call also runs the handshake, so a refused certificate comes back from here. errno is
// zeroed before each call because tls_call_text reads it after a failure, and a value left from
// earlier would hide the end-of-file case.
std::expected<void, std::string> write_all(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    errno = 0;
    const int result = SSL_write_ex(ssl, bytes.data(), bytes.size(), &written);
    if (result != 1) return std::unexpected(tls_call_text(ssl, result));
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<void, std::string> read_exact(SSL* ssl, std::string& into, std::size_t count) {
  // Grown as bytes arrive, so a length prefix alone never makes us reserve 96 MiB.
  constexpr std::size_t kChunk = 1 << 20;
  into.clear();
  while (into.size() < count) {
    const std::size_t at = into.size();
    // Offers room for at most 1 MiB past what has arrived, and never past `count`. With a count of
    // 2,500,000 and 16,384 bytes read, the string grows to 1,064,960, and the resize after the
    // read cuts it back to the bytes received.
    into.resize(std::min(count, at + kChunk));
    while (true) {
      std::size_t got = 0;
      errno = 0;
      const int result = SSL_read_ex(ssl, into.data() + at, into.size() - at, &got);
      if (result != 1) {
        into.resize(at);
        return std::unexpected(tls_call_text(ssl, result));
      }
      into.resize(at + got);
      break;
    }
  }
  return {};
}

// Needs at least four bytes. They are read as unsigned char because a plain char may be signed,
// and 0xFF would then widen with the upper bits set. Bytes 00 00 01 2C give 1 * 256 + 44 = 300.
std::uint32_t big_endian(const std::string& four) {
  const auto* b = reinterpret_cast<const unsigned char*>(four.data());
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The inverse of big_endian: a 300-byte text gets the prefix 00 00 01 2C. The length must fit in
// 32 bits, which holds because attempt refuses requests over kTransferLimit first.
std::string frame(std::string_view json) {
  const auto n = static_cast<std::uint32_t>(json.size());
  std::string framed{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
  framed.append(json);
  return framed;
}

// `ssl` is declared after `socket` and so is destroyed first, while its descriptor is still open.
// SSL_set_fd does not hand over ownership of the descriptor, so closing it stays with Socket.
std::expected<Reply, std::string> attempt(SSL_CTX* config, const addrinfo& address, const std::string& server_name,
                                          std::string_view request) {
  auto socket = connect_with_timeout(address);
  if (!socket) return std::unexpected(std::move(socket.error()));
  ERR_clear_error();
  Ssl ssl(SSL_new(config));
  if (!ssl) return std::unexpected(tls_text("could not start TLS"));
  // SSL_set_tlsext_host_name sends the name to the server in the handshake, while SSL_set1_host
  // makes it the name the certificate must match. Without the latter a valid chain would be
  // enough, whatever name it carried.
  if (SSL_set_fd(ssl.get(), (*socket)->fd()) != 1 ||
      SSL_set_tlsext_host_name(ssl.get(), server_name.c_str()) != 1 ||
      SSL_set1_host(ssl.get(), server_name.c_str()) != 1) {
    return std::unexpected(tls_text("could not start TLS"));
  }
  SSL_set_connect_state(ssl.get());  // the handshake happens with the first write

  if (request.size() > kTransferLimit) return std::unexpected(std::string(kTooLarge));
  if (auto sent = write_all(ssl.get(), frame(request)); !sent) return std::unexpected(std::move(sent.error()));

  std::string bytes;
  if (auto got = read_exact(ssl.get(), bytes, 4); !got) return std::unexpected(std::move(got.error()));
  const std::uint32_t length = big_endian(bytes);
  if (length > kTransferLimit) return std::unexpected(std::string(kTooLarge));
  if (auto got = read_exact(ssl.get(), bytes, length); !got) return std::unexpected(std::move(got.error()));
  auto reply = parse_reply(bytes);
  // Sends the closing alert without waiting for the computer's own. After a failure the alert is
  // left out and the connection is just closed.
  if (reply) SSL_shutdown(ssl.get());
  return reply;
}

// Splits "host:port" at the last colon; "[v6]:port" loses its brackets.
std::expected<std::pair<std::string, std::string>, std::string> split_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string("invalid socket address"));
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view port = text.substr(colon + 1);
  // The digit test comes first because strtoul would also take leading spaces, a sign or trailing
  // text. A number too large for unsigned long comes back as ULONG_MAX and fails the range test as
  // 65536 does; 0 and 65535 pass.
  if (port.empty() || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }) ||
      std::strtoul(std::string(port).c_str(), nullptr, 10) > 65535) {
    return std::unexpected(std::string("invalid port value"));
  }
  return std::pair{std::string(host), std::string(port)};
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// A write to a connection the computer has closed raises SIGPIPE on this
// thread; it is held back while the exchange runs and any such signal is
// taken before the mask is restored, so the process is never killed by it.
class QuietPipe {
 public:
  // Must be built and destroyed on the same thread, since the mask it changes and restores belongs
  // to the calling thread.
  QuietPipe() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_);
  }
  ~QuietPipe() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    const timespec now{0, 0};
    // The zero timeout makes this a poll: it takes a SIGPIPE that is waiting and returns -1 when
    // there is none, which ends the loop.
    while (sigtimedwait(&pipe_only, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

// --- 5. The exchange over every address ---------------------------------------------------

std::string device_server_name() {
  const char* named = std::getenv("VARNOK_DEVICE_SERVER_NAME");
  if (named != nullptr && *named != '\0') return named;
  return std::string(kDefaultServerName);
}

// The reserve is an estimate: a 300-byte pack gets 300 / 3 * 4 + 4 = 404 characters in compact
// form and 1200 as an array. The pack's text is appended past the writer, so the object is closed
// by hand and nothing may be written through `w` after it.
std::string exchange_request_json(const Pairing& pairing, const ExchangeRequest& request) {
  std::string out;
  // Room for the legacy array's "255," per byte, so a large pack writes once.
  out.reserve(128 + pairing.token.size() + pairing.library_id.size() +
              (pairing.compact_packs ? request.pack.size() / 3 * 4 + 4 : request.pack.size() * 4));
  json::CompactWriter w(out);
  w.begin_object();
  w.key("token");
  w.string(pairing.token);
  w.key("library_id");
  w.string(pairing.library_id);
  w.key("head");
  w.string(request.head);
  json::write_compact_entry_optional_string(w, "known", request.known);
  json::write_compact_entry_bool(w, "accepts_compact", true);
  // The pack is the last member, written in the pack's own transfer form.
  out += ",\"pack\":";
  out += serialize_pack(request.pack, pairing.compact_packs);
  out += '}';
  return out;
}

// The next token decides, not the pairing's compact setting, so either form is accepted whichever
// one the request used.
std::expected<std::vector<std::uint8_t>, json::Error> read_pack_value(json::Reader& r) {
  switch (r.peek()) {
    case json::Reader::Next::String: {
      auto text = json::string_from_text(r);
      if (!text) return std::unexpected(std::move(text.error()));
      std::optional<std::vector<std::uint8_t>> bytes = notation::base64::decode(*text);
      if (!bytes) return std::unexpected(r.error("invalid base64 in Git pack"));
      return std::move(*bytes);
    }
    case json::Reader::Next::Array: {
      std::vector<std::uint8_t> bytes;
      if (auto v = json::read_into(r, bytes); !v) return std::unexpected(std::move(v.error()));
      return bytes;
    }
    default: return std::unexpected(json::type_error(r, "a base64 Git pack or a legacy byte array"));
  }
}

std::expected<Reply, std::string> parse_reply(std::string_view text) {
  auto reply = json::read_text_document(text, "struct Reply", kReplyFields);
  if (!reply) return std::unexpected(reply.error().text());
  return std::move(*reply);
}

// The certificate is parsed before any address is tried, so a bad one fails without touching the
// network. The request is serialized once and sent unchanged to each address. A failure at any
// stage, even after the request went out, moves on to the next address, so the computer may get
// the same request again.
std::expected<Reply, std::string> exchange_with_computer(const Pairing& pairing, const ExchangeRequest& request) {
  auto config = client_config(pairing.certificate);
  if (!config) return std::unexpected(std::move(config.error()));
  const std::string server_name = device_server_name();
  const std::string body = exchange_request_json(pairing, request);
  QuietPipe quiet;

  std::optional<std::string> last_failure;
  for (const std::string& text : pairing.addresses) {
    auto parts = split_address(text);
    if (!parts) {
      last_failure = std::move(parts.error());
      continue;
    }
    addrinfo hints{};
    // Without a socket type getaddrinfo lists the same address once per type, and the loop below
    // would try it repeatedly. AF_UNSPEC lets both IPv4 and IPv6 results through.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(parts->first.c_str(), parts->second.c_str(), &hints, &found);
        failed != 0) {
      last_failure = failed == EAI_SYSTEM ? system_text(errno) : gai_strerror(failed);
      continue;
    }
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
      auto reply = attempt(config->get(), *address, server_name, body);
      if (reply) return reply;
      last_failure = std::move(reply.error());
    }
  }
  // There is no text here only when the pairing lists no addresses: a malformed or unresolvable
  // one has already left its own message.
  return std::unexpected(last_failure.value_or(std::string(kUnavailable)));
}

}  // namespace library_sync
