// Sections: socket folder · listener (the running instance) · hand-off (a later launch)
#include "native/shim/url_handler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "native/shim/shim.h"
#include "share/pending_scores.h"

namespace native {
namespace {

// ---- socket folder --------------------------------------------------------

std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    return std::unexpected(folder.string() + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder.");
  if (info.st_uid != getuid()) return std::unexpected(folder.string() + " belongs to another user.");
  if ((info.st_mode & 077) != 0) return std::unexpected(folder.string() + " is open to other users.");
  return {};
}

std::filesystem::path fallback_folder() {
  return std::filesystem::path("/tmp") / ("varnok-" + std::to_string(getuid()));
}

// ---- listener -------------------------------------------------------------

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

void set_timeouts(int fd) {
  const timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return length == sizeof peer && peer.uid == getuid();
}

// Reads until the peer closes its side. None when the message is too long, the
// peer stalls or the read fails.
std::optional<std::string> read_message(int fd) {
  std::string message;
  char buffer[512];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return message;
    if (message.size() + static_cast<std::size_t>(got) > kMaxUrlMessage) return std::nullopt;
    message.append(buffer, static_cast<std::size_t>(got));
  }
}

void answer(int fd, char reply) {
  while (write(fd, &reply, 1) < 0 && errno == EINTR) {
  }
}

void serve_connection(int fd) {
  // Another user's program never gets an answer, whatever it sent.
  if (!peer_is_this_user(fd)) return;
  set_timeouts(fd);
  const std::optional<std::string> message = read_message(fd);
  if (!message || message->find('\0') != std::string::npos) {
    answer(fd, '0');
    return;
  }
  varnok_receive_url(message->c_str());
  answer(fd, '1');
}

void listen_forever(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory: wait for them to come back.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const Descriptor connection(fd);
    serve_connection(fd);
  }
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return std::unexpected(text + " is too long for a socket path.");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Only the holder of the lock file listens; it keeps the lock for the whole run.
std::expected<bool, std::string> take_instance_lock(const std::filesystem::path& folder) {
  const std::filesystem::path lock_path = folder / kUrlLockName;
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(lock_path.string() + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return false;
    return std::unexpected(lock_path.string() + ": " + std::strerror(error));
  }
  return true;  // the descriptor stays open, and locked, until the process ends
}

std::expected<int, std::string> open_listener(const std::filesystem::path& path) {
  const auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // A socket left by an instance that ended; we hold the lock, so no one uses it.
  unlink(path.c_str());
  // The folder admits no one else, so the socket is private between bind and chmod.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    const int error = errno;
    close(fd);
    return std::unexpected(path.string() + ": " + std::strerror(error));
  }
  return fd;
}

void install_url_handler() {
  const auto folder = url_socket_folder(true);
  if (!folder) return;
  const auto locked = take_instance_lock(*folder);
  if (!locked || !*locked) return;  // another instance receives the URLs
  const auto listener = open_listener(*folder / kUrlSocketName);
  if (!listener) return;
  std::thread(listen_forever, *listener).detach();
}

// ---- hand-off -------------------------------------------------------------

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool takes_value(std::string_view option) {
  return option == "--data-dir" || option == "--diagnostics";
}

}  // namespace

std::expected<std::filesystem::path, std::string> choose_socket_folder(
    const char* runtime_folder, const std::filesystem::path& fallback, bool create) {
  if (runtime_folder != nullptr) {
    const std::filesystem::path folder(runtime_folder);
    if (folder.is_absolute() && check_private_folder(folder)) return folder;
  }
  if (create && mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(fallback.string() + ": " + std::strerror(errno));
  }
  if (const auto checked = check_private_folder(fallback); !checked) {
    return std::unexpected(checked.error());
  }
  return fallback;
}

std::expected<std::filesystem::path, std::string> url_socket_folder(bool create) {
  return choose_socket_folder(std::getenv("XDG_RUNTIME_DIR"), fallback_folder(), create);
}

bool send_url_to_running_instance(std::string_view url) {
  const auto folder = url_socket_folder(false);
  if (!folder) return false;
  const auto address = socket_address(*folder / kUrlSocketName);
  if (!address) return false;
  const Descriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.fd < 0) return false;
  if (connect(connection.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return false;
  }
  set_timeouts(connection.fd);
  if (!write_all(connection.fd, url)) return false;
  shutdown(connection.fd, SHUT_WR);
  char reply = 0;
  ssize_t got;
  while ((got = read(connection.fd, &reply, 1)) < 0 && errno == EINTR) {
  }
  return got == 1;
}

bool hand_off_url_arguments(int argc, const char* const* argv) {
  bool any = false, all_taken = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (takes_value(argument)) {
      ++i;
      continue;
    }
    if (!argument.starts_with(kUrlScheme)) continue;
    any = true;
    if (!send_url_to_running_instance(argument)) {
      all_taken = false;
      varnok_receive_url(argv[i]);
    }
  }
  return any && all_taken;
}

}  // namespace native

extern "C" void varnok_install_url_handler(void) {
  static std::once_flag installed;
  std::call_once(installed, native::install_url_handler);
}
