/*
 * Runs tables of path texts through three checks of the sync code: the name of a chart file, the
 * text of a stored relative path, and such a path joined to a real library folder. The first two
 * tests need no files. The last one builds a scratch folder with symbolic links and also makes
 * sure that checking leaves the library's listing unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"
#include "sync/chart_path.h"

namespace {

using library_sync::check_chart_path;
using library_sync::check_library_path;
using library_sync::is_chart_file;
using test_support::entries;
using test_support::ScratchDir;
using test_support::write_file;

// Either extension counts in whatever letter case, but something must stand before its dot:
// ".json" is all name and no extension, while "..json" has the stem ".".
TEST(IsChartFile, Names) {
  struct Case {
    std::string path;
    bool chart;
  } cases[] = {
      {"Song.json", true},
      {"Song.JSON", true},
      {"Song.Quillet", true},
      {"b.qUiLlEt", true},
      {"library/sets/Autumn Leaves.json", true},
      {"/abs/path/Song.quillet", true},
      {"..json", true},  // the last "." is not the first character
      {"song.json/", true},  // the last component, as the platform splits it
      {"\xff\xfe.json", true},  // only the extension must be text
      {".json", false},
      {".quillet", false},
      {"Song", false},
      {"Song.txt", false},
      {"c.json.bak", false},
      {"Song.", false},
      {"Song.jsonx", false},
      {"Song.\xff", false},
      {"songs/", false},
      {"", false},
      {".", false},
      {"..", false},
      {"/", false},
      {"a/..", false},
      {"a/.", false},  // "." at the end is dropped: the name is "a"
  };
  for (const auto& c : cases) EXPECT_EQ(is_chart_file(c.path), c.chart) << testing::PrintToString(c.path);
}

// The marker ".quillet-folder" is the one hidden name accepted in this table, as a folder or at
// the end, and only when spelled exactly so. The two NUL rows pass the length 9 because a plain
// literal would end at the NUL, and "a/b" would then be refused for its missing extension instead.
TEST(CheckChartPath, StoredPaths) {
  struct Case {
    std::string path;
    bool valid;
  } cases[] = {
      {"a/b.json", true},
      {"b.quillet", true},
      {"Sets/Gig 2024/Song.JSON", true},
      {"a/.quillet-folder", true},
      {".quillet-folder", true},
      {"a//b.json", true},
      {"a/./b.json", true},
      {"a/b.json/", true},
      {".quillet-folder/b.json", true},
      {"", false},
      {"a\\b.json", false},
      {std::string("a/b\0.json", 9), false},
      {std::string("a\0/b.json", 9), false},
      {"../b.json", false},
      {"a/../b.json", false},
      {"a/b/..", false},
      {"/a/b.json", false},
      {"//a/b.json", false},
      {"./a/b.json", false},
      {".hidden/b.json", false},
      {"a/.hidden/b.json", false},
      {".b.json", false},
      {"a/.quillet-lock", false},
      {"a/.quillet-folder.json", false},
      {"a/b.txt", false},
      {"a/", false},
      {"a/.quillet-folder/", true},
      {"a/quillet-folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    auto checked = check_chart_path(c.path);
    EXPECT_EQ(checked.has_value(), c.valid);
    if (!checked) {
      EXPECT_EQ(checked.error(), "Invalid chart path");
    }
  }
}

TEST(CheckLibraryPath, SymbolicLinksAndMissingFolders) {
  ScratchDir dir;
  const auto library = dir / "Vazarediri";
  std::filesystem::create_directories(library / "real");
  std::filesystem::create_directories(dir / "outside");
  write_file(library / "real" / "song.json", "{}");
  std::filesystem::create_directory_symlink(library / "real", library / "inner-link");  // points inside
  std::filesystem::create_directory_symlink(dir / "outside", library / "outer-link");
  std::filesystem::create_symlink(library / "real" / "song.json", library / "real" / "linked.json");
  // A link whose target does not exist. Following it would look just like a new file, which is
  // accepted, so the check has to look at the link itself.
  std::filesystem::create_symlink(dir / "nowhere.json", library / "dangling.json");

  struct Case {
    std::string relative;
    std::string message;  // empty: accepted
  } cases[] = {
      {"real/song.json", ""},
      {"real/new.json", ""},
      {"new/folders/deep/song.json", ""},
      {"new/.quillet-folder", ""},
      {"inner-link/song.json", "Symbolic links cannot be synced"},
      {"outer-link/evil.json", "Symbolic links cannot be synced"},
      {"real/linked.json", "Symbolic links cannot be synced"},
      {"dangling.json", "Symbolic links cannot be synced"},
      {"../outside/evil.json", "Invalid chart path"},
      {"inner-link/../../outside/x.json", "Invalid chart path"},
  };
  // Lists direct children only. A folder "new" made while checking "new/folders/deep/song.json"
  // would show up here.
  const auto before = entries(library);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto path = check_library_path(library, c.relative);
    if (c.message.empty()) {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(*path, library / c.relative);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), c.message);
    }
  }
  EXPECT_EQ(entries(library), before);  // the checks touch nothing
  // Paths compare element by element, so this shows that the doubled slash is accepted, not how
  // the result is spelled.
  EXPECT_EQ(check_library_path(library, "real//song.json"), library / "real" / "song.json");
}

}  // namespace
