// Sections:
//   1. system errors and the File owner
//   2. unique file names
//   3. create_unique_file
//   4. atomic_write
//   5. read_text_limited
#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace storage {
namespace {

// Linux rejects single transfers above 0x7ffff000 bytes; stay well below.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
constexpr int kUniqueAttempts = 16;

std::string system_text(int error) { return std::system_category().message(error); }

}  // namespace

// ---------------------------------------------------------------------------
// 1. System errors and the File owner

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { (void)close(); }

std::expected<File, std::string> File::open_read(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_text(errno));
  return File(fd);
}

std::expected<void, std::string> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    // Stored nothing: the rest would never be written.
    if (n == 0) return std::unexpected(system_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> File::full_sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  return {};
}

std::expected<void, std::string> File::close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is released even when close reports EINTR, so it
  // is never closed twice.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_text(errno));
  return {};
}

// ---------------------------------------------------------------------------
// 2. Unique file names

namespace {

std::atomic<std::uint64_t> g_attempts{0};

unsigned __int128 wall_clock_nanos() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u + static_cast<unsigned>(now.tv_nsec);
}

std::string decimal(unsigned __int128 n) {
  char digits[40];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  } while (n != 0);
  return std::string(digits + at, digits + sizeof digits);
}

}  // namespace

std::string unique_file_name(std::string_view prefix, unsigned __int128 nanos, std::uint64_t pid,
                             std::uint64_t counter, std::string_view extension) {
  std::string name(prefix);
  name += '-';
  name += decimal(nanos);
  name += '-';
  name += std::to_string(pid);
  name += '-';
  name += std::to_string(counter);
  name += '.';
  name += extension;
  return name;
}

std::string cap_in_mib(std::uint64_t cap) { return std::to_string(cap / MIB); }

// ---------------------------------------------------------------------------
// 3. create_unique_file

std::expected<UniqueFile, std::string> detail::create_unique_file(const std::filesystem::path& folder,
                                                                  const std::function<std::string()>& next_name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("Could not create chart folder: " + ec.message());

  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    std::filesystem::path path = folder / next_name();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return UniqueFile{std::move(path), File(fd)};
    if (errno != EEXIST) return std::unexpected("Could not create chart file: " + system_text(errno));
  }
  return std::unexpected("Could not reserve a temporary file for saving.");
}

std::expected<UniqueFile, std::string> create_unique_file(const std::filesystem::path& folder,
                                                          std::string_view prefix, std::string_view extension) {
  const auto pid = static_cast<std::uint64_t>(::getpid());
  return detail::create_unique_file(folder, [&] {
    const std::uint64_t counter = g_attempts.fetch_add(1, std::memory_order_relaxed);
    return unique_file_name(prefix, wall_clock_nanos(), pid, counter, extension);
  });
}

// ---------------------------------------------------------------------------
// 4. atomic_write

namespace {

// A failed folder sync leaves the renamed file in place; it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  File dir(fd);
  (void)dir.full_sync();
}

std::expected<void, std::string> give_up(UniqueFile& temp, const std::string& why) {
  (void)temp.file.close();
  std::error_code ignored;
  std::filesystem::remove(temp.path, ignored);
  return std::unexpected("Could not save chart: " + why);
}

}  // namespace

std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              std::uint64_t cap) {
  if (bytes.size() > cap) return std::unexpected("File exceeds " + cap_in_mib(cap) + " MB and was not saved.");

  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";

  auto reserved = create_unique_file(folder, TEMP_PREFIX, TEMP_EXTENSION);
  if (!reserved) return std::unexpected(reserved.error());
  UniqueFile& temp = *reserved;

  if (auto w = temp.file.write_all(bytes); !w) return give_up(temp, w.error());
  if (auto synced = temp.file.full_sync(); !synced) return give_up(temp, synced.error());
  // A close that reports an error after a successful sync is still a failed
  // save: the bytes may not be what the file holds.
  if (auto closed = temp.file.close(); !closed) return give_up(temp, closed.error());
  if (::rename(temp.path.c_str(), path.c_str()) != 0) return give_up(temp, system_text(errno));

  sync_folder(folder);
  return {};
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, std::uint64_t cap) {
  return atomic_write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), cap);
}

// ---------------------------------------------------------------------------
// 5. read_text_limited

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < length) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += length;
  }
  return true;
}

namespace {

// Reads until the end of the file or until `limit` bytes; the errno of a
// failed read, or 0.
int read_up_to(int fd, std::uint64_t limit, std::string& out) {
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, limit)));
  }
  constexpr std::size_t kChunk = 64 * 1024;
  while (out.size() < limit) {
    // Fill what is reserved in one call; beyond it, grow a chunk at a time.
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

std::expected<std::string, std::string> read_bytes_limited(File file, std::uint64_t cap) {
  assert(file.is_open() && "read_bytes_limited needs an open file");
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  std::string bytes;
  const int error = read_up_to(file.fd(), limit, bytes);
  (void)file.close();
  if (error != 0) return std::unexpected("Could not read chart: " + system_text(error));
  if (bytes.size() > cap) return std::unexpected("File exceeds the " + cap_in_mib(cap) + " MB limit.");
  return bytes;
}

std::expected<std::string, std::string> read_text_limited(File file, std::uint64_t cap) {
  auto text = read_bytes_limited(std::move(file), cap);
  if (text && !is_utf8(*text)) return std::unexpected("File must contain UTF-8 text.");
  return text;
}

}  // namespace storage
