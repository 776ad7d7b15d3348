#include "storage/copy_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using storage::copy_tree;
using storage::CopyRecord;
using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

ino_t inode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every file below `folder`, as relative paths, sorted.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CopyTree, CopiesChartsOnlyAndSkipsHiddenNamesAndLinks) {
  ScratchDir dir;
  const fs::path old = dir / "Biblioteca";
  fs::create_directories(old / "sub" / "deeper");
  fs::create_directories(old / ".git");
  write_file(old / "a.json", "A");
  write_file(old / "Upper.QUILLET", "U");
  write_file(old / "sub" / "b.json", "B");
  write_file(old / "sub" / "deeper" / "c.quillet", "C");
  write_file(old / ".hidden.json", "H");
  write_file(old / ".git" / "inside.json", "G");
  write_file(old / "notes.txt", "N");
  write_file(old / "a.json.bak", "K");
  fs::create_directory(old / "folder.json");
  write_file(old / "folder.json" / "d.json", "D");
  fs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere" / "e.json", "E");
  fs::create_symlink(dir / "elsewhere" / "e.json", old / "link.json");
  fs::create_directory_symlink(dir / "elsewhere", old / "linked");

  const fs::path library = dir / "profile" / "Vazarediri";
  CopyRecord record;
  auto copied = copy_tree(old, library, library, record);
  ASSERT_TRUE(copied) << copied.error();

  EXPECT_EQ(tree(library), (std::vector<std::string>{"Upper.QUILLET", "a.json", "folder.json/", "folder.json/d.json",
                                                      "sub/", "sub/b.json", "sub/deeper/", "sub/deeper/c.quillet"}));
  EXPECT_EQ(read_file(library / "sub" / "deeper" / "c.quillet"), "C");
  const CopyRecord expected = {
      {old / "a.json", library / "a.json"},
      {old / "Upper.QUILLET", library / "Upper.QUILLET"},
      {old / "sub" / "b.json", library / "sub" / "b.json"},
      {old / "sub" / "deeper" / "c.quillet", library / "sub" / "deeper" / "c.quillet"},
      {old / "folder.json" / "d.json", library / "folder.json" / "d.json"},
  };
  EXPECT_EQ(record, expected);
}

TEST(CopyTree, NameClashesGetNumberedNamesAndEqualChartsAreNotWritten) {
  ScratchDir dir;
  const fs::path old = dir / "old";
  const fs::path library = dir / "Vazarediri";
  fs::create_directories(old);
  fs::create_directories(library / "taken.json");  // a folder: never the same chart
  write_file(old / "same.json", "S");
  write_file(old / "clash.json", "new");
  write_file(old / "twice.json", "new");
  write_file(old / "taken.json", "T");
  write_file(library / "same.json", "S");
  write_file(library / "clash.json", "other");
  write_file(library / "twice.json", "other");
  write_file(library / "twice (2).json", "also other");
  const ino_t same_before = inode_of(library / "same.json");

  CopyRecord record;
  auto copied = copy_tree(old, library, library, record);
  ASSERT_TRUE(copied) << copied.error();

  EXPECT_EQ(inode_of(library / "same.json"), same_before);
  EXPECT_EQ(read_file(library / "clash.json"), "other");
  EXPECT_EQ(read_file(library / "clash (2).json"), "new");
  EXPECT_EQ(read_file(library / "twice (2).json"), "also other");
  EXPECT_EQ(read_file(library / "twice (3).json"), "new");
  EXPECT_EQ(read_file(library / "taken (2).json"), "T");
  EXPECT_EQ(record.at(old / "same.json"), library / "same.json");
  EXPECT_EQ(record.at(old / "clash.json"), library / "clash (2).json");
  EXPECT_EQ(record.at(old / "twice.json"), library / "twice (3).json");
  EXPECT_EQ(record.at(old / "taken.json"), library / "taken (2).json");

  // Copying again finds every chart where the first copy put it.
  CopyRecord again;
  ASSERT_TRUE(copy_tree(old, library, library, again));
  EXPECT_EQ(again, record);
  EXPECT_EQ(entries(library).size(), 8u);
}

TEST(CopyTree, TheLibraryInsideTheSourceIsNotCopiedIntoItself) {
  ScratchDir dir;
  const fs::path old = dir / "old";
  const fs::path library = old / "profile" / "Vazarediri";
  fs::create_directories(library);
  write_file(old / "a.json", "A");
  write_file(old / "profile" / "p.json", "P");
  write_file(library / "in-library.json", "L");

  CopyRecord record;
  auto copied = copy_tree(old, library, library, record);
  ASSERT_TRUE(copied) << copied.error();
  // "profile" holds the library, so it is skipped whole.
  EXPECT_EQ(tree(library), (std::vector<std::string>{"a.json", "in-library.json"}));
  EXPECT_EQ(record.size(), 1u);
}

TEST(CopyTree, RefusesWhatIsNotAFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "real");
  write_file(dir / "file.json", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const fs::path library = dir / "Vazarediri";
  const struct {
    fs::path source;
    fs::path destination;
    std::string message;
  } cases[] = {
      {dir / "file.json", library, "Invalid library folder: " + (dir / "file.json").string()},
      {dir / "link", library, "Invalid library folder: " + (dir / "link").string()},
      {dir / "real", dir / "file.json", "Invalid library destination: " + (dir / "file.json").string()},
      {dir / "real", dir / "link", "Invalid library destination: " + (dir / "link").string()},
      {dir / "missing", library, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CopyRecord record;
    auto copied = copy_tree(c.source, c.destination, library, record);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), c.message);
  }
  EXPECT_FALSE(fs::exists(library));
}

TEST(CopyTree, AChartThatCannotBeReadStopsTheCopy) {
  ScratchDir dir;
  const fs::path old = dir / "old";
  fs::create_directories(old);
  write_file(old / "bad.json", "\xff\xfe");
  CopyRecord record;
  auto copied = copy_tree(old, dir / "Vazarediri", dir / "Vazarediri", record);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "File must contain UTF-8 text.");
  EXPECT_TRUE(record.empty());
}

}  // namespace
