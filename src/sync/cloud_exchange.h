// The exchange with the hosted cloud service, the remote procedure
// "varnok_exchange".
//
// One exchange posts the device's head and a pack of what the service lacks,
// stores the pack that comes back and returns the service's head. The
// service may answer in pages: while a page says "more", the next request
// asks from that page's head on, with an empty payload. Each page's pack is
// stored before the next is asked for, so a failure on a later page keeps
// the earlier pages' objects for the next pass.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/library.h"
#include "sync/settings.h"

namespace cloud_sync {

// A reply body is read up to 96 MiB; one request, connection to last byte,
// takes at most 60 s.
inline constexpr std::size_t kReplyLimit = 100'663'296;
inline constexpr std::chrono::seconds kRequestTimeout{60};

// What the worker hands the exchange.
struct ExchangeRequest {
  std::string token;                 // the pairing's token; empty for a signed-in account
  std::string library_id;
  std::string head;                  // the local head, 40 lower-case hexadecimal digits
  std::optional<std::string> known;  // the acknowledged head
  std::vector<std::uint8_t> pack;    // what the service lacks
};

// The body of one request, members in ascending key order, no white space.
struct RequestBody {
  std::string base;      // the known commit, or the previous page's head
  std::string lib;
  std::string payload;   // the pack in base64; empty on a follow-up page
  std::string proposed;  // the local head, or the previous page's head
  std::string secret;
};
std::string request_json(const RequestBody& body);

// One page of the reply: "head", "pack" (base64, empty for none) and "more",
// all required; other members skipped; also read from an array of the three.
struct Revision {
  std::string head;
  std::string pack;
  bool more = false;

  friend bool operator==(const Revision&, const Revision&) = default;
};
std::expected<Revision, std::string> parse_revision(std::string_view text);

// The exchange. Returns the service's head, a commit the repository holds.
// Fails with "Vuelve a iniciar sesión para sincronizar." when the service
// refuses the token (401, 403), "Cloud history did not advance" when a page
// promises more without moving, or the text of the HTTP client, the JSON
// reader, the base64 decoder, the pack writer, libgit2 or the session's
// token refresh.
std::expected<library_sync::Oid, std::string> exchange(const library_sync::Cloud& cloud, library_sync::Library& library,
                                                       const ExchangeRequest& request);

}  // namespace cloud_sync
