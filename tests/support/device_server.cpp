/*
 * Runs a small TLS server on the loopback address for tests, with a self-signed certificate made
 * on the spot. The constructor loads the certificate, lets the system choose a port and starts one
 * thread, which accepts clients one after another. Each connection carries one request, a
 * four-byte length followed by that many bytes, which is recorded and passed to the handler, whose
 * reply goes back unchanged. The destructor wakes the thread through a pipe and waits for it to
 * finish.
 */
#include "support/device_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

std::vector<std::uint8_t> der_of(X509* cert) {
  unsigned char* out = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself, so it must be released with
  // OPENSSL_free once copied.
  const int n = i2d_X509(cert, &out);
  if (n <= 0) std::abort();
  std::vector<std::uint8_t> bytes(out, out + n);
  OPENSSL_free(out);
  return bytes;
}

std::vector<std::uint8_t> der_of(EVP_PKEY* key) {
  unsigned char* out = nullptr;
  const int n = i2d_PrivateKey(key, &out);
  if (n <= 0) std::abort();
  std::vector<std::uint8_t> bytes(out, out + n);
  OPENSSL_free(out);
  return bytes;
}

// A single read may return less than asked, so this goes on until `count` bytes are in. It returns
// false when the peer closes, an error occurs or the socket times out; a count of zero succeeds
// without reading.
bool read_exact(SSL* ssl, std::string& into, std::size_t count) {
  into.assign(count, '\0');
  std::size_t at = 0;
  while (at < count) {
    std::size_t got = 0;
    if (SSL_read_ex(ssl, into.data() + at, count - at, &got) != 1) return false;
    at += got;
  }
  return true;
}

}  // namespace

TestCertificate make_certificate(std::string_view dns_name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) std::abort();
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::rand() % 100000 + 1));
  // Valid from an hour ago, so a slightly slow clock still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  const std::string cn(dns_name);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Issuer and subject are the same name, as the certificate is signed with its own key.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // TLS clients match the host name against this extension.
  const std::string san = "DNS:" + cn;
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str())) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  if (X509_sign(cert, key, EVP_sha256()) <= 0) std::abort();
  TestCertificate out{der_of(cert), der_of(key)};
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

std::string framed(std::string_view json) {
  const auto n = static_cast<std::uint32_t>(json.size());
  // The length goes first, highest byte first: 300 bytes give 0, 0, 1, 44.
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(json);
  return out;
}

struct DeviceServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

DeviceServer::DeviceServer(const TestCertificate& certificate, Handler handler)
    : tls_(std::make_unique<Tls>()), handler_(std::move(handler)) {
  tls_->ctx = SSL_CTX_new(TLS_server_method());
  // The d2i calls advance the pointer they are given, so they get a copy.
  const unsigned char* c = certificate.der.data();
  X509* cert = d2i_X509(nullptr, &c, static_cast<long>(certificate.der.size()));
  const unsigned char* k = certificate.private_key.data();
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &k, static_cast<long>(certificate.private_key.size()));
  // The certificate is set before the key, so OpenSSL also refuses a key that does not belong to
  // it.
  if (cert == nullptr || key == nullptr || SSL_CTX_use_certificate(tls_->ctx, cert) != 1 ||
      SSL_CTX_use_PrivateKey(tls_->ctx, key) != 1) {
    std::abort();
  }
  X509_free(cert);
  EVP_PKEY_free(key);

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wake_) != 0) {
    std::abort();
  }
  // Binding to port 0 made the system choose; getsockname has put its choice in `address`.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

DeviceServer::~DeviceServer() {
  const char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  // The descriptors are closed only after the thread has ended, as it may still be using them.
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> DeviceServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void DeviceServer::serve() {
  for (;;) {
    pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    // Checked before the listener, so a stop wins over a waiting client.
    if (waiting[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before the handshake, so a client that refuses the certificate is included.
    ++connections_;
    answer(client);
    ::close(client);
  }
}

void DeviceServer::answer(int client) {
  // A client that gives up (a refused certificate) must not hang the server.
  const timeval stall{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
  SSL* ssl = SSL_new(tls_->ctx);
  SSL_set_fd(ssl, client);
  std::string length;
  std::string request;
  if (SSL_accept(ssl) == 1 && read_exact(ssl, length, 4)) {
    // Unsigned bytes keep values above 127 from being sign-extended in the shifts.
    const auto* b = reinterpret_cast<const unsigned char*>(length.data());
    const std::uint32_t n = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    if (read_exact(ssl, request, n)) {
      {
        // The lock is released before the handler runs, so a handler may call requests() and will
        // find this request there.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const std::string reply = handler_(request);
      std::size_t written = 0;
      // No length is added here, so the handler frames its own reply. An empty one closes the
      // connection without an answer.
      if (!reply.empty()) SSL_write_ex(ssl, reply.data(), reply.size(), &written);
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  // OpenSSL's error queue belongs to the thread, so leftovers from a failed handshake would
  // otherwise carry over to the next client.
  ERR_clear_error();
}

std::uint16_t unused_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  // The socket never listened and is closed by now; only the port number is kept.
  return ntohs(address.sin_port);
}

}  // namespace test_support
