// A writer killed at any moment leaves the old file or the new one in full,
// and at most its temporary file, which the next sweep of the folder removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;

// Two chart-sized contents of different lengths and bytes, so that any mix
// of them, or a cut-off copy, equals neither.
std::string contents(char first, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + static_cast<char>(i % 23));
  return bytes;
}

bool is_temporary(const std::string& name) { return name.starts_with(".quillet-") && name.ends_with(".tmp"); }

// Overwrites `target` with a and b in turn until killed; exits 3 when a write fails.
[[noreturn]] void keep_writing(const std::filesystem::path& target, const std::string& a, const std::string& b) {
  for (std::uint64_t i = 0;; ++i) {
    if (!storage::atomic_write(target, i % 2 == 0 ? b : a, storage::CHART_WRITE_CAP)) ::_exit(3);
  }
}

TEST(AtomicWriteCrash, KilledWriterLeavesOldOrNewInFull) {
  ScratchDir dir;
  const auto target = dir / "chart.json";
  const std::string a = contents('a', 256 * 1024);
  const std::string b = contents('A', 384 * 1024 + 17);
  ASSERT_TRUE(storage::atomic_write(target, a, storage::CHART_WRITE_CAP));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 6000);

  constexpr int kRounds = 100;
  int interrupted_writes = 0;
  int changes = 0;
  std::string last = a;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) keep_writing(target, a, b);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself, status " << status;

    const std::string now = read_file(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": the target holds " << now.size() << " bytes of neither";
    if (now != last) ++changes;
    last = now;

    // At most the one write under way when the kill came leaves a file
    // behind, and the sweep of an opening folder removes it: its writer is
    // gone.
    int strays = 0;
    for (const auto& name : entries(dir.path())) {
      if (name == "chart.json") continue;
      ASSERT_TRUE(is_temporary(name)) << name;
      ASSERT_EQ(storage::temporary_file_writer(name), static_cast<std::uint64_t>(child)) << name;
      ++strays;
    }
    ASSERT_LE(strays, 1) << "round " << round;
    ASSERT_EQ(storage::remove_stale_temporary_files(dir.path(), false), static_cast<std::size_t>(strays));
    ASSERT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"}) << "round " << round;
    interrupted_writes += strays;
  }
  RecordProperty("kills_during_a_write", interrupted_writes);
  RecordProperty("target_changes", changes);
}

TEST(AtomicWriteCrash, CompletedWritesLeaveNoTemporaryFile) {
  ScratchDir dir;
  const auto target = dir / "chart.json";
  const std::string a = contents('a', 64 * 1024);
  const std::string b = contents('A', 96 * 1024);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 25; ++i) {
      if (!storage::atomic_write(target, i % 2 == 0 ? a : b, storage::CHART_WRITE_CAP)) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(read_file(target) == a) << "the last write was not the one kept";
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
}

}  // namespace
