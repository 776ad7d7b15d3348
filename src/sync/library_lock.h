// The one lock on a library folder.
//
// An exclusive advisory lock (flock) on ".quillet-lock" inside the library
// folder; the same file marks the folder as a library root. Every acquisition
// opens the file anew, so two holders exclude each other whether they are two
// threads of this process or two processes. Only code that takes the lock is
// excluded.
//
// The namespace is library_sync, not sync: glibc declares ::sync(), which
// every C++23 standard library header drags in, and a namespace cannot share
// its name.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace library_sync {

inline constexpr std::string_view LOCK_FILE_NAME = ".quillet-lock";

class LibraryLock {
 public:
  // Creates the folder and its missing parents, opens or creates the lock
  // file and waits as long as it takes for the lock. The lock file is never
  // opened through a symbolic link, and one that is not a regular file is
  // refused. The failure names the file and gives the system's description;
  // no file stays open then.
  static std::expected<LibraryLock, std::string> acquire(const std::filesystem::path& folder);

  LibraryLock(LibraryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LibraryLock& operator=(LibraryLock&& other) noexcept;
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  // Unlocks (a failure is ignored) and closes the lock file.
  ~LibraryLock();

 private:
  explicit LibraryLock(int fd) : fd_(fd) {}
  void release();

  int fd_ = -1;
};

// Creates the folder and its lock file when either is missing, without taking
// the lock: a library restored from a backup or copied without its hidden
// files is a library again. Refuses the lock file's name as
// `LibraryLock::acquire` does.
std::expected<void, std::string> ensure_lock_file(const std::filesystem::path& folder);

// The nearest folder at or above `path` that holds a regular file named
// ".quillet-lock" (or a symbolic link of that name, whose lock is then
// refused); none when there is no such folder up to the root.
std::optional<std::filesystem::path> library_root_of(const std::filesystem::path& path);

// The lock of the library that holds `path`, or none when `path` lies in no
// library (nothing is created then). Waits like `LibraryLock::acquire`.
std::expected<std::optional<LibraryLock>, std::string> lock_for_path(const std::filesystem::path& path);

}  // namespace library_sync
