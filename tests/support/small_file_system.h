// A small tmpfs that a test mounts over a scratch folder, in a mount
// namespace of its own (so the mount never outlives the test process), to
// write onto a file system that is full or read-only. Needs root; the test is
// skipped otherwise.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace test_support {

class SmallFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a small tmpfs needs root";
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "skipped: no mount namespace here: " << std::strerror(errno);
    // Keep the new mounts out of the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "skipped: cannot make mounts private: " << std::strerror(errno);
    }
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0) {
      GTEST_SKIP() << "skipped: cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }

  // The mounted folder (256 KiB).
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path path(const char* name) const { return dir_.path() / name; }
  std::vector<std::string> names() const { return entries(dir_.path()); }
  void remount_read_only() {
    ASSERT_EQ(::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                      "size=256k"),
              0)
        << std::strerror(errno);
  }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
};

}  // namespace test_support
