// Writes onto a file system that is full or read-only, on a small tmpfs that
// the test mounts in a mount namespace of its own (so the mount never
// outlives the test process). Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;

constexpr std::size_t kKiB = 1024;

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

TEST_F(SmallFileSystem, FullDiskLeavesTheTargetUnchanged) {
  const auto target = path("chart.json");
  const std::string old_bytes(100 * kKiB, 'o');
  ASSERT_TRUE(storage::atomic_write(target, old_bytes, storage::CHART_WRITE_CAP));

  // The old and the new file do not both fit in 256 KiB.
  auto written = storage::atomic_write(target, std::string(200 * kKiB, 'n'), storage::CHART_WRITE_CAP);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Could not save chart: " + std::system_category().message(ENOSPC));
  EXPECT_EQ(read_file(target), old_bytes);
  EXPECT_EQ(names(), std::vector<std::string>{"chart.json"});

  // With the room back, the same write goes through.
  const std::string smaller(120 * kKiB, 'n');
  ASSERT_TRUE(storage::atomic_write(target, smaller, storage::CHART_WRITE_CAP));
  EXPECT_EQ(read_file(target), smaller);
  EXPECT_EQ(names(), std::vector<std::string>{"chart.json"});
}

TEST_F(SmallFileSystem, ReadOnlyFileSystem) {
  const auto target = path("chart.json");
  ASSERT_TRUE(storage::atomic_write(target, "old", storage::CHART_WRITE_CAP));
  remount_read_only();

  auto written = storage::atomic_write(target, "new", storage::CHART_WRITE_CAP);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Could not create chart file: " + std::system_category().message(EROFS));
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"chart.json"});
}

}  // namespace
