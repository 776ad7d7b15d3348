/*
 * Reads a whole regular file into memory, refusing one above the cap. The size is checked twice,
 * from fstat before reading and from the bytes actually read, because the file can grow in
 * between.
 */
#include "import/read_limited.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "import/file_name.h"
#include "import/import_result.h"
#include "import/io_error.h"
#include "storage/file_io.h"

namespace import {
std::expected<std::vector<std::uint8_t>, std::string> detail::read_limited(const std::filesystem::path& path,
                                                                          std::uint64_t cap,
                                                                          const std::function<void()>& after_stat) {
  // c_str() ends at the first NUL, so open would otherwise be given a shorter path than the one
  // asked for.
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected("Could not read " + display_path(path) + ": " + io_error_text(EINVAL));
  }
  // Non-blocking, so that a FIFO opens at once and is refused below instead
  // of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected("Could not read " + display_path(path) + ": " + io_error_text(errno));
  storage::File file(fd);

  struct stat st{};
  // Asks about the open descriptor, not the path, so the checks apply to the very file that is
  // read.
  if (::fstat(fd, &st) != 0) return std::unexpected(io_error_text(errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > cap) {
    return std::unexpected("Expected a file up to " + std::to_string(cap / kMiB) + " MB.");
  }
  if (after_stat) after_stat();

  std::vector<std::uint8_t> bytes;
  // One byte over the cap is enough to show excess: with a cap of 10, a file grown to 50 bytes
  // yields 11 and is refused. At the largest cap, adding 1 would wrap to 0.
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  if (const int error = storage::read_up_to(fd, limit, static_cast<std::uint64_t>(st.st_size), bytes); error != 0) {
    return std::unexpected(io_error_text(error));
  }
  if (bytes.size() > cap) return std::unexpected("File exceeds size limit.");
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_limited(const std::filesystem::path& path,
                                                                  std::uint64_t cap) {
  return detail::read_limited(path, cap, nullptr);
}

}  // namespace import
