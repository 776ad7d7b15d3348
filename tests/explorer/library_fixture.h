// A scratch library for the worker's tests: chart files by title, in-place
// rewrites that keep the size and modification time, and a child process
// that holds the library lock and may rewrite charts under it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "explorer/worker.h"
#include "storage/chart_fixtures.h"
#include "support/scratch_dir.h"

namespace explorer_test {

using explorer::Path;
using storage_test::chart_file;
using storage_test::titled;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

inline struct stat lstat_of(const Path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Writes `bytes` over the start of the file without truncating or replacing
// it, then puts its modification time back: the stamp cannot tell.
inline void rewrite_in_place(const Path& path, const std::string& bytes) {
  const struct stat before = lstat_of(path);
  ASSERT_EQ(static_cast<std::size_t>(before.st_size), bytes.size());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(lstat_of(path).st_ino, before.st_ino);
}

inline void make_library(const Path& folder) { write_file(folder / ".quillet-lock", ""); }

// How many lock requests wait on the file at `path` (from /proc/locks).
inline int flock_waiters(const Path& path) {
  const std::string inode = ":" + std::to_string(lstat_of(path).st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int count = 0;
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++count;
  }
  return count;
}

// Waits until `done` holds, failing the test after a long while.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A file the lock holder rewrites before it lets go: a new file renamed over
// the old, as the sync worker writes charts back.
struct Rewrite {
  Path path;
  std::string bytes;
};

// A child process holding the exclusive flock on a library's lock file until
// `release` (or the drop). Before it lets go it makes each rewrite.
class LockHolder {
 public:
  explicit LockHolder(const Path& library, const std::vector<Rewrite>& rewrites = {}) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) std::abort();
    const std::string file = (library / ".quillet-lock").string();
    // Everything the child needs is built here: it may not allocate.
    std::vector<std::string> temps;
    for (const Rewrite& r : rewrites) temps.push_back(r.path.string() + ".holder-tmp");
    child_ = ::fork();
    if (child_ < 0) std::abort();
    if (child_ == 0) {
      // Only async-signal-safe calls here: the parent has threads.
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      while (::read(go[0], &byte, 1) < 0) {
      }
      for (std::size_t i = 0; i < rewrites.size(); ++i) {
        const Rewrite& r = rewrites[i];
        const std::string& temp = temps[i];
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) ::_exit(2);
        for (std::size_t done = 0; done < r.bytes.size();) {
          const ssize_t n = ::write(out, r.bytes.data() + done, r.bytes.size() - done);
          if (n <= 0) ::_exit(2);
          done += static_cast<std::size_t>(n);
        }
        if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(temp.c_str(), r.path.c_str()) != 0) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    release_ = go[1];
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!locked) ADD_FAILURE() << "the child could not take the lock";
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { release(); }

  void release() {
    if (child_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(child_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

}  // namespace explorer_test
