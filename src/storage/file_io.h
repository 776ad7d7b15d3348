// The file primitives every data file of the program goes through.
//
// `atomic_write` replaces a file as a whole or not at all: a new hidden file
// beside the target takes the bytes, is synced to the disk and renamed over
// the target, then the folder is synced. `create_unique_file` reserves a new
// file under a name no other attempt of this process can pick, and
// `read_text_limited` reads a whole UTF-8 text under a size cap. None of them
// takes a lock; writers inside the library hold the library lock themselves.
// All of them may run on any thread at once.
//
// Messages name the file they are about ("Could not open chart: {path}:
// {system text}"), with bytes of the path that are not UTF-8 shown as U+FFFD.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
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

// A path as messages show it: bytes that are not UTF-8 become U+FFFD.
std::string shown_path(const std::filesystem::path& path);
// "{path}: {what}": what a message says of one file.
std::string with_path(const std::filesystem::path& path, std::string_view what);

// What `File::open_read_errno` gives for a file that opened but is no regular
// file or folder (a FIFO, a device, a socket).
inline constexpr int NOT_A_FILE = -1;
// The system's description of an open error, "Not a regular file" for
// NOT_A_FILE.
std::string open_error_text(int error);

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

  // Opens an existing file read-only without waiting for anything: a FIFO
  // would block a plain open until some writer came, so it opens at once and
  // is refused, as is every other file that is not a regular file or a
  // folder (a folder opens, and reading it fails). The failure is the path
  // and the system's description.
  static std::expected<File, std::string> open_read(const std::filesystem::path& path);
  // The same with the failure as the system's error number, or NOT_A_FILE.
  static std::expected<File, int> open_read_errno(const std::filesystem::path& path);

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Writes every byte, repeating interrupted and partial writes; a write that
  // stores nothing is a failure. The failure is the system's description.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // The parts one after another, as one write of their concatenation: many
  // parts go to the system a batch at a time.
  std::expected<void, std::string> write_all(std::span<const std::string_view> parts);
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
// The same for contents given in parts, written one after the other, so that
// a caller need not copy large parts into one buffer first.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path,
                                              std::span<const std::string_view> parts, std::uint64_t cap);

// Creates `folder` and its missing parents (mode 0777 before the umask). Each
// folder made is synced into its parent, as `atomic_write` syncs a file into
// its folder, so that a crash cannot lose the folder of a file it kept. The
// failure is the folder that could not be made and the system's description.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder);

// Creates `folder` (and its parents) when missing and a new file in it named
// "<prefix>-<nanoseconds>-<pid>-<counter>.<extension>". The file stays on disk
// whatever the caller does next.
std::expected<UniqueFile, std::string> create_unique_file(const std::filesystem::path& folder,
                                                          std::string_view prefix, std::string_view extension);

// Reads `file` to its end as UTF-8 text, reading at most cap + 1 bytes so that
// an oversized file is refused without reading it whole. The file is closed
// on every path. A read error names `path` when one is given.
std::expected<std::string, std::string> read_text_limited(File file, std::uint64_t cap,
                                                          const std::filesystem::path& path = {});
// The same read without the UTF-8 check, for callers that look at the bytes
// before they decide whether to read them as text.
std::expected<std::string, std::string> read_bytes_limited(File file, std::uint64_t cap,
                                                           const std::filesystem::path& path = {});

// Reads `fd` to its end or until `limit` bytes into `out` (a std::string or a
// byte vector), reserving room for `expected` bytes first; the errno of a
// failed read, or 0. For readers that check the file themselves.
template <class Buffer>
int read_up_to(int fd, std::uint64_t limit, std::uint64_t expected, Buffer& out);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text);

// Temporary files that writers killed in the middle of a write left behind.
// The process id in the name of a temporary file of `atomic_write`
// (".quillet-<nanoseconds>-<pid>-<counter>.tmp"); none for any other name.
std::optional<std::uint64_t> temporary_file_writer(std::string_view name);
// Removes from `folder` (and, with `below`, from its subfolders, hidden ones
// and symbolic links left out) the temporary files of `atomic_write` whose
// writer no longer runs. The files of running processes, this one's among
// them, stay. Gives how many were removed; what cannot be listed or removed
// is left as it is.
std::size_t remove_stale_temporary_files(const std::filesystem::path& folder, bool below);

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
