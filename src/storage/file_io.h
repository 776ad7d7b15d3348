// The file primitives every data file of the program goes through.
//
// `atomic_write` replaces a file as a whole or not at all: a new hidden file
// beside the target takes the bytes, is synced to the disk and renamed over
// the target, then the folder is synced. `create_unique_file` reserves a new
// file under a name no other attempt of this process can pick, and
// `read_text_limited` reads a whole UTF-8 text under a size cap. None of them
// takes a lock; writers inside the library hold the library lock themselves.
// All of them may run on any thread at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace storage {

inline constexpr std::uint64_t MIB = 1'048'576;
// Writing a chart without an imported source.
inline constexpr std::uint64_t CHART_WRITE_CAP = 16 * MIB;
// Writing a chart that carries an imported source; reading any chart file.
inline constexpr std::uint64_t SOURCE_CHART_WRITE_CAP = 96 * MIB;
inline constexpr std::uint64_t CHART_READ_CAP = 96 * MIB;
// Reading and writing the session file.
inline constexpr std::uint64_t SESSION_FILE_CAP = 192 * MIB;
// Sync, pairing, repertoire and published-links files.
inline constexpr std::uint64_t SETTINGS_FILE_CAP = 96 * MIB;
// Exported and printed documents.
inline constexpr std::uint64_t EXPORT_FILE_CAP = 256 * MIB;

// The prefix and extension of the temporary files of `atomic_write`.
inline constexpr std::string_view TEMP_PREFIX = ".quillet";
inline constexpr std::string_view TEMP_EXTENSION = "tmp";

// An open file descriptor with exactly one owner; the owner's drop closes it.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens an existing file read-only; the failure is the system's description.
  static std::expected<File, std::string> open_read(const std::filesystem::path& path);

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Writes every byte, repeating interrupted and partial writes; a write that
  // stores nothing is a failure. The failure is the system's description.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // Flushes the file's data and metadata through to the disk (fsync, repeated
  // when interrupted).
  std::expected<void, std::string> full_sync();
  // Closes the descriptor now; the failure is the system's description. The
  // descriptor is gone afterwards in either case.
  std::expected<void, std::string> close();

 private:
  int fd_ = -1;
};

struct UniqueFile {
  std::filesystem::path path;
  File file;  // open for writing only, empty, mode 0600
};

// Replaces the file at `path` with `bytes`. Fails without touching the disk
// when there are more than `cap` bytes. On failure the target is as it was.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              std::uint64_t cap);
std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, std::uint64_t cap);

// Creates `folder` (and its parents) when missing and a new file in it named
// "<prefix>-<nanoseconds>-<pid>-<counter>.<extension>". The file stays on disk
// whatever the caller does next.
std::expected<UniqueFile, std::string> create_unique_file(const std::filesystem::path& folder,
                                                          std::string_view prefix, std::string_view extension);

// Reads `file` to its end as UTF-8 text, reading at most cap + 1 bytes so that
// an oversized file is refused without reading it whole. The file is closed
// on every path.
std::expected<std::string, std::string> read_text_limited(File file, std::uint64_t cap);
// The same read without the UTF-8 check, for callers that look at the bytes
// before they decide whether to read them as text.
std::expected<std::string, std::string> read_bytes_limited(File file, std::uint64_t cap);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text);

// "16" for 16 MiB: a cap as messages show it, in whole mebibytes.
std::string cap_in_mib(std::uint64_t cap);

// One candidate file name: prefix-nanos-pid-counter.extension.
std::string unique_file_name(std::string_view prefix, unsigned __int128 nanos, std::uint64_t pid,
                             std::uint64_t counter, std::string_view extension);

namespace detail {
// `create_unique_file` with the candidate names taken from `next_name`, one
// call per attempt; the real one builds them from the clock, the process id
// and the process-wide attempt counter.
std::expected<UniqueFile, std::string> create_unique_file(const std::filesystem::path& folder,
                                                          const std::function<std::string()>& next_name);
}  // namespace detail

}  // namespace storage
