// A stand-in for the sync server program on the user's computer: a TLS
// server on 127.0.0.1 with a certificate made for the test, answering each
// framed request with whatever its handler returns.
//
//   test_support::TestCertificate cert = test_support::make_certificate("varnok-sync.local");
//   test_support::DeviceServer server(cert, [](const std::string& request) {
//     return test_support::framed(R"({"head":"...","pack":[]})");
//   });
//   pairing.addresses = {server.address()};
//   pairing.certificate = cert.der;
//
// One connection at a time, one request and one answer per connection, as
// the device speaks. The handler runs on the server's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// A self-signed certificate (DER) for `dns_name`, and its private key (DER, PKCS#8).
struct TestCertificate {
  std::vector<std::uint8_t> der;
  std::vector<std::uint8_t> private_key;
};
TestCertificate make_certificate(std::string_view dns_name);

// A 4-byte big-endian length, then the bytes.
std::string framed(std::string_view json);

class DeviceServer {
 public:
  // Gets the request's JSON text; returns the bytes to send back (framed or
  // not: a test may send a bad frame on purpose).
  using Handler = std::function<std::string(const std::string& request)>;

  DeviceServer(const TestCertificate& certificate, Handler handler);
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The request texts received so far, in order.
  std::vector<std::string> requests() const;
  std::size_t connections() const { return connections_; }

 private:
  void serve();
  void answer(int client);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  Handler handler_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed again).
std::uint16_t unused_port();

}  // namespace test_support
