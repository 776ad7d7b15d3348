// Temporary files that killed writers leave behind, and the folders that
// writes create.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "storage/file_io.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::entries;
using test_support::ScratchDir;
using test_support::write_file;

// The time stamp and counter are fixed, so names differ only by process id: pid 17 gives
// .quillet-1700000000000000000-17-7.tmp.
std::string temporary_name(std::uint64_t pid) {
  return storage::unique_file_name(".quillet", 1'700'000'000'000'000'000u, pid, 7, "tmp");
}

// A process id that ran and no longer does: a child that has exited and been
// waited for.
pid_t finished_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Waiting matters: an exited child that nobody has waited for still holds its process id, so a
  // check for that process would find it.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The writer is the middle of exactly three numbers: .quillet-1-2-3.tmp yields 2. Too few or too
// many numbers, an empty or non-digit one, and another prefix or extension give nullopt. The
// 23-digit id is past the 64-bit range and must give nullopt too, not a wrapped number that could
// match a process.
TEST(TemporaryFiles, TheWriterIsReadFromOurNamesOnly) {
  const struct {
    std::string name;
    std::optional<std::uint64_t> writer;
  } cases[] = {
      {".quillet-1700000000000000000-4242-0.tmp", 4242},
      {temporary_name(17), 17},
      {".quillet-1-2-3.tmp", 2},
      {".quillet-1-2.tmp", std::nullopt},
      {".quillet-1-2-3-4.tmp", std::nullopt},
      {".quillet-1-x-3.tmp", std::nullopt},
      {".quillet--2-3.tmp", std::nullopt},
      {".quillet-1-2-3.json", std::nullopt},
      {"quillet-1-2-3.tmp", std::nullopt},
      {".quillet-1-99999999999999999999999-3.tmp", std::nullopt},
      {"chart-recovered-1-2-3.json", std::nullopt},
      {".tmpAb12Cd", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(storage::temporary_file_writer(c.name), c.writer) << c.name;
}

TEST(TemporaryFiles, OnlyThoseOfFinishedWritersAreRemoved) {
  ScratchDir dir, outside;
  const pid_t gone = finished_process();
  const std::string dead = temporary_name(static_cast<std::uint64_t>(gone));
  const std::string ours = temporary_name(static_cast<std::uint64_t>(::getpid()));
  const std::string init = temporary_name(1);  // runs, and may be another user's
  fs::create_directories(dir / "set" / "deeper");
  fs::create_directories(dir / ".hidden");
  // The same stale name lies in five folders: the first scan removes the one in set, the second
  // those in the root and in set/deeper, and the ones in .hidden and outside must survive.
  for (const fs::path& folder : {dir.path(), dir / "set", dir / "set" / "deeper", dir / ".hidden", outside.path()}) {
    write_file(folder / dead, "cut off");
  }
  fs::create_directory_symlink(outside.path(), dir / "set" / "linked");
  // The name needs a second finished process, since `dead` is already taken by a file in this
  // folder.
  const std::string dead_folder = temporary_name(static_cast<std::uint64_t>(finished_process()));
  fs::create_directory(dir / "set" / dead_folder);  // a folder of that name is no file of ours
  write_file(dir / ours, "being written");
  write_file(dir / init, "being written");
  write_file(dir / "chart.json", "{}");
  write_file(dir / ".quillet-lock", "");

  // The folder alone, then everything below it.
  EXPECT_EQ(storage::remove_stale_temporary_files(dir / "set", false), 1u);
  std::vector<std::string> in_set = {dead_folder, "deeper", "linked"};
  std::sort(in_set.begin(), in_set.end());
  EXPECT_EQ(entries(dir / "set"), in_set);
  // Two and not three, since the first scan already removed the file in set.
  EXPECT_EQ(storage::remove_stale_temporary_files(dir.path(), true), 2u);
  std::vector<std::string> kept = {".hidden", ".quillet-lock", ours, init, "chart.json", "set"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(dir.path()), kept);
  EXPECT_TRUE(entries(dir / "set" / "deeper").empty());
  // Hidden folders and folders behind links are not walked.
  EXPECT_EQ(entries(dir / ".hidden"), std::vector<std::string>{dead});
  EXPECT_EQ(entries(outside.path()), std::vector<std::string>{dead});
  EXPECT_TRUE(fs::is_directory(dir / "set" / dead_folder));
  EXPECT_EQ(storage::remove_stale_temporary_files(dir / "missing", true), 0u);
}

// A writer that still runs keeps its file, however long it takes.
TEST(TemporaryFiles, ALiveWritersFileStaysUntilItEnds) {
  ScratchDir dir;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child closes its own copy of the write end first. A read reports the end of the pipe only
  // when no write end is open, so the child would otherwise block itself forever.
  if (writer == 0) {
    ::close(go[1]);
    char byte;
    (void)::read(go[0], &byte, 1);  // until the test lets it end
    ::_exit(0);
  }
  ::close(go[0]);
  const std::string name = temporary_name(static_cast<std::uint64_t>(writer));
  write_file(dir / name, "half");
  EXPECT_EQ(storage::remove_stale_temporary_files(dir.path(), true), 0u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});

  ::close(go[1]);
  int status = 0;
  // Closing the write end ends the child's read. The wait must come before the next scan, because
  // until then the child may still run or hold its id as an exited process.
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_EQ(storage::remove_stale_temporary_files(dir.path(), true), 1u);
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(CreateFolders, MakesEveryMissingFolderAndNamesTheOneThatFails) {
  ScratchDir dir;
  ASSERT_TRUE(storage::create_folders(dir / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  // The trailing slash leaves an empty last component, and the dot below names the folder it
  // stands in; neither may be treated as a missing folder.
  ASSERT_TRUE(storage::create_folders(dir / "a" / "b" / "c/"));  // all there already
  ASSERT_TRUE(storage::create_folders(dir / "a" / "." / "d"));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "d"));

  write_file(dir / "plain", "");
  auto through_a_file = storage::create_folders(dir / "plain" / "x" / "y");
  ASSERT_FALSE(through_a_file);
  // The message names plain, the component that stopped the walk, and not the full path that was
  // asked for.
  EXPECT_EQ(through_a_file.error(), (dir / "plain").string() + ": " + std::system_category().message(ENOTDIR));
  EXPECT_FALSE(fs::exists(dir / "plain" / "x"));

  // What a write into a new folder reports.
  auto written = storage::atomic_write(dir / "plain" / "x" / "song.json", "{}", storage::CHART_WRITE_CAP);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            "Could not create chart folder: " + (dir / "plain").string() + ": " + std::system_category().message(ENOTDIR));
}

}  // namespace
