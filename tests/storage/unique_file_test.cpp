/*
 * Checks how names for new files are built and how such a file is reserved on disk. A name joins
 * prefix, time, process id and counter with dashes, and the tests read the counter back out of it
 * to show that it grows and that threads do not share a value. The inner create_unique_file takes
 * its names from a callable, so clashes and failures can be staged and the attempts counted.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using storage::create_unique_file;
using storage::unique_file_name;
using test_support::entries;
using test_support::mode_of;
using test_support::ScratchDir;
using test_support::write_file;

TEST(UniqueFileName, Parts) {
  struct Case {
    unsigned __int128 nanos;
    std::uint64_t pid;
    std::uint64_t counter;
    const char* name;
  } cases[] = {
      {0, 1, 0, "chart-recovered-0-1-0.json"},
      {1'700'000'000'123'456'789u, 4242, 7, "chart-recovered-1700000000123456789-4242-7.json"},
      // Past the 64-bit range.
      {static_cast<unsigned __int128>(std::numeric_limits<std::uint64_t>::max()) * 10, 1,
       std::numeric_limits<std::uint64_t>::max(), "chart-recovered-184467440737095516150-1-18446744073709551615.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(unique_file_name("chart-recovered", c.nanos, c.pid, c.counter, "json"), c.name);
  EXPECT_EQ(unique_file_name(".quillet", 5, 6, 7, "tmp"), ".quillet-5-6-7.tmp");
}

std::uint64_t counter_of(const std::filesystem::path& path) {
  const std::string name = path.filename();
  // Searching from the end keeps dashes in the prefix out of the way: chart-recovered-5-6-7.json
  // gives 7.
  const auto last_dash = name.rfind('-');
  return std::stoull(name.substr(last_dash + 1, name.rfind('.') - last_dash - 1));
}

TEST(CreateUniqueFile, ReservesAnEmptyWriteOnlyFile) {
  ScratchDir dir;
  auto first = create_unique_file(dir / "rescue", "chart-recovered", "json");
  ASSERT_TRUE(first) << first.error();
  const std::regex shape("chart-recovered-([1-9][0-9]*)-" + std::to_string(::getpid()) + "-([0-9]+)\\.json");
  EXPECT_TRUE(std::regex_match(first->path.filename().string(), shape)) << first->path;
  EXPECT_EQ(first->path.parent_path(), dir / "rescue");
  EXPECT_EQ(mode_of(first->path), 0600u);
  EXPECT_EQ(std::filesystem::file_size(first->path), 0u);
  // F_GETFL returns status flags along with the access mode, so the mask is needed before
  // comparing.
  EXPECT_EQ(::fcntl(first->file.fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_TRUE(::fcntl(first->file.fd(), F_GETFD) & FD_CLOEXEC);

  auto second = create_unique_file(dir / "rescue", "chart-recovered", "json");
  ASSERT_TRUE(second) << second.error();
  EXPECT_GT(counter_of(second->path), counter_of(first->path));

  // The files stay when their owners are gone.
  const auto kept = first->path;
  // Assigning an error destroys the held value and with it the owner of the open file. The path is
  // copied first because it goes too.
  first = std::unexpected(std::string("dropped"));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(CreateUniqueFile, ThreadsNeverMeet) {
  ScratchDir dir;
  constexpr int kThreads = 8;
  constexpr int kFiles = 64;
  // One list per thread, sized before the threads start, so each thread appends to its own element
  // and no lock is needed.
  std::vector<std::vector<std::filesystem::path>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        // A failed creation adds nothing here and shows up later as a list shorter than 64.
        if (auto file = create_unique_file(dir.path(), ".quillet", "tmp")) made[t].push_back(file->path);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::filesystem::path> all;
  std::set<std::uint64_t> counters;
  for (const auto& paths : made) {
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kFiles));
    for (const auto& path : paths) {
      all.insert(path);
      counters.insert(counter_of(path));
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kFiles));
  // Counters are checked apart from the paths, since differing times alone could make the paths
  // distinct. A repeated value would leave the set below 8 * 64 = 512.
  EXPECT_EQ(counters.size(), static_cast<std::size_t>(kThreads * kFiles));
  EXPECT_EQ(entries(dir.path()).size(), static_cast<std::size_t>(kThreads * kFiles));
}

TEST(CreateUniqueFile, NameClashes) {
  struct Case {
    int taken;  // how many candidates meet an existing file first
    const char* message;  // nullptr: created on the attempt after them
    int attempts;
  } cases[] = {
      {0, nullptr, 1},
      {15, nullptr, 16},
      {16, "Could not reserve a temporary file for saving.", 16},
      {40, "Could not reserve a temporary file for saving.", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    ScratchDir dir;
    write_file(dir / "taken.tmp", "someone else's");
    int attempts = 0;
    auto made = storage::detail::create_unique_file(dir.path(), [&] {
      // With 15 taken, calls 1 to 15 return taken.tmp and call 16 returns free-16.tmp, the last
      // attempt allowed. With 16 or 40 taken, the callable is still asked only 16 times before the
      // error comes back.
      return ++attempts <= c.taken ? std::string("taken.tmp") : "free-" + std::to_string(attempts) + ".tmp";
    });
    EXPECT_EQ(attempts, c.attempts);
    if (c.message == nullptr) {
      ASSERT_TRUE(made) << made.error();
      EXPECT_EQ(made->path.filename(), "free-" + std::to_string(c.attempts) + ".tmp");
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), c.message);
    }
    EXPECT_EQ(test_support::read_file(dir / "taken.tmp"), "someone else's");
  }
}

// Unlike a name clash, a missing parent folder is not retried: one call for a name, then an error
// with the full path.
TEST(CreateUniqueFile, OtherErrorsEndAtOnce) {
  ScratchDir dir;
  int attempts = 0;
  auto made = storage::detail::create_unique_file(dir.path(), [&] {
    ++attempts;
    return std::string("no-such-folder/x.tmp");
  });
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "Could not create chart file: " + (dir / "no-such-folder/x.tmp").string() + ": " +
                              std::system_category().message(ENOENT));
  EXPECT_EQ(attempts, 1);
}

TEST(CreateUniqueFile, FolderThatCannotBeCreated) {
  ScratchDir dir;
  write_file(dir / "plain", "");
  auto made = create_unique_file(dir / "plain" / "sub", ".quillet", "tmp");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().starts_with("Could not create chart folder: ")) << made.error();
  // The longer size shows that a reason follows the prefix, without fixing its wording.
  EXPECT_GT(made.error().size(), std::string("Could not create chart folder: ").size());
}

}  // namespace
