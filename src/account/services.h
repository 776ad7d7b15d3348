// What the gate uses of the sign-in jobs and the signed-in session, in the
// shape the gate calls it.
#pragma once

#include <optional>
#include <string>

#include "account/session_handle.h"
#include "sync/settings.h"

namespace account {

// The session's user, when its lock is free this frame.
std::optional<UserProfile> try_copy_profile(const SessionHandle& session);
// Marks the session signed out under its lock, so that every other holder
// gets "Sesión cerrada" from now on; returns its access token.
std::string mark_signed_out(const SessionHandle& session);
// The pairing an account's editor syncs with: no device addresses, no
// certificate or token, the library id, compact packs, and the cloud
// service's address and key with the session in memory.
library_sync::Pairing account_pairing(const std::string& library_id, const SessionHandle& session);

}  // namespace account
