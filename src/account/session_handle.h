// The signed-in session as the other subsystems hold it: one session behind
// one lock, shared by reference counting. A sign-in job creates it and the
// sign-in gate hands it on; holders that outlive a sign-out find it marked
// signed out.
//
// Holders take the lock only around taking an access token, never across a
// network call: a renewal in flight makes the next holder wait and then hand
// out the renewed token, so one session renews at most once at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "json/value.h"

namespace account {

inline constexpr std::string_view kSessionClosed = "Sesión cerrada";

// The user record of a token reply.
struct UserProfile {
  std::string email;
  json::Value user_metadata;  // null when absent
};

// A reply of the token and sign-up endpoints.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;  // seconds
  UserProfile user;
};

struct AuthSession {
  Tokens tokens;
  std::string library_id;
  // The access token is used unchanged while the clock is before this.
  std::chrono::steady_clock::time_point refresh_deadline{};
  bool remember = false;    // every renewal stores the new refresh token
  bool signed_out = false;  // set once at sign-out; no token from then on

  // The current access token, renewed first when its deadline has passed
  // (and then stored in the secret store for a remembered session). Called
  // with the session's lock held, on a background thread.
  std::expected<std::string, std::string> fresh_access_token();
};

struct SharedSession {
  std::mutex mutex;
  AuthSession session;
};

using SessionHandle = std::shared_ptr<SharedSession>;

}  // namespace account
