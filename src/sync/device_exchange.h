// The exchange with the sync server program on the user's computer.
//
// One TLS connection carries one request (the device's head and a pack of
// what the computer lacks) and one reply (the computer's head and a pack of
// what the device lacks). Each message is a 4-byte big-endian length followed
// by that many bytes of JSON text. The only trusted root is the certificate
// the pairing pinned, verified under one fixed server name; the device only
// ever connects, it never listens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "sync/settings.h"

namespace library_sync {

// The largest message either side may send, in bytes of JSON text (96 MiB).
inline constexpr std::size_t kTransferLimit = 100'663'296;

// The TLS name the computer's certificate is verified under: the
// environment's VARNOK_DEVICE_SERVER_NAME when set and not empty, else
// "varnok-sync.local". The same for every pairing.
std::string device_server_name();

// What the worker hands the exchange.
struct ExchangeRequest {
  std::string head;                  // the device's head, 40 lower-case hexadecimal digits
  std::optional<std::string> known;  // the commit the computer is believed to have
  std::vector<std::uint8_t> pack;    // what the computer lacks
};

// The computer's answer.
struct Reply {
  std::string head;                // the computer's head, a commit id as text
  std::vector<std::uint8_t> pack;  // what the device lacks

  friend bool operator==(const Reply&, const Reply&) = default;
};

// The request's compact JSON: "token", "library_id", "head", "known",
// "accepts_compact" (always true) and "pack", as base64 text when the
// pairing asks for compact packs and as an array of byte values otherwise.
std::string exchange_request_json(const Pairing& pairing, const ExchangeRequest& request);

// One framed reply's JSON: "head" and "pack" required, other keys skipped,
// only white space after the value. The failure is the JSON reader's message.
std::expected<Reply, std::string> parse_reply(std::string_view text);

// The "pack" value of a reply, at the reader's position: base64 text
// (canonical padding) or an array of integers 0 to 255.
std::expected<std::vector<std::uint8_t>, json::Error> read_pack_value(json::Reader& r);

// Tries the pairing's addresses in order, each resolved address in turn,
// until one answers. Blocks for up to 1.2 s per connection attempt and 45 s
// per stalled read or write. The failure is "Transfer too large", "Computer
// unavailable" when no address could be tried at all, or the text of the
// last failed attempt (system, TLS library or JSON reader).
std::expected<Reply, std::string> exchange_with_computer(const Pairing& pairing, const ExchangeRequest& request);

}  // namespace library_sync
