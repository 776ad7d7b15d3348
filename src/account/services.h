// What the gate and the account screens use of the sign-in jobs, the
// signed-in session and the web site, in the shape the gate calls them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "account/auth_outcome.h"
#include "account/session_handle.h"
#include "account/site.h"
#include "account/user_profile.h"
#include "json/value.h"
#include "sync/settings.h"
#include "ui/context.h"

namespace account {

class AccountGate;

// The sign-in, sign-up or restore job for the gate's form (or, with `saved`,
// the remembered session): the gate's job slot is filled, its password taken
// and its notice emptied.
void start_auth_job(AccountGate& gate, ui::Context& ctx, std::optional<std::string> saved);
// The logout request for `access_token`, on a thread of its own never joined.
void start_sign_out_job(std::string access_token);

// The session's user, when its lock is free this frame.
std::optional<UserProfile> try_copy_profile(const SessionHandle& session);
// Marks the session signed out under its lock; returns its access token.
std::string mark_signed_out(const SessionHandle& session);
// The pairing an account's editor syncs with: the cloud library of the
// service, no device addresses, compact packs.
library_sync::Pairing account_pairing(const std::string& library_id, const SessionHandle& session);

}  // namespace account
