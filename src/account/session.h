// Reading token replies, authenticated remote-procedure calls and the name
// shown for a signed-in user. The session record itself is in
// session_handle.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "account/library_id.h"
#include "account/session_handle.h"
#include "json/value.h"

namespace account {

// The reply of the token and sign-up endpoints; the JSON reader's message
// naming the missing or mistyped field otherwise.
std::expected<Tokens, std::string> read_tokens(const json::Value& reply);

// `now` plus max(expires_in - 60, 0) seconds, saturating at the clock's end.
std::chrono::steady_clock::time_point refresh_deadline_after(std::chrono::steady_clock::time_point now,
                                                             std::uint64_t expires_in);

// The remote procedure "rest/v1/rpc/{name}" with a fresh access token; the
// session's lock is held only while the token is taken. Background threads.
std::expected<json::Value, std::string> rpc(const SessionHandle& handle, std::string_view name,
                                            const json::Value& body);

// The first non-blank "full_name", "name" or "display_name" of the metadata
// (as stored), else the e-mail address up to its "@", else "Usuario".
std::string display_name(const UserProfile& profile);

}  // namespace account
