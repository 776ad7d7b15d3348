// The signed-in session as the other subsystems hold it: one session behind
// one lock, shared by reference counting. The sign-in gate fills it; holders
// that outlive a sign-out find it marked signed out.
//
// Holders take the lock only around taking an access token, never across a
// network call.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace account {

struct AuthSession {
  std::string access_token;
  std::string refresh_token;
  std::string library_id;
  bool remember = false;
  bool signed_out = false;
};

struct SharedSession {
  std::mutex mutex;
  AuthSession session;
};

using SessionHandle = std::shared_ptr<SharedSession>;

}  // namespace account
