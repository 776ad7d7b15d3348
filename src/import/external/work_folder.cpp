/*
 * Ties a temporary folder's life to one move-only object and writes new files in full or reports
 * why not. Failures come back as values, except in the destructor, which ignores them.
 */
#include "import/external/work_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "import/io_error.h"

namespace import::external::detail {

namespace fs = std::filesystem;

std::expected<WorkFolder, std::string> WorkFolder::create(std::string_view pattern) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(io_error_text(ec));
  std::string name = (temp / pattern).string();
  if (::mkdtemp(name.data()) == nullptr) return std::unexpected(io_error_text(errno));
  return WorkFolder(fs::path(name));
}

// The exchange leaves the source path empty, which its destructor takes as nothing to remove;
// otherwise the folder could be deleted while the new owner still uses it.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::expected<void, std::error_code> write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the write before any byte is taken; `done` is unchanged, so the same
    // range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved first because close may overwrite it. A write of zero bytes sets no errno,
      // so EIO stands for it.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(std::error_code(error, std::system_category()));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only here.
  if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return {};
}

}  // namespace import::external::detail
