/*
 * Tests copy_tree, which copies the charts below one folder into a library folder. Each test
 * builds a source and a library on disk, runs the copy, and compares three results: the files now
 * in the library, the record that maps each source chart to its place there, and the list of items
 * left behind with their reasons. An item that cannot be copied goes on that list while the call
 * still succeeds; only an unusable source or destination folder makes the call itself fail. Name
 * clashes and repeated runs are covered as well.
 */
#include "storage/copy_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "storage/chart_fixtures.h"
#include "support/scratch_dir.h"

namespace storage {
// The test library finds this through the argument's namespace, so it must be declared in storage;
// failed comparisons then show the path and the reason.
void PrintTo(const LeftBehind& l, std::ostream* os) { *os << l.path << " (" << l.reason << ")"; }
}  // namespace storage

namespace {

namespace fs = std::filesystem;
using storage::copy_tree;
using storage::CopyRecord;
using storage::LeftBehind;
using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;
using storage_test::chart_file;

// Tells whether a file was replaced: a new file renamed over the old one brings its own inode. The
// result is 0 when the path cannot be examined.
ino_t inode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every file below `folder`, as relative paths, sorted.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are listed too, marked by a trailing slash, so a folder created by mistake also
    // shows up.
    out.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  }
  // Directory order is unspecified. The sort goes by bytes, which puts "Upper.QUILLET" before
  // "a.json".
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CopyTree, CopiesChartsOnlyAndSkipsHiddenNamesAndLinks) {
  ScratchDir dir;
  const fs::path old = dir / "Biblioteca";
  fs::create_directories(old / "sub" / "deeper");
  fs::create_directories(old / ".git");
  write_file(old / "a.json", chart_file("A"));
  // The extension is matched without regard to case, and the copy keeps the name as written.
  write_file(old / "Upper.QUILLET", chart_file("U"));
  write_file(old / "sub" / "b.json", chart_file("B"));
  // Stored pretty: the copy is written anew in the chart file's one line.
  write_file(old / "sub" / "deeper" / "c.quillet", storage_test::titled("C").to_pretty_json());
  write_file(old / ".hidden.json", chart_file("H"));
  write_file(old / ".git" / "inside.json", chart_file("G"));
  write_file(old / "notes.txt", "N");
  // Only the last extension counts, and here it is .bak.
  write_file(old / "a.json.bak", chart_file("K"));
  // A folder may bear a chart's name. It is entered like any other folder, and the chart inside it
  // is copied.
  fs::create_directory(old / "folder.json");
  write_file(old / "folder.json" / "d.json", chart_file("D"));
  fs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere" / "e.json", chart_file("E"));
  // Both links lead to a valid chart outside the source, so a copy that followed either of them
  // would bring in e.json.
  fs::create_symlink(dir / "elsewhere" / "e.json", old / "link.json");
  fs::create_directory_symlink(dir / "elsewhere", old / "linked");

  // Neither the library nor its parent exists yet; the copy creates both.
  const fs::path library = dir / "profile" / "Vazarediri";
  CopyRecord record;
  std::vector<LeftBehind> left;
  auto copied = copy_tree(old, library, library, record, left);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_TRUE(left.empty());

  EXPECT_EQ(tree(library), (std::vector<std::string>{"Upper.QUILLET", "a.json", "folder.json/", "folder.json/d.json",
                                                      "sub/", "sub/b.json", "sub/deeper/", "sub/deeper/c.quillet"}));
  EXPECT_EQ(read_file(library / "sub" / "deeper" / "c.quillet"), chart_file("C"));
  EXPECT_EQ(read_file(library / "a.json"), chart_file("A"));
  // Only charts are recorded, not the folders made for them.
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
  write_file(old / "same.json", chart_file("S"));
  write_file(old / "clash.json", chart_file("new"));
  // The library already holds different charts under this name and under number 2, so this one has
  // to become number 3.
  write_file(old / "twice.json", chart_file("new"));
  write_file(old / "taken.json", chart_file("T"));
  write_file(old / "unreadable.json", chart_file("new"));
  // The same chart in another form (pretty, an older version) is equal.
  model::Chart same = storage_test::titled("S");
  same.version = 1;
  write_file(library / "same.json", same.to_pretty_json());
  write_file(library / "clash.json", chart_file("other"));
  write_file(library / "twice.json", chart_file("other"));
  write_file(library / "twice (2).json", chart_file("also other"));
  // A file there that is not a chart counts as a different one.
  write_file(library / "unreadable.json", "not a chart");
  const ino_t same_before = inode_of(library / "same.json");

  CopyRecord record;
  std::vector<LeftBehind> left;
  auto copied = copy_tree(old, library, library, record, left);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_TRUE(left.empty());

  // An unchanged inode together with the record entry below shows that the equal chart was
  // recognised and not written again, though its text differs.
  EXPECT_EQ(inode_of(library / "same.json"), same_before);
  EXPECT_EQ(read_file(library / "clash.json"), chart_file("other"));
  EXPECT_EQ(read_file(library / "clash (2).json"), chart_file("new"));
  EXPECT_EQ(read_file(library / "twice (2).json"), chart_file("also other"));
  EXPECT_EQ(read_file(library / "twice (3).json"), chart_file("new"));
  EXPECT_EQ(read_file(library / "taken (2).json"), chart_file("T"));
  EXPECT_EQ(read_file(library / "unreadable.json"), "not a chart");
  EXPECT_EQ(read_file(library / "unreadable (2).json"), chart_file("new"));
  EXPECT_EQ(record.at(old / "same.json"), library / "same.json");
  EXPECT_EQ(record.at(old / "clash.json"), library / "clash (2).json");
  EXPECT_EQ(record.at(old / "twice.json"), library / "twice (3).json");
  EXPECT_EQ(record.at(old / "taken.json"), library / "taken (2).json");
  EXPECT_EQ(record.at(old / "unreadable.json"), library / "unreadable (2).json");

  // Copying again finds every chart where the first copy put it.
  CopyRecord again;
  ASSERT_TRUE(copy_tree(old, library, library, again, left));
  // The second run maps each source chart to the same place, including the numbered ones, so it
  // must compare with those names too before choosing a free one.
  EXPECT_EQ(again, record);
  // Six entries were there at the start and the first run added four numbered files; the second
  // run adds none.
  EXPECT_EQ(entries(library).size(), 10u);
}

TEST(CopyTree, TheLibraryInsideTheSourceIsNotCopiedIntoItself) {
  ScratchDir dir;
  const fs::path old = dir / "old";
  // The library lies two levels below the source, so a walk that entered it would meet its own
  // output.
  const fs::path library = old / "profile" / "Vazarediri";
  fs::create_directories(library);
  write_file(old / "a.json", chart_file("A"));
  write_file(old / "profile" / "p.json", chart_file("P"));
  write_file(library / "in-library.json", chart_file("L"));

  CopyRecord record;
  std::vector<LeftBehind> left;
  auto copied = copy_tree(old, library, library, record, left);
  ASSERT_TRUE(copied) << copied.error();
  // "profile" holds the library, so it is skipped whole.
  EXPECT_EQ(tree(library), (std::vector<std::string>{"a.json", "in-library.json"}));
  // Only a.json is recorded: p.json lies beside the library in the skipped folder and is not
  // copied either.
  EXPECT_EQ(record.size(), 1u);
}

TEST(CopyTree, RefusesWhatIsNotAFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "real");
  write_file(dir / "file.json", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const fs::path library = dir / "Vazarediri";
  // A link is refused at either end even when it leads to a real folder. A missing source gives
  // the system's error text after the path, without the prefix used for the other refusals.
  const struct {
    fs::path source;
    fs::path destination;
    std::string message;
  } cases[] = {
      {dir / "file.json", library, "Invalid library folder: " + (dir / "file.json").string()},
      {dir / "link", library, "Invalid library folder: " + (dir / "link").string()},
      {dir / "real", dir / "file.json", "Invalid library destination: " + (dir / "file.json").string()},
      {dir / "real", dir / "link", "Invalid library destination: " + (dir / "link").string()},
      {dir / "missing", library, (dir / "missing").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CopyRecord record;
    std::vector<LeftBehind> left;
    auto copied = copy_tree(c.source, c.destination, library, record, left);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), c.message);
  }
  // The cases that name the library as destination fail on their source, and none of them may have
  // created it.
  EXPECT_FALSE(fs::exists(library));
}

// One chart or folder that cannot be read or written stays where it is; the
// rest is copied.
TEST(CopyTree, WhatCannotBeReadOrWrittenIsLeftBehindAndTheRestCopied) {
  std::string zoomed = chart_file("Zoomed");
  zoomed.replace(zoomed.find("\"zoom\":100.0"), 12, "\"zoom\":500.0");
  ScratchDir dir;
  const fs::path old = dir / "old";
  const fs::path library = dir / "Vazarediri";
  fs::create_directories(old / "clash");
  fs::create_directories(library);
  write_file(old / "good.json", chart_file("Good"));
  write_file(old / "latin1.json", "\xff\xfe");
  write_file(old / "cut.json", "{\"title\":");
  write_file(old / "zoomed.json", zoomed);
  // This is valid JSON but not a chart, so it is left behind because it has no bars.
  write_file(old / "settings.json", R"({"addresses":[],"token":"t"})");
  write_file(old / "clash" / "c.json", chart_file("C"));
  // The source folder "clash" cannot be made here. The folder is reported as one item, and c.json
  // inside it gets no entry of its own.
  write_file(library / "clash", "a file where the folder would go");
  // Permissions do not stop root, so the locked folder is left out of both the setup and the
  // expected list in that case.
  const bool can_lock_out = ::geteuid() != 0;  // root reads every folder
  if (can_lock_out) {
    fs::create_directories(old / "locked");
    write_file(old / "locked" / "l.json", chart_file("L"));
    ::chmod((old / "locked").c_str(), 0);
  }

  CopyRecord record;
  std::vector<LeftBehind> left;
  auto copied = copy_tree(old, library, library, record, left);
  // Access is restored before the first assertion, which could leave the test and with it a folder
  // that cannot be opened or emptied.
  if (can_lock_out) ::chmod((old / "locked").c_str(), 0755);
  ASSERT_TRUE(copied) << copied.error();

  EXPECT_EQ(record, (CopyRecord{{old / "good.json", library / "good.json"}}));
  // The order of the list is not part of the check, so it is sorted by path to match the expected
  // one.
  std::sort(left.begin(), left.end(), [](const LeftBehind& a, const LeftBehind& b) { return a.path < b.path; });
  std::vector<LeftBehind> expected = {
      {old / "clash", "Invalid library destination: " + (library / "clash").string()},
      {old / "cut.json", model::Chart::from_json("{\"title\":").error()},
      {old / "latin1.json", "File must contain UTF-8 text."},
      {old / "settings.json", "Invalid chart JSON: missing field `bars`"},
      {old / "zoomed.json", "Zoom must be between 35 and 240."},
  };
  if (can_lock_out) {
    // Index 3 keeps the list sorted: "locked" comes after "latin1.json" and before
    // "settings.json".
    expected.insert(expected.begin() + 3, {old / "locked", (old / "locked").string() + ": Permission denied"});
  }
  EXPECT_EQ(left, expected);
  // Nothing partial remains in the library: the blocking file is still there, and good.json is the
  // only addition.
  EXPECT_EQ(tree(library), (std::vector<std::string>{"clash", "good.json"}));
}

}  // namespace
