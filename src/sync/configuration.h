// Whether and how a profile's library is synced: the pairing in force, the
// configured check and the choice of the Git repository. The editor asks
// these once when it is built for a profile.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sync/settings.h"

namespace library_sync {

// The pairing the sign-in gate builds for a signed-in account: no addresses,
// certificate or token, no workspace, compact packs, and the cloud service
// with the account's session, whose access token the exchange carries.
Pairing account_pairing(std::string library_id, std::string service_url, std::string service_key,
                        std::optional<account::SessionHandle> session = std::nullopt);

// The pairing the sign-in gate passed, else the profile's "cloud-sync.json",
// else its "sync.json". A missing, unreadable or broken file means no pairing;
// a broken "cloud-sync.json" is not replaced by "sync.json".
std::optional<Pairing> pairing_in_force(const std::filesystem::path& profile, std::optional<Pairing> from_gate);

// True when there is a pairing, the library folder is known, and the
// pairing's workspace is none or that folder (compared component by
// component).
bool sync_configured(const std::optional<Pairing>& pairing, const std::optional<std::filesystem::path>& library);

struct Repository {
  std::filesystem::path path;
  bool shared_with_server = false;  // the repository the sync server program shares

  friend bool operator==(const Repository&, const Repository&) = default;
};

// The repository of a configured sync, in the profile folder:
// "cloud-<blob id of library_id>.git" for a cloud pairing, else
// "server-library.git" when the pairing has a workspace and "server.json" is
// a regular file, else "library.git". None only when the blob id cannot be
// computed.
std::optional<Repository> choose_repository(const std::filesystem::path& profile, const Pairing& pairing);

}  // namespace library_sync
