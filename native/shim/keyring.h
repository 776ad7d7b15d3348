// The secret store's time limit. Each call of varnok_saved_session answers
// within it, counted from the call: one that is still waiting then (for an
// unlock prompt, say, or behind such a call) is cancelled and answers "error".
#pragma once

#include <chrono>

namespace native {

// Long enough to type a password into the store's unlock prompt.
inline constexpr std::chrono::milliseconds kSecretCallLimit{20'000};

// For tests: the limit of calls made from now on.
void set_secret_call_limit(std::chrono::milliseconds limit);

}  // namespace native
