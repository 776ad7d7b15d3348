// Writes onto a file system that is full or read-only (a small tmpfs of the
// test's own; needs root, skipped otherwise).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "storage/file_io.h"
#include "support/small_file_system.h"

namespace {

using test_support::read_file;
using test_support::SmallFileSystem;

constexpr std::size_t kKiB = 1024;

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
