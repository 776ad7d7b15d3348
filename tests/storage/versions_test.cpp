/*
 * Checks the history kept for charts. A snapshot hard-links the current chart into a folder under
 * Versions, keyed by a hash of the chart's path inside the library, and then prunes old links by
 * number and total size; listing returns the newest first. The fixture supplies a locked library,
 * a save that replaces the chart by rename and a snapshot with a chosen time. The rename matters,
 * since writing in place would change the linked versions as well.
 */
#include "storage/versions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/file_io.h"
#include "support/git_hash.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using storage::list_versions;
using storage::version_file_name;
using storage::versions_dir;
using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

constexpr std::uint64_t kStart = 1'700'000'000'000;

ino_t inode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A profile folder with a locked library.
struct Library : testing::Test {
  // Declared first because the two paths below are initialised from it.
  ScratchDir dir;
  fs::path library = dir / "Vazarediri";
  fs::path versions = dir / "Versions";

  void SetUp() override {
    fs::create_directories(library / "sub");
    write_file(library / ".quillet-lock", "");
  }

  // Replaces the chart the way every chart write does: a new file renamed
  // over it. `size` makes it that long without writing the bytes.
  void save(const fs::path& chart, std::string_view text, std::uint64_t size = 0) {
    // The temporary file lies beside the chart so that the rename stays on one file system. The
    // chart gets a new inode, while a version linked to the old one keeps its contents.
    const fs::path temp = chart.parent_path() / ".new.tmp";
    write_file(temp, text);
    if (size > 0) {
      ASSERT_EQ(::truncate(temp.c_str(), static_cast<off_t>(size)), 0);
    }
    fs::rename(temp, chart);
  }

  std::expected<void, std::string> snapshot(const fs::path& chart, std::uint64_t ms) {
    return storage::detail::snapshot_version(chart, ms);
  }
};

// The hashed text is the path relative to the library once // and . are resolved, so the fourth
// chart gets the same key as the second. The inner Vazarediri stays part of the relative path.
TEST_F(Library, TheKeyIsTheBlobIdOfThePathInsideTheLibrary) {
  const struct {
    fs::path chart;
    const char* relative;
  } cases[] = {
      {library / "song.json", "song.json"},
      {library / "sub" / "song.json", "sub/song.json"},
      {library / "other" / "song.json", "other/song.json"},
      {dir / "Vazarediri//sub/./song.json", "sub/song.json"},
      {library / "Vazarediri" / "x.json", "Vazarediri/x.json"},  // an inner folder without the lock file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const auto folder = versions_dir(c.chart);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, versions / test_support::git_hash_object(c.relative));
  }
  EXPECT_NE(versions_dir(library / "sub" / "song.json"), versions_dir(library / "other" / "song.json"));
}

// A library needs both the exact name and the lock file: Biblioteca and vazarediri have only the
// lock, p2/Vazarediri only the name. Snapshots of such charts succeed without creating anything.
TEST_F(Library, ChartsOutsideALockedLibraryHaveNoVersions) {
  fs::create_directories(dir / "Biblioteca");
  write_file(dir / "Biblioteca" / ".quillet-lock", "");
  write_file(dir / "Biblioteca" / "a.json", "a");
  fs::create_directories(dir / "p2" / "Vazarediri");
  write_file(dir / "p2" / "Vazarediri" / "b.json", "b");
  fs::create_directories(dir / "vazarediri");
  write_file(dir / "vazarediri" / ".quillet-lock", "");
  write_file(dir / "vazarediri" / "c.json", "c");
  for (const fs::path& chart : {dir / "Biblioteca" / "a.json", dir / "p2" / "Vazarediri" / "b.json",
                                dir / "vazarediri" / "c.json", fs::path("/nowhere/song.json")}) {
    SCOPED_TRACE(chart);
    EXPECT_FALSE(versions_dir(chart));
    EXPECT_TRUE(storage::snapshot_version(chart));
    EXPECT_TRUE(list_versions(chart).empty());
  }
  EXPECT_FALSE(fs::exists(versions));
  EXPECT_FALSE(fs::exists(dir / "p2" / "Versions"));
}

TEST_F(Library, AVersionIsAHardLinkToTheChartItPreserves) {
  const fs::path chart = library / "sub" / "song.json";
  save(chart, "first");
  const ino_t first = inode_of(chart);
  ASSERT_TRUE(snapshot(chart, kStart));
  save(chart, "second");
  ASSERT_TRUE(storage::snapshot_version(chart));  // the real clock

  const auto listed = list_versions(chart);
  ASSERT_EQ(listed.size(), 2u);
  // The second snapshot used the real clock, which is later than kStart, so the one with the fixed
  // time comes last.
  EXPECT_EQ(listed[1], *versions_dir(chart) / "00000001700000000000.json");
  EXPECT_EQ(inode_of(listed[1]), first);
  EXPECT_EQ(read_file(listed[1]), "first");
  EXPECT_EQ(inode_of(listed[0]), inode_of(chart));
  EXPECT_EQ(listed[0].filename().native().size(), 25u);
  save(chart, "third");
  EXPECT_EQ(read_file(listed[0]), "second");
}

// Padding to 20 digits, the length of the largest 64-bit value, makes the text order of names
// their order in time.
TEST_F(Library, VersionNames) {
  EXPECT_EQ(version_file_name(0), "00000000000000000000.json");
  EXPECT_EQ(version_file_name(kStart), "00000001700000000000.json");
  EXPECT_EQ(version_file_name(UINT64_MAX), "18446744073709551615.json");
}

TEST_F(Library, TheFortyFirstSnapshotRemovesTheOldest) {
  const fs::path chart = library / "song.json";
  for (std::uint64_t i = 0; i < 41; ++i) {
    save(chart, std::to_string(i));
    ASSERT_TRUE(snapshot(chart, kStart + i));
  }
  const auto listed = list_versions(chart);
  ASSERT_EQ(listed.size(), 40u);
  // Snapshots run from kStart to kStart + 40; with 40 kept, only the first, holding "0", is gone.
  EXPECT_EQ(listed.front().filename(), version_file_name(kStart + 40));
  EXPECT_EQ(listed.back().filename(), version_file_name(kStart + 1));
  EXPECT_EQ(read_file(listed.back()), "1");
}

TEST_F(Library, VersionsArePrunedTo64MiBTheNewestAlwaysKept) {
  constexpr std::uint64_t MiB = storage::MIB;
  const struct {
    const char* name;
    std::vector<std::uint64_t> sizes;  // oldest first
    std::size_t kept;
  } cases[] = {
      {"exactly 64 MiB stays", {16 * MiB, 16 * MiB, 16 * MiB, 16 * MiB}, 4},
      {"the one that crosses goes, and every older one", {1 * MiB, 20 * MiB, 30 * MiB, 20 * MiB, 10 * MiB}, 3},
      {"a newest version above the limit alone", {1 * MiB, 2 * MiB, 70 * MiB}, 1},
  };
  // Sizes add up from the newest back, after each snapshot. In the second case the fourth snapshot
  // counts 20 + 30 = 50 MiB; the next 20 makes 70 and goes, and so does the older 1 MiB, although
  // it would have fitted. The fifth leaves 10 + 20 + 30 = 60 MiB in three versions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path chart = library / (std::string(c.name) + ".json");
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      save(chart, "x", c.sizes[i]);
      ASSERT_TRUE(snapshot(chart, kStart + i));
    }
    const auto listed = list_versions(chart);
    ASSERT_EQ(listed.size(), c.kept);
    EXPECT_EQ(listed.front().filename(), version_file_name(kStart + c.sizes.size() - 1));
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(fs::file_size(listed[i]), c.sizes[c.sizes.size() - 1 - i]);
    }
  }
}

TEST_F(Library, ASnapshotInTheSameMillisecondFailsAndPrunesNothing) {
  const fs::path chart = library / "song.json";
  // 41 versions already, more than pruning would keep.
  for (std::uint64_t i = 0; i < 41; ++i) {
    save(chart, std::to_string(i));
    fs::create_directories(*versions_dir(chart));
    // Links are made directly, since snapshots would prune down to 40. The last one takes the name
    // for kStart + 40, so the snapshot below fails on its link before any pruning and all 41
    // remain.
    fs::create_hard_link(chart, *versions_dir(chart) / version_file_name(kStart + i));
  }
  save(chart, "latest");
  auto again = snapshot(chart, kStart + 40);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "File exists");
  EXPECT_EQ(list_versions(chart).size(), 41u);
}

TEST_F(Library, OtherEntriesOfTheVersionFolderAreNeitherListedNorPruned) {
  const fs::path chart = library / "song.json";
  const fs::path folder = *versions_dir(chart);
  fs::create_directories(folder / "00000000000000000001.json");  // a folder
  write_file(folder / "00000000000000000002", "no extension");
  write_file(folder / "00000000000000000003.JSON", "upper case");
  write_file(folder / ".json", "only an extension");
  write_file(folder / "00000000000000000004.json.bak", "other extension");
  write_file(dir / "target.json", "elsewhere");
  // The target is a regular file, so a check that followed the link would take this for a version.
  fs::create_symlink(dir / "target.json", folder / "00000000000000000005.json");
  for (std::uint64_t i = 0; i < 45; ++i) {
    save(chart, "v");
    ASSERT_TRUE(snapshot(chart, kStart + i));
  }
  EXPECT_EQ(list_versions(chart).size(), 40u);
  // These are 40 versions and six other entries. The numbers in those names are far below kStart,
  // so they would be pruned first if they counted.
  EXPECT_EQ(entries(folder).size(), 46u);
  EXPECT_TRUE(fs::exists(folder / "00000000000000000003.JSON"));
  EXPECT_TRUE(fs::is_symlink(folder / "00000000000000000005.json"));
}

TEST_F(Library, ListingWithoutAFolderOrWithAnUnreadableOneIsEmpty) {
  const fs::path chart = library / "song.json";
  EXPECT_TRUE(list_versions(chart).empty());
  fs::create_directories(versions);
  // This cannot be read as a folder: listing answers with an empty list, while the snapshot below
  // must report an error.
  write_file(*versions_dir(chart), "a file where the folder should be");
  EXPECT_TRUE(list_versions(chart).empty());
  save(chart, "x");
  auto blocked = snapshot(chart, kStart);
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

}  // namespace
