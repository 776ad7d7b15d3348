// "varnok" URLs on Linux. The desktop file starts the program with the URL as
// an argument; a program that finds a running instance hands the URL to it over
// a Unix socket in the user's runtime folder and exits. The running instance's
// listener (varnok_install_url_handler) passes each URL to varnok_receive_url.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace native {

inline constexpr std::string_view kUrlScheme = "varnok://";
// One message per connection; a longer one is refused whole.
inline constexpr std::size_t kMaxUrlMessage = 1024;
// How long a client may take to send its whole message; the listener serves
// every client at once, so a slow one holds up no other.
inline constexpr std::chrono::milliseconds kUrlMessageTime{2000};
// Clients served at once; a new one beyond them pushes out the oldest.
inline constexpr std::size_t kMaxUrlClients = 64;
// A later launch's whole hand-off: connecting, sending, and the answer.
inline constexpr std::chrono::milliseconds kUrlHandOffTime{3000};
inline constexpr std::string_view kUrlSocketName = "com.quillet.editor.url";
inline constexpr std::string_view kUrlLockName = "com.quillet.editor.lock";

// XDG_RUNTIME_DIR when it is an absolute folder owned by this user with no
// access for others; otherwise "/tmp/varnok-<uid>", made with mode 0700 when
// `create` is set and held to the same checks.
std::expected<std::filesystem::path, std::string> url_socket_folder(bool create);

// The same choice between a runtime folder (none when unset) and a fallback.
std::expected<std::filesystem::path, std::string> choose_socket_folder(
    const char* runtime_folder, const std::filesystem::path& fallback, bool create);

// For main, before anything else: hands every "varnok://" argument (option
// values of "--data-dir" and "--diagnostics" excepted) to a running instance.
// True when there was at least one and a running instance took them all: the
// process should then exit. A URL that no instance took is queued here with
// varnok_receive_url, and the answer is false: this process goes on as the
// instance that opens it.
bool hand_off_url_arguments(int argc, const char* const* argv);

// One message to the running instance: true when one answered within
// `kUrlHandOffTime`.
bool send_url_to_running_instance(std::string_view url);

}  // namespace native
