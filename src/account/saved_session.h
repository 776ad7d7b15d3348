// The remembered sign-in session, kept by the native shim in the user's secret
// store. This turns the shim's one-word replies into results and messages.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace account {

inline constexpr std::string_view kKeychainUnavailable = "Llavero no disponible";
inline constexpr std::string_view kKeychainLocked = "Desbloquea el llavero o entra con contraseña.";

// "prompt" answers the empty text without touching the store; "available",
// "save", "forget" and "poll" go to the shim. Blocks until the store answers;
// callable from any thread.
std::expected<std::string, std::string> saved_session(std::string_view action,
                                                      std::string_view value);

// Steps after the shim call: takes ownership of the shim's reply (freed here)
// and turns it into the result for the action.
std::expected<std::string, std::string> read_shim_reply(std::string_view action, char* reply);

}  // namespace account

namespace account {

// Stores {"library": id, "refresh": token} as compact JSON ("save").
std::expected<void, std::string> remember_session(std::string_view library_id,
                                                  std::string_view refresh_token);

}  // namespace account
