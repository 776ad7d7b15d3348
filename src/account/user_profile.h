// The signed-in user as the account screens show it.
#pragma once

#include <string>

#include "json/value.h"

namespace account {

struct UserProfile {
  std::string email;
  json::Value user_metadata;  // null when absent
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

}  // namespace account
