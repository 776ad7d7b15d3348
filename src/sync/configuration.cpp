/*
 * Settles which pairing applies to a profile, whether it covers the open library, and which
 * repository folder serves it. The result of `pairing_in_force` feeds the other two functions.
 * Settings are only read here, and the repository path is returned without being created.
 */
#include "sync/configuration.h"

#include <system_error>

#include "storage/path_match.h"
#include "sync/blob_id.h"

namespace library_sync {
namespace {

// Errors of the question count as "no such file".
bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::optional<Pairing> read_pairing(const std::filesystem::path& path) {
  auto text = read_settings_file(path);
  if (!text) return std::nullopt;
  auto pairing = Pairing::from_json_bytes(*text);
  if (!pairing) return std::nullopt;
  return std::move(*pairing);
}

}  // namespace

Pairing account_pairing(std::string library_id, std::string service_url, std::string service_key,
                        std::optional<account::SessionHandle> session) {
  Pairing pairing;
  pairing.library_id = std::move(library_id);
  pairing.compact_packs = true;
  pairing.cloud = Cloud{std::move(service_url), std::move(service_key), std::move(session)};
  return pairing;
}

std::optional<Pairing> pairing_in_force(const std::filesystem::path& profile, std::optional<Pairing> from_gate) {
  if (from_gate) return from_gate;
  const std::filesystem::path current = profile / PAIRING_FILE;
  // Existence decides, not validity: a broken current file yields no pairing, and the old file is
  // not tried.
  if (file_exists(current)) return read_pairing(current);
  return read_pairing(profile / OLD_PAIRING_FILE);
}

bool sync_configured(const std::optional<Pairing>& pairing, const std::optional<std::filesystem::path>& library) {
  if (!pairing || !library) return false;
  // A pairing without a workspace fits whichever library is open.
  return !pairing->workspace || storage::same_path(*pairing->workspace, *library);
}

std::optional<Repository> choose_repository(const std::filesystem::path& profile, const Pairing& pairing) {
  if (pairing.cloud) {
    // Hashing gives a fixed-length hexadecimal name, so separators or dots in the library id never
    // reach the path.
    const auto id = blob_id(pairing.library_id);
    if (!id) return std::nullopt;
    return Repository{profile / ("cloud-" + *id + ".git"), false};
  }
  std::error_code ec;
  // With the error code overload, a failed look at the file counts as false and selects
  // "library.git".
  if (pairing.workspace && std::filesystem::is_regular_file(profile / SERVER_FILE, ec)) {
    return Repository{profile / "server-library.git", true};
  }
  return Repository{profile / "library.git", false};
}

}  // namespace library_sync
