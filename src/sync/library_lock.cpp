#include "sync/library_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage/file_io.h"

namespace library_sync {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

std::unexpected<std::string> failure(const fs::path& path, int error) {
  return std::unexpected(storage::with_path(path, system_text(error)));
}

// Opens ".quillet-lock" in `folder`, creating it when missing (mode 0666
// before the umask), never through a symbolic link: a link there, dangling or
// not, would have the lock created or taken somewhere else. A FIFO or device
// of that name opens without waiting and is refused.
std::expected<int, std::string> open_lock_file(const fs::path& folder) {
  const fs::path lock_file = folder / LOCK_FILE_NAME;
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    struct stat st{};
    if (error == ELOOP && ::lstat(lock_file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected(storage::with_path(lock_file, "The library lock file is a symbolic link."));
    }
    return failure(lock_file, error);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return failure(lock_file, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(storage::with_path(lock_file, storage::open_error_text(storage::NOT_A_FILE)));
  }
  return fd;
}

std::expected<void, std::string> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(storage::with_path(folder, ec.message()));
  return {};
}

}  // namespace

std::expected<LibraryLock, std::string> LibraryLock::acquire(const fs::path& folder) {
  if (auto made = make_folder(folder); !made) return std::unexpected(std::move(made.error()));
  auto fd = open_lock_file(folder);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // A signal does not end the wait: the caller asked to wait for the lock.
  while (::flock(*fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(*fd);
    return failure(folder / LOCK_FILE_NAME, error);
  }
  return LibraryLock(*fd);
}

std::expected<void, std::string> ensure_lock_file(const fs::path& folder) {
  if (auto made = make_folder(folder); !made) return made;
  // One that is there is not opened: on a read-only disk it could not be
  // opened for writing, and it needs nothing.
  struct stat st{};
  if (::lstat((folder / LOCK_FILE_NAME).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {};
  auto fd = open_lock_file(folder);
  if (!fd) return std::unexpected(std::move(fd.error()));
  ::close(*fd);
  return {};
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

// A symbolic link of the lock file's name marks a library too: taking its
// lock then fails with a message, where skipping it would leave the library
// unlocked without a word.
bool holds_lock_file(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder / LOCK_FILE_NAME, ec);
  return !ec && (fs::is_regular_file(status) || fs::is_symlink(status));
}

}  // namespace

std::optional<fs::path> library_root_of(const fs::path& path) {
  // The path itself first (a chart never matches, having no children), then
  // each enclosing folder. A relative path ends at the current folder.
  fs::path candidate = path;
  while (true) {
    const fs::path folder = candidate.empty() ? fs::path(".") : candidate;
    if (holds_lock_file(folder)) return folder;
    if (candidate.empty()) return std::nullopt;
    fs::path parent = candidate.parent_path();
    if (parent == candidate) return std::nullopt;  // the root "/"
    candidate = std::move(parent);
  }
}

std::expected<std::optional<LibraryLock>, std::string> lock_for_path(const fs::path& path) {
  const auto root = library_root_of(path);
  if (!root) return std::optional<LibraryLock>();
  auto lock = LibraryLock::acquire(*root);
  if (!lock) return std::unexpected(lock.error());
  return std::optional<LibraryLock>(std::move(*lock));
}

}  // namespace library_sync
