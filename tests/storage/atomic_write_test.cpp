/*
 * Exercises storage::atomic_write on real files in scratch folders: contents, size cap, folder
 * creation, file mode, and what is left after a failure. Success is judged by reading the target
 * back, and failure by the error text together with a listing of the folder, which would reveal a
 * stray temporary file. Some tests change the umask or the current folder, which belong to the
 * whole process, so they put it back afterwards. The last test runs several writers at once and
 * inspects the files after all of them have been joined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

using storage::atomic_write;
using storage::MIB;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Restores the process's file-creation mask when dropped.
struct UmaskGuard {
  // umask() returns the mask it replaces, so setting the new one also yields the value to restore.
  explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old); }
  mode_t old;
};

mode_t current_umask() {
  // The mask can only be read by setting it, so it is 0 for a moment before being put back. A file
  // created by another thread in between would miss the mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// More parts than one system call takes, some empty, some long: the file is
// their concatenation.
TEST(AtomicWrite, ManyPartsAreWrittenInOrder) {
  ScratchDir dir;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 3000; ++i) {
    // Every seventh part is empty, and the others have i % 97 bytes, with 200,000 more when i %
    // 500 is 1. Part 1 is therefore 200,001 times 'b', while part 1001 is empty because 7 divides
    // it.
    texts.push_back(i % 7 == 0 ? std::string() : std::string(i % 97 + (i % 500 == 1 ? 200'000 : 0), char('a' + i % 26)));
  }
  // The views point into the strings of texts, so texts must not change until the write is done.
  std::vector<std::string_view> parts(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  ASSERT_TRUE(atomic_write(dir / "f.json", parts, 64 * MIB));
  // Comparing inside EXPECT_TRUE keeps more than a megabyte of text out of a failure report.
  EXPECT_TRUE(read_file(dir / "f.json") == whole);
}

TEST(AtomicWrite, SizeCap) {
  // The cap is inclusive: a file of exactly the cap is written, one byte more is refused. The
  // message gives the cap in whole megabytes rounded down, so one and a half reads as 1 MB and
  // anything below one as 0 MB.
  struct Case {
    std::uint64_t cap;
    std::size_t size;
    const char* message;  // nullptr: written
  } cases[] = {
      {0, 0, nullptr},
      {0, 1, "File exceeds 0 MB and was not saved."},
      {MIB - 1, MIB, "File exceeds 0 MB and was not saved."},
      {MIB + MIB / 2, 2 * MIB, "File exceeds 1 MB and was not saved."},
      {3 * MIB - 1, 3 * MIB - 1, nullptr},
      {16 * MIB, 16 * MIB, nullptr},
      {16 * MIB, 16 * MIB + 1, "File exceeds 16 MB and was not saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", " << c.size << " bytes");
    ScratchDir dir;
    // An oversized write must not even create the missing folder.
    const auto target = dir / "new" / "chart.json";
    const std::string bytes(c.size, 'x');
    auto written = atomic_write(target, bytes, c.cap);
    if (c.message == nullptr) {
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(read_file(target), bytes);
      EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"chart.json"});
    } else {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), c.message);
      EXPECT_TRUE(entries(dir.path()).empty());
    }
  }
}

TEST(AtomicWrite, OversizedLeavesExistingTargetAlone) {
  ScratchDir dir;
  const auto target = dir / "chart.json";
  write_file(target, "old");
  auto written = atomic_write(target, std::string(storage::CHART_WRITE_CAP + 1, 'x'), storage::CHART_WRITE_CAP);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File exceeds 16 MB and was not saved.");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
}

TEST(AtomicWrite, CreatesMissingFolders) {
  ScratchDir dir;
  const auto target = dir / "a" / "b" / "c" / "chart.json";
  ASSERT_TRUE(atomic_write(target, "{}", MIB));
  EXPECT_EQ(read_file(target), "{}");
  // New folders get the ordinary mode less the umask, for example 0755 under 022, unlike the file,
  // which is 0600 under any of the masks tested below.
  const unsigned folder_mode = 0777 & ~current_umask();
  for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir / folder), folder_mode) << folder;
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"chart.json"});
}

TEST(AtomicWrite, BareFileNameGoesThroughTheCurrentFolder) {
  ScratchDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto written = atomic_write("chart.json", "bare", MIB);
  // The old folder is restored before the assertion, because a failing ASSERT returns at once and
  // would leave later tests in the scratch folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(dir / "chart.json"), "bare");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
}

// The old file is replaced, not rewritten in place: a hard link to it (as a
// version snapshot makes) keeps the old bytes.
TEST(AtomicWrite, ReplacesTheFileAsAWhole) {
  ScratchDir dir;
  const auto target = dir / "chart.json";
  write_file(target, "the old contents, longer than the new");
  // Starting from 0644 shows that the new file does not take over the mode of the one it replaces.
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  std::filesystem::create_hard_link(target, dir / "snapshot.json");

  ASSERT_TRUE(atomic_write(target, "new", MIB));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(read_file(dir / "snapshot.json"), "the old contents, longer than the new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"chart.json", "snapshot.json"}));

  ASSERT_TRUE(atomic_write(target, "", MIB));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST(AtomicWrite, Mode0600WhateverTheUmask) {
  // Mask 0 would expose a file that relies on the umask for its privacy, since nothing is then
  // removed from the requested mode.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    UmaskGuard guard(mask);
    ScratchDir dir;
    const auto target = dir / "chart.json";
    ASSERT_TRUE(atomic_write(target, "x", MIB));
    EXPECT_EQ(mode_of(target), 0600u) << "umask " << mask;
  }
}

TEST(AtomicWrite, TakesBytes) {
  ScratchDir dir;
  const std::vector<std::uint8_t> bytes = {'%', 'P', 'D', 'F', 0, 0xff};
  ASSERT_TRUE(atomic_write(dir / "out.pdf", bytes, storage::EXPORT_FILE_CAP));
  // The length is given because the text contains a zero byte, where a plain C string would end.
  EXPECT_EQ(read_file(dir / "out.pdf"), std::string("%PDF\0\xff", 6));
}

TEST(AtomicWrite, FailedRenameRemovesTheTemporaryFile) {
  ScratchDir dir;
  const auto target = dir / "chart.json";
  // A file cannot be renamed over a folder, so the write gets as far as its last step and fails
  // there, even for root.
  std::filesystem::create_directory(target);
  write_file(target / "inside.json", "kept");

  auto written = atomic_write(target, "new", MIB);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Could not save chart: ")) << written.error();
  // Only the folder is listed, so the temporary file is gone.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
  EXPECT_EQ(read_file(target / "inside.json"), "kept");
}

TEST(AtomicWrite, FolderThatCannotBeCreated) {
  ScratchDir dir;
  // A plain file stands where a folder is needed, so the failure comes before any chart file is
  // written, and its message has a different prefix.
  write_file(dir / "plain.txt", "a file, not a folder");
  auto written = atomic_write(dir / "plain.txt" / "chart.json", "new", MIB);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Could not create chart folder: ")) << written.error();
  EXPECT_EQ(read_file(dir / "plain.txt"), "a file, not a folder");
}

// Writers of different targets in one folder never share a temporary file;
// writers of one target each put a complete file in place.
TEST(AtomicWrite, ConcurrentWriters) {
  ScratchDir dir;
  constexpr int kThreads = 8;
  constexpr int kWrites = 20;
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the vector keeps its size, so no lock is needed. The
  // main thread reads the slots after the joins.
  std::vector<std::string> failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "own-" + std::to_string(t) + ".json";
      // Both length and letter depend on the thread: thread 3 writes 7096 times 'd'.
      const std::string shared_bytes(4096 + t * 1000, static_cast<char>('a' + t));
      for (int i = 0; i < kWrites; ++i) {
        auto a = atomic_write(dir / own, std::to_string(t) + ":" + std::to_string(i), MIB);
        auto b = atomic_write(dir / "shared.json", shared_bytes, MIB);
        if (!a) failures[t] = a.error();
        if (!b) failures[t] = b.error();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    EXPECT_EQ(read_file(dir / ("own-" + std::to_string(t) + ".json")), std::to_string(t) + ":" + std::to_string(kWrites - 1));
  }
  const std::string shared = read_file(dir / "shared.json");
  ASSERT_FALSE(shared.empty());
  // The first byte names the thread whose write came last, and from it the full contents follow. A
  // mixture of two writers would differ in a letter or in the length.
  const int writer = shared[0] - 'a';
  EXPECT_EQ(shared, std::string(4096 + writer * 1000, shared[0]));
  EXPECT_EQ(entries(dir.path()).size(), kThreads + 1u);  // no temporary file left
}

}  // namespace
