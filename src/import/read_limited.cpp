#include "import/read_limited.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "import/file_name.h"
#include "import/import_result.h"
#include "import/io_error.h"
#include "storage/file_io.h"

namespace import {
namespace {

// Linux moves at most 0x7ffff000 bytes in one read; stay well below.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Reads to the end of the file or until `limit` bytes; the errno of a failed
// read, or 0.
int read_up_to(int fd, std::uint64_t limit, std::uint64_t expected, std::vector<std::uint8_t>& out) {
  out.reserve(static_cast<std::size_t>(std::min(expected + 1, limit)));
  constexpr std::size_t kChunk = 64 * 1024;
  while (out.size() < limit) {
    const std::uint64_t room = std::max<std::uint64_t>(kChunk, out.capacity() - out.size());
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({limit - out.size(), room, kMaxTransfer}));
    const std::size_t had = out.size();
    out.resize(had + want);
    const ssize_t n = ::read(fd, out.data() + had, want);
    if (n < 0) {
      out.resize(had);
      if (errno == EINTR) continue;
      return errno;
    }
    out.resize(had + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return 0;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> detail::read_limited(const std::filesystem::path& path,
                                                                          std::uint64_t cap,
                                                                          const std::function<void()>& after_stat) {
  if (path.native().find('\0') != std::string::npos) {
    return std::unexpected("Could not read " + display_path(path) + ": " + io_error_text(EINVAL));
  }
  // Non-blocking, so that a FIFO opens at once and is refused below instead
  // of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected("Could not read " + display_path(path) + ": " + io_error_text(errno));
  storage::File file(fd);

  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(io_error_text(errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > cap) {
    return std::unexpected("Expected a file up to " + std::to_string(cap / kMiB) + " MB.");
  }
  if (after_stat) after_stat();

  std::vector<std::uint8_t> bytes;
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  if (const int error = read_up_to(fd, limit, static_cast<std::uint64_t>(st.st_size), bytes); error != 0) {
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
