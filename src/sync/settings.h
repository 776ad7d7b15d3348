// The sync settings records and their files.
//
// The pairing file ("cloud-sync.json", or the older "sync.json") says whom the
// library is exchanged with; "server.json" belongs to the sync server program
// on this computer. Both are pretty JSON with keys in a fixed order, read
// either as an object or as an array of the field values in that order.
//
// The token and the private key are secrets kept in the clear because the
// server program reads these files: they are written with mode 0600 only, and
// no message of the readers or writers ever shows them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_handle.h"

namespace library_sync {

inline constexpr std::string_view PAIRING_FILE = "cloud-sync.json";
inline constexpr std::string_view OLD_PAIRING_FILE = "sync.json";
inline constexpr std::string_view SERVER_FILE = "server.json";

// The hosted cloud service a pairing exchanges with.
struct Cloud {
  std::string url;      // base URL, without a trailing slash
  std::string api_key;  // the service's public anonymous key
  // In memory only, never in a file: the signed-in account whose access
  // token is the bearer of the cloud exchange; none means the api_key is.
  std::optional<account::SessionHandle> session;

  friend bool operator==(const Cloud&, const Cloud&) = default;
};

struct Pairing {
  std::vector<std::string> addresses;  // "host:port" of the paired computer, tried in order
  std::vector<std::uint8_t> certificate;  // the paired computer's certificate (DER)
  std::string token;                   // secret
  std::string library_id;
  std::optional<std::filesystem::path> workspace;  // none: the profile's library folder
  bool compact_packs = false;
  std::optional<Cloud> cloud;  // present: the cloud exchange instead of the device exchange

  // One JSON value, optionally surrounded by white space. The failure is the
  // reader's message with its line and column.
  static std::expected<Pairing, std::string> from_json_bytes(std::string_view bytes);

  friend bool operator==(const Pairing&, const Pairing&) = default;
};

struct ServerSettings {
  std::filesystem::path root;  // the library folder the server serves
  std::string token;           // secret
  std::string library_id;
  std::vector<std::uint8_t> certificate;  // DER
  std::vector<std::uint8_t> private_key;  // DER, secret
  std::uint16_t port = 0;

  // Same rules as `Pairing::from_json_bytes`; every field is required.
  static std::expected<ServerSettings, std::string> from_json_bytes(std::string_view bytes);

  friend bool operator==(const ServerSettings&, const ServerSettings&) = default;
};

// The file texts: two-space pretty JSON, no line break at the end. They fail
// only for a path that is not valid UTF-8.
std::expected<std::string, std::string> pairing_json(const Pairing& pairing);
std::expected<std::string, std::string> server_settings_json(const ServerSettings& settings);

// Create the parent folder when missing and replace the file atomically
// (mode 0600, cap 96 MiB). A path without a parent folder fails with
// "Missing settings directory".
std::expected<void, std::string> save_pairing(const std::filesystem::path& path, const Pairing& pairing);
std::expected<void, std::string> save_server_settings(const std::filesystem::path& path,
                                                      const ServerSettings& settings);

// Reads a settings file whole under the 96 MiB cap of its writers, refusing
// a FIFO or device rather than waiting on it. The failure is the path and the
// system's text when the file cannot be opened, else the limited reader's
// message.
std::expected<std::string, std::string> read_settings_file(const std::filesystem::path& path);

}  // namespace library_sync
