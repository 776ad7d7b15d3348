// Sections:
//   1. system errors and the File owner
//   2. unique file names
//   3. create_folders and create_unique_file
//   4. atomic_write
//   5. read_text_limited
#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "json/utf8.h"

namespace storage {
namespace {

// Linux rejects single transfers above 0x7ffff000 bytes; stay well below.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
// Bounds the retries in `create_unique_file` when a candidate name is already taken, so that a
// folder which keeps answering EEXIST ends in an error instead of a loop.
constexpr int kUniqueAttempts = 16;

std::string system_text(int error) { return std::system_category().message(error); }

// Opens the folder read-only and flushes its entries to the disk; a failure
// is not reported: what it guards has already happened.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  File dir(fd);
  (void)dir.full_sync();
}

}  // namespace

std::string shown_path(const std::filesystem::path& path) { return json::lossy_utf8(path.native()); }

std::string with_path(const std::filesystem::path& path, std::string_view what) {
  std::string text = shown_path(path);
  text += ": ";
  text += what;
  return text;
}

// NOT_A_FILE is -1 and no errno value, so it is caught here before the system is asked to describe
// it.
std::string open_error_text(int error) {
  if (error == NOT_A_FILE) return "Not a regular file";
  return system_text(error);
}

// ---------------------------------------------------------------------------
// 1. System errors and the File owner

File& File::operator=(File&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and leave the file closed.
  if (this != &other) {
    (void)close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// An error from close is lost here. A writer that has to know about it calls `close` first, as
// `atomic_write` does; the destructor then finds -1 and does nothing.
File::~File() { (void)close(); }

std::expected<File, int> File::open_read_errno(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  // The descriptor gets its owner before the checks, so each early return below closes it. The
  // errno is copied into the result before that close can change it.
  File file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  // The type is read from the open descriptor and not from the path, so the file that was checked
  // is the one that is returned, even if the path is replaced meanwhile.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::unexpected(NOT_A_FILE);
  // Reads of a regular file never wait anyway; the flag goes so that no
  // file system takes it as a request.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

std::expected<File, std::string> File::open_read(const std::filesystem::path& path) {
  auto file = open_read_errno(path);
  if (!file) return std::unexpected(with_path(path, open_error_text(file.error())));
  return std::move(*file);
}

std::expected<void, std::string> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may store less than it was asked to, so the loop goes on from what was stored. With
    // the cap of 1 GiB per call, 2.5 GiB take at least three writes.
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

// Keeps a window of at most `kBatch` pieces over the list: refill it from `next`, hand it to
// writev, drop what was stored, repeat. The batch holds pointers into the caller's parts, which
// must stay alive and unchanged until the call returns.
std::expected<void, std::string> File::write_all(std::span<const std::string_view> parts) {
  // writev refuses more than IOV_MAX pieces in one call.
  constexpr std::size_t kBatch = IOV_MAX;
  std::vector<iovec> batch;
  batch.reserve(std::min(parts.size(), kBatch));
  std::size_t next = 0;
  // Both halves are needed: after the last part has entered the batch, an unfinished rest may
  // still be waiting in it.
  while (next < parts.size() || !batch.empty()) {
    // Refill: the parts not yet handed over, up to a batch.
    while (batch.size() < kBatch && next < parts.size()) {
      const std::string_view part = parts[next++];
      // Empty parts are skipped because a batch of nothing but empty pieces would make writev
      // return 0, which is taken for a failure below.
      if (!part.empty()) batch.push_back({const_cast<char*>(part.data()), part.size()});
    }
    // Reached when the parts that were left are all empty.
    if (batch.empty()) break;
    const ssize_t n = ::writev(fd_, batch.data(), static_cast<int>(batch.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return std::unexpected(system_text(EIO));
    // Drop what was stored; a part written in part keeps its rest.
    auto left = static_cast<std::size_t>(n);
    // With pieces of 5, 3 and 4 bytes and 6 stored, the first piece is done and `left` becomes 1;
    // the second then starts one byte later with 2 bytes to go, and the first is erased.
    std::size_t done = 0;
    while (done < batch.size() && left >= batch[done].iov_len) left -= batch[done++].iov_len;
    if (done < batch.size()) {
      batch[done].iov_base = static_cast<char*>(batch[done].iov_base) + left;
      batch[done].iov_len -= left;
    }
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done));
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
  // The member is cleared before the system call, so that a second `close` or the destructor
  // cannot close a number the system has since given to another file.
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

// Shared by all threads. Relaxed order is enough, since the counter only has to give each attempt
// a different number and guards no other data.
std::atomic<std::uint64_t> g_attempts{0};

// Nanoseconds since 1970, or 0 for a clock set before that, where the conversion to an unsigned
// type would wrap.
unsigned __int128 wall_clock_nanos() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u + static_cast<unsigned>(now.tv_nsec);
}

// Fills the buffer from its end, lowest digit first. The largest 128-bit value has 39 digits, so
// 40 places suffice, and the do-while makes 0 come out as "0".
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

// For example ".quillet", 5, 12, 0 and "tmp" give ".quillet-5-12-0.tmp". `temporary_file_writer`
// is declared to read the process id back from this form, so the order of the fields matters.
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

// The division rounds down: a cap of one and a half mebibytes would be shown as "1".
std::string cap_in_mib(std::uint64_t cap) { return std::to_string(cap / MIB); }

// ---------------------------------------------------------------------------
// 3. create_folders and create_unique_file

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  // The usual case, settled with one call. stat follows links, so a link to a folder counts as a
  // folder.
  struct stat existing{};
  if (::stat(folder.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return {};
  // From the outermost component in: each one that is missing is made and
  // synced into the folder that holds it.
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    // The folder whose entries change when `at` is made. For "a/b" it is "." for the first step
    // and "a" for the second.
    const std::filesystem::path parent = at.empty() ? std::filesystem::path(".") : at;
    at /= part;
    // A trailing slash gives an empty last part, and "." and ".." are not folders to make. They
    // have still been added to `at`, so the later steps go through them.
    if (part.empty() || part == "." || part == "..") continue;
    if (::mkdir(at.c_str(), 0777) == 0) {
      sync_folder(parent);
      continue;
    }
    // Saved at once, because the stat below may overwrite errno.
    const int error = errno;
    struct stat st{};
    // Existing parents end up here, and so does a folder that another thread or process made
    // first; both are fine. A name taken by something else is reported as ENOTDIR, and a link that
    // leads nowhere keeps the error EEXIST.
    if (error == EEXIST && ::stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return std::unexpected(with_path(at, system_text(ENOTDIR)));
    }
    return std::unexpected(with_path(at, system_text(error)));
  }
  return {};
}

std::expected<UniqueFile, std::string> detail::create_unique_file(const std::filesystem::path& folder,
                                                                  const std::function<std::string()>& next_name) {
  if (auto made = create_folders(folder); !made) return std::unexpected("Could not create chart folder: " + made.error());

  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    std::filesystem::path path = folder / next_name();
    // O_EXCL makes the check and the creation one step: the open succeeds only if this call made
    // the file, so two writers cannot share one, and an existing link at that name is not
    // followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return UniqueFile{std::move(path), File(fd)};
    // Only a taken name is worth another try; a full disk or a missing permission would fail the
    // same way again.
    if (errno != EEXIST) return std::unexpected("Could not create chart file: " + with_path(path, system_text(errno)));
  }
  return std::unexpected("Could not reserve a temporary file for saving.");
}

std::expected<UniqueFile, std::string> create_unique_file(const std::filesystem::path& folder,
                                                          std::string_view prefix, std::string_view extension) {
  const auto pid = static_cast<std::uint64_t>(::getpid());
  return detail::create_unique_file(folder, [&] {
    // Taken inside the callback, so a retry gets a new number and a new name even when the clock
    // has not moved.
    const std::uint64_t counter = g_attempts.fetch_add(1, std::memory_order_relaxed);
    return unique_file_name(prefix, wall_clock_nanos(), pid, counter, extension);
  });
}

// ---------------------------------------------------------------------------
// 4. atomic_write

namespace {

// The common exit of a save that failed after its temporary file was made. Errors of the cleanup
// are ignored so that `why`, the first failure, is what the caller sees, and the message names the
// target instead of the temporary file.
std::expected<void, std::string> give_up(UniqueFile& temp, const std::filesystem::path& target,
                                         const std::string& why) {
  (void)temp.file.close();
  std::error_code ignored;
  std::filesystem::remove(temp.path, ignored);
  return std::unexpected("Could not save chart: " + with_path(target, why));
}

}  // namespace

std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              std::uint64_t cap) {
  return atomic_write(path, std::span<const std::string_view>(&bytes, 1), cap);
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::span<const std::string_view> parts, std::uint64_t cap) {
  std::uint64_t size = 0;
  for (std::string_view part : parts) size += part.size();
  // Checked before anything is created. Exactly `cap` bytes are still allowed.
  if (size > cap) return std::unexpected("File exceeds " + cap_in_mib(cap) + " MB and was not saved.");

  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path, and an empty path can be neither opened nor synced.
  if (folder.empty()) folder = ".";

  // The temporary file must lie in the target's own folder, because rename cannot move a file to
  // another file system.
  auto reserved = create_unique_file(folder, TEMP_PREFIX, TEMP_EXTENSION);
  if (!reserved) return std::unexpected(reserved.error());
  UniqueFile& temp = *reserved;

  // The order write, sync, close, rename is what protects the old contents: a rename before the
  // sync could, after a crash, leave the target's name on a file whose bytes never reached the
  // disk.
  if (auto w = temp.file.write_all(parts); !w) return give_up(temp, path, w.error());
  if (auto synced = temp.file.full_sync(); !synced) return give_up(temp, path, synced.error());
  // A close that reports an error after a successful sync is still a failed
  // save: the bytes may not be what the file holds.
  if (auto closed = temp.file.close(); !closed) return give_up(temp, path, closed.error());
  if (::rename(temp.path.c_str(), path.c_str()) != 0) return give_up(temp, path, system_text(errno));

  // A failed folder sync leaves the renamed file in place; it is not reported.
  sync_folder(folder);
  return {};
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, std::uint64_t cap) {
  return atomic_write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), cap);
}

// ---------------------------------------------------------------------------
// 5. read_text_limited

bool is_utf8(std::string_view text) { return json::is_utf8(text); }

template <class Buffer>
int read_up_to(int fd, std::uint64_t limit, std::uint64_t expected, Buffer& out) {
  // `expected` is only a hint: a file that has grown or shrunk since it was measured is still read
  // to its end. The limit also bounds the reservation, so a huge file does not claim its full size
  // in memory.
  if (expected > 0) out.reserve(static_cast<std::size_t>(std::min(expected + 1, limit)));
  constexpr std::size_t kChunk = 64 * 1024;
  while (out.size() < limit) {
    // Fill what is reserved in one call; beyond it, grow a chunk at a time.
    const std::uint64_t room = std::max<std::uint64_t>(kChunk, out.capacity() - out.size());
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({limit - out.size(), room, kMaxTransfer}));
    const std::size_t had = out.size();
    out.resize(had + want);
    const ssize_t n = ::read(fd, out.data() + had, want);
    if (n < 0) {
      // The buffer was enlarged before the read, so it is cut back to the bytes really read, here
      // and after a success; otherwise zero bytes would pass as contents.
      out.resize(had);
      if (errno == EINTR) continue;
      return errno;
    }
    out.resize(had + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  // Also the result when the limit stopped the loop, so a caller tells a cut-off read from a
  // complete one by the size of `out`.
  return 0;
}

// The template's body is visible in this source file alone, so the buffer types other files may
// use have to be instantiated here.
template int read_up_to(int, std::uint64_t, std::uint64_t, std::string&);
template int read_up_to(int, std::uint64_t, std::uint64_t, std::vector<std::uint8_t>&);

std::expected<std::string, std::string> read_bytes_limited(File file, std::uint64_t cap,
                                                           const std::filesystem::path& path) {
  assert(file.is_open() && "read_bytes_limited needs an open file");
  // The one extra byte reveals an oversized file: with a cap of 10, up to 11 bytes are read, and
  // 11 are refused. For the largest cap the addition would wrap to 0 and nothing would be read.
  const std::uint64_t limit = cap == UINT64_MAX ? cap : cap + 1;
  std::string bytes;
  struct stat st{};
  // If the size cannot be learnt, the read merely starts without a reservation.
  const bool sized = ::fstat(file.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  const int error = read_up_to(file.fd(), limit, sized ? static_cast<std::uint64_t>(st.st_size) : 0, bytes);
  (void)file.close();
  if (error != 0) {
    const std::string why = system_text(error);
    return std::unexpected("Could not read chart: " + (path.empty() ? why : with_path(path, why)));
  }
  if (bytes.size() > cap) return std::unexpected("File exceeds the " + cap_in_mib(cap) + " MB limit.");
  return bytes;
}

std::expected<std::string, std::string> read_text_limited(File file, std::uint64_t cap,
                                                          const std::filesystem::path& path) {
  auto text = read_bytes_limited(std::move(file), cap, path);
  // A failed read is passed on with its own message; the check applies to bytes that did arrive.
  if (text && !is_utf8(*text)) return std::unexpected("File must contain UTF-8 text.");
  return text;
}

}  // namespace storage
