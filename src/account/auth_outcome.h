// The one result of a sign-in, sign-up or restore job, as the gate takes it.
// (Stand-in until the sign-in jobs land; their header replaces this one.)
#pragma once

#include <string>
#include <variant>

#include "account/session_handle.h"

namespace account {

struct AuthOutcome {
  struct SignedIn {
    std::string library_id;
    SessionHandle session;
  };
  struct ConfirmEmail {};
  struct Failed {
    std::string message;
  };
  std::variant<SignedIn, ConfirmEmail, Failed> value;
};

}  // namespace account
