// Sections: socket folder · listener (the running instance) · hand-off (a later launch)
#include "native/shim/url_handler.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return length == sizeof peer && peer.uid == getuid();
}

// One client of the listener: what it has sent so far, and until when it may
// take to send the rest.
struct Connection {
  int fd = -1;
  Clock::time_point deadline;
  std::string message;
};

void answer(int fd, char reply) {
  // A fresh socket's buffer always has room for one byte; a client that has
  // gone away is not waited for.
  while (send(fd, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
  }
}

void finish(const Connection& c) {
  if (c.message.find('\0') != std::string::npos) {
    answer(c.fd, '0');
    return;
  }
  varnok_receive_url(c.message.c_str());
  answer(c.fd, '1');
}

enum class Progress { Waiting, Done };

// Reads what the client has sent, without waiting. Done once the client has
// closed its side (the message was handed on and answered), or once the
// connection is of no further use (a read failed, or the message grew too long
// and was refused).
Progress read_available(Connection& c) {
  char buffer[512];
  for (;;) {
    const ssize_t got = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::Waiting : Progress::Done;
    if (got == 0) {
      finish(c);
      return Progress::Done;
    }
    if (c.message.size() + static_cast<std::size_t>(got) > kMaxUrlMessage) {
      answer(c.fd, '0');
      return Progress::Done;
    }
    c.message.append(buffer, static_cast<std::size_t>(got));
  }
}

// Takes every waiting connection. Another user's program is hung up on at
// once, whatever it sends; when too many clients are open the oldest is
// dropped to make room.
void accept_waiting(int listener, std::vector<Connection>& open) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Nothing waiting any more; or out of descriptors or memory, in which
      // case expiring clients give some back.
      if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    if (!peer_is_this_user(fd)) {
      close(fd);
      continue;
    }
    if (open.size() >= kMaxUrlClients) {
      close(open.front().fd);
      open.erase(open.begin());
    }
    open.push_back({fd, Clock::now() + kUrlMessageTime, {}});
  }
}

int poll_timeout(const std::vector<Connection>& open) {
  if (open.empty()) return -1;
  Clock::time_point first = open.front().deadline;
  for (const Connection& c : open) first = std::min(first, c.deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Serves every client at once: none can hold up another, and each has one
// deadline for its whole message.
void listen_forever(int listener) {
  std::vector<Connection> open;
  std::vector<pollfd> waiting;
  for (;;) {
    waiting.assign(1, pollfd{listener, POLLIN, 0});
    for (const Connection& c : open) waiting.push_back({c.fd, POLLIN, 0});
    if (poll(waiting.data(), waiting.size(), poll_timeout(open)) < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const Clock::time_point now = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Connection& c = open[i];
      const bool ready = waiting[i + 1].revents != 0;
      const bool done = (ready && read_available(c) == Progress::Done) || now >= c.deadline;
      if (done) {
        close(c.fd);
      } else {
        if (kept != i) open[kept] = std::move(c);
        ++kept;
      }
    }
    open.resize(kept);
    if (waiting[0].revents != 0) accept_waiting(listener, open);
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
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  // A socket left by an instance that ended; we hold the lock, so no one uses it.
  unlink(path.c_str());
  // The folder admits no one else, so the socket is private between bind and chmod.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0) {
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

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A listener whose queue of waiting connections is full refuses at once
// (EAGAIN); it is asked again until the deadline.
bool connect_before(int fd, const sockaddr_un& address, Clock::time_point deadline) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) return wait_until(fd, POLLOUT, deadline);
    if (errno != EAGAIN || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool write_before(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_until(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool read_answer_before(int fd, Clock::time_point deadline) {
  for (;;) {
    char reply = 0;
    const ssize_t got = recv(fd, &reply, 1, 0);
    if (got == 1) return true;
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait_until(fd, POLLIN, deadline)) return false;
  }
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
  const Clock::time_point deadline = Clock::now() + kUrlHandOffTime;
  const auto folder = url_socket_folder(false);
  if (!folder) return false;
  const auto address = socket_address(*folder / kUrlSocketName);
  if (!address) return false;
  const Descriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (connection.fd < 0) return false;
  if (!connect_before(connection.fd, *address, deadline)) return false;
  if (!write_before(connection.fd, url, deadline)) return false;
  shutdown(connection.fd, SHUT_WR);
  return read_answer_before(connection.fd, deadline);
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
