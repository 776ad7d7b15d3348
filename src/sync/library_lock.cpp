#include "sync/library_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace library_sync {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

}  // namespace

std::expected<LibraryLock, std::string> LibraryLock::acquire(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());

  const std::filesystem::path lock_file = folder / LOCK_FILE_NAME;
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(system_text(errno));
  // A signal does not end the wait: the caller asked to wait for the lock.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  return LibraryLock(fd);
}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LibraryLock::~LibraryLock() { release(); }

void LibraryLock::release() {
  if (fd_ < 0) return;
  (void)::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

namespace {

bool holds_lock_file(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / LOCK_FILE_NAME, ec);
}

}  // namespace

std::optional<std::filesystem::path> library_root_of(const std::filesystem::path& path) {
  // The path itself first (a chart never matches, having no children), then
  // each enclosing folder. A relative path ends at the current folder.
  std::filesystem::path candidate = path;
  while (true) {
    const std::filesystem::path folder = candidate.empty() ? std::filesystem::path(".") : candidate;
    if (holds_lock_file(folder)) return folder;
    if (candidate.empty()) return std::nullopt;
    std::filesystem::path parent = candidate.parent_path();
    if (parent == candidate) return std::nullopt;  // the root "/"
    candidate = std::move(parent);
  }
}

std::expected<std::optional<LibraryLock>, std::string> lock_for_path(const std::filesystem::path& path) {
  const auto root = library_root_of(path);
  if (!root) return std::optional<LibraryLock>();
  auto lock = LibraryLock::acquire(*root);
  if (!lock) return std::unexpected(lock.error());
  return std::optional<LibraryLock>(std::move(*lock));
}

}  // namespace library_sync
