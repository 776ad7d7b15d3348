/*
 * Chooses the temporary folder, checks the data folder made under it, and holds the lock that
 * keeps a second editor out of the same data folder. The lock lives as long as its file
 * descriptor: moving a DataFolderLock hands the descriptor over, and destroying it closes the
 * file. A descriptor of -1 means that nothing is held, which is also the successful result on a
 * read-only file system.
 */
#include "storage/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "storage/store.h"

namespace storage {
namespace fs = std::filesystem;

fs::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

namespace {

std::unexpected<std::string> system_failure(const fs::path& path, int error) {
  return std::unexpected(path.string() + ": " + std::strerror(error));
}

// Another user who made the folder first, or who may change it, could hand
// us their session and read everything we write.
std::expected<void, std::string> check_own_folder(const fs::path& folder, uid_t user) {
  // An existing entry is accepted here because the checks below judge whatever is at the path,
  // whether just made or found.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_failure(folder, errno);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder fails the next test.
  if (lstat(folder.c_str(), &info) != 0) return system_failure(folder, errno);
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder.");
  if (info.st_uid != user) return std::unexpected(folder.string() + " belongs to another user.");
  // 022 covers the write bits of group and others: mode 0755 passes, 0775 is refused.
  if ((info.st_mode & 022) != 0) return std::unexpected(folder.string() + " can be changed by other users.");
  return {};
}

}  // namespace

std::expected<void, std::string> check_fallback_data_dir(const fs::path& temporary, uid_t user) {
  fs::path folder = temporary;
  // Goes from the outer part inwards, so each parent has passed before anything is created inside
  // it.
  for (const fs::path& part : fs::path(DATA_FOLDER)) {
    folder /= part;
    if (auto checked = check_own_folder(folder, user); !checked) return checked;
  }
  return {};
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // The other object must give up its descriptor, or its destructor would close the file and
    // release this lock.
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) close(fd_);
}

std::expected<DataFolderLock, std::string> DataFolderLock::take(const fs::path& folder) {
  auto failed = [&](int error) {
    return std::unexpected("Could not lock the data folder " + folder.string() + ": " + std::strerror(error));
  };
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec == std::errc::read_only_file_system) return DataFolderLock(-1);
  if (ec) return std::unexpected("Could not lock the data folder " + folder.string() + ": " + ec.message());

  const fs::path file = folder / EDITOR_LOCK_FILE;
  // O_CLOEXEC keeps programs started by the editor from inheriting the descriptor and holding the
  // lock after it exits. O_NOFOLLOW refuses a lock file that is a symbolic link.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // On a read-only file system an existing folder passes the creation step above, so the refusal
  // first shows here.
  if (fd < 0 && errno == EROFS) return DataFolderLock(-1);
  if (fd < 0) return failed(errno);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since close may overwrite errno.
    const int error = errno;
    if (error == EINTR) continue;
    close(fd);
    if (error == EWOULDBLOCK) {
      return std::unexpected("Varnok is already running with the data folder " + folder.string() + ".");
    }
    return failed(error);
  }
  return DataFolderLock(fd);
}

}  // namespace storage
