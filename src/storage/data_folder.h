// The data folder as a whole: one editor at a time, and a safe place for it
// when HOME is not set.
//
// `DataFolderLock` is held by the running editor for its whole life: an
// exclusive advisory lock (flock) on ".quillet-editor.lock" in the data
// folder, so that a second editor started on the same folder stops before it
// opens any profile instead of writing the same files as the first.
//
// Without HOME the data folder lies in the temporary folder, which every user
// of the machine may write. `check_fallback_data_dir` makes sure that the
// folders leading to it there are this user's own before anything is read
// from them or written into them.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

inline constexpr std::string_view EDITOR_LOCK_FILE = ".quillet-editor.lock";

// The temporary folder that stands in for HOME: TMPDIR when it is set and not
// empty, else "/tmp".
std::filesystem::path temporary_folder();

// For the data folder under `temporary` ("Library/Application Support/Quillet"):
// each of the three folders is made when missing, private to the user (mode
// 0700), and must then be a real folder (not a link), owned by `user` and
// writable by no one else. The failure names the folder and what is wrong.
std::expected<void, std::string> check_fallback_data_dir(const std::filesystem::path& temporary, uid_t user);

class DataFolderLock {
 public:
  // Creates the data folder when missing and takes its lock without waiting.
  // A lock held by another process is the failure "Varnok is already running
  // with the data folder {}."; other failures are "Could not lock the data
  // folder {}: {}". A folder on a read-only file system cannot hold the lock
  // file, nor can any editor write to it: the lock then holds nothing.
  static std::expected<DataFolderLock, std::string> take(const std::filesystem::path& folder);

  DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  // Closing the lock file releases the lock.
  ~DataFolderLock();

  bool holds_lock() const { return fd_ >= 0; }

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace storage
