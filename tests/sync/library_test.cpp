// The Git library: opening, snapshots of the library folder and commits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/scratch_dir.h"
#include "sync/library.h"
#include "sync/pack.h"
#include "tests/sync/library_fixture.h"

namespace {

using namespace library_test;
using library_sync::Library;
using library_sync::oid_hex;

// Runs the library code against real folders and repositories on disk and uses the git command
// line as an independent reader of what it wrote. The snapshot tests put charts into a folder
// through a Device, call snapshot and compare the returned id with the branch head or with git's
// output. The branch refs/heads/library carries the result: a new id there means a commit was
// made, an unchanged one means none was. Each test that touches the disk declares its own Device
// or temporary folder, so tests can run in any order.
constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
// The id git gives to zero bytes of content, so an entry with this id is known to be an empty file
// without reading it.
constexpr std::string_view kEmptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

// One subject per commit, newest first, so the latest snapshot is the first line of the result.
std::string subjects(const Device& d) { return git_line(d.repository, "log --format=%s refs/heads/library"); }

TEST(LibraryOpen, CreatesFolderAndBareRepository) {
  test_support::ScratchDir dir;
  // The test creates neither "profile" nor "profile/nested", so open has to make missing parents
  // as well.
  const auto root = dir / "profile/Vazarediri";
  const auto repository = dir / "profile/nested/library.git";
  auto library = Library::open(root, repository);
  ASSERT_TRUE(library) << library.error();
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(git_line(repository, "rev-parse --is-bare-repository"), "true");
  // A new repository has no commit, so head stays empty until the first snapshot.
  EXPECT_FALSE(library->head());
  // Opening again finds the same repository.
  EXPECT_TRUE(Library::open(root, repository));
}

TEST(LibraryOpen, RefusesSymbolicLinkAndReportsBrokenRepository) {
  test_support::ScratchDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto refused = Library::open(dir / "link", dir / "library.git");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The library must be a regular directory.");
  // The link is refused before the repository is created, so a failed open leaves nothing behind
  // at that path.
  EXPECT_FALSE(fs::exists(dir / "library.git"));

  test_support::write_file(dir / "not-a-repository", "x");
  auto broken = Library::open(dir / "real", dir / "not-a-repository");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().empty());
}

TEST(LibrarySnapshot, FirstSnapshotCreatesLibraryThenNothingChanges) {
  Device d;
  const auto first = d.snapshot();
  EXPECT_EQ(d.lib().head(), first);
  // An empty folder still gets a first commit, and its tree is the empty one.
  EXPECT_EQ(git_line(d.repository, "rev-parse refs/heads/library^{tree}"), kEmptyTree);
  EXPECT_EQ(subjects(d), "Create library");
  // The command passes through a shell: without the single quotes, the angle brackets and the bar
  // in the format would be taken as redirections and a pipe.
  EXPECT_EQ(git_line(d.repository, "log --format='%an <%ae>|%cn <%ce>' refs/heads/library"),
            "Quillet <library-sync@varnok.invalid>|Quillet <library-sync@varnok.invalid>");
  // An unchanged folder gives back the existing commit's id, and the count of 1 below confirms
  // that no second commit was stacked on it.
  EXPECT_EQ(d.snapshot(), first);
  EXPECT_EQ(git_line(d.repository, "rev-list --count refs/heads/library"), "1");
  EXPECT_EQ(git(d.repository, "fsck --strict").status, 0);
}

TEST(LibrarySnapshot, CommitsChangesButNotFormatting) {
  Device d;
  const auto tune = chart("| C | F | G | C |");
  d.write("Blue.json", tune);
  const auto first = d.snapshot();

  // The same chart written pretty: the canonical blob is the same.
  test_support::write_file(d.root / "Blue.json", tune.to_pretty_json());
  EXPECT_EQ(d.snapshot(), first);
  // The repository holds the pretty form whichever way the file on disk is laid out, which is why
  // reformatting a file is not a change.
  EXPECT_EQ(git(d.repository, "cat-file blob refs/heads/library:Blue.json").text, tune.to_pretty_json());

  d.write("Blue.json", chart("| C | F | G7 | C |"));
  const auto second = d.snapshot();
  EXPECT_NE(second, first);
  EXPECT_EQ(subjects(d), "Save local changes\nCreate library");
  // The caret names the parent: the second snapshot must build on the first, not start a new
  // history.
  EXPECT_EQ(git_line(d.repository, "rev-parse refs/heads/library^"), oid_hex(first));
  EXPECT_EQ(git(d.repository, "fsck --strict").status, 0);
}

TEST(LibrarySnapshot, EntriesHoldChartsAndFolderMarkersOnly) {
  Device d;
  d.write("Standards/Autumn.quillet", chart("| Am7 | D7 |"));
  // The extension is matched without regard to case, and the path keeps its spelling.
  d.write("Top.JSON", chart("| C |"));
  fs::create_directories(d.root / "Empty");
  fs::create_directories(d.root / ".hidden/inner");
  d.write(".hidden/inner/Secret.json", chart("| C |"));
  d.write(".dotted.json", chart("| C |"));
  test_support::write_file(d.root / "notes.txt", "not a chart");
  test_support::write_file(d.root / "Standards/.quillet-folder", "");
  // Links are neither listed nor followed. If they were, Linked.json or
  // LinkedFolder/Autumn.quillet would show up among the paths.
  fs::create_symlink(d.root / "Top.JSON", d.root / "Linked.json");
  fs::create_directory_symlink(d.root / "Standards", d.root / "LinkedFolder");
  const auto head = d.snapshot();

  auto entries = library_sync::read_commit_entries(d.lib(), head);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> paths;
  for (const auto& [path, id] : *entries) paths.push_back(path);
  // The comparison depends on order as well as content: entries come sorted by path, and a dot
  // sorts before letters, so a folder's marker precedes its charts. The library root itself gets
  // no marker.
  EXPECT_EQ(paths, (std::vector<std::string>{"Empty/.quillet-folder", "Standards/.quillet-folder",
                                             "Standards/Autumn.quillet", "Top.JSON"}));
  EXPECT_EQ(oid_hex(entries->at("Empty/.quillet-folder")), kEmptyBlob);
  // Every file entry is a plain file.
  EXPECT_EQ(git_line(d.repository, "ls-tree -r --format='%(objectmode)' refs/heads/library | sort -u"), "100644");
  // Nothing on disk was rewritten.
  EXPECT_EQ(test_support::read_file(d.root / "Top.JSON"), chart("| C |").to_json().value());
}

TEST(LibrarySnapshot, FailuresMakeNoCommit) {
  struct Case {
    const char* name;
    std::string contents;
    std::string message;  // empty: the chart reader's message, whatever it is
  };
  // The second case holds a valid chart, so only the backslash in its name can cause the failure.
  const std::vector<Case> cases = {
      {"Broken.json", "{ not json", ""},
      {"Back\\slash.json", chart("| C |").to_json().value(), "Invalid chart path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.write("Fine.json", chart("| C |"));
    // A good commit comes first, so there is a head that the failed snapshot could wrongly move.
    const auto before = d.snapshot();
    test_support::write_file(d.root / c.name, c.contents);
    auto failed = d.lib().snapshot();
    ASSERT_FALSE(failed);
    if (!c.message.empty()) {
      EXPECT_EQ(failed.error(), c.message);
    }
    EXPECT_EQ(d.lib().head(), before);
  }
}

TEST(LibrarySnapshot, ChartOverTheSizeLimitFails) {
  Device d;
  {
    std::ofstream big(d.root / "Big.json");
  }
  // The file reads as zero bytes, which is not JSON, so the expected message also shows that the
  // size is tested before the content is parsed.
  fs::resize_file(d.root / "Big.json", library_sync::MAX_CHART_BYTES + 1);  // sparse
  auto failed = d.lib().snapshot();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Chart too large");
}

TEST(WalkLibrary, EntryLimitCountsFoldersAndCharts) {
  ManyFilesDir dir;
  // 9,999 folders and one chart: exactly the limit.
  const auto at_limit = dir / "at";
  for (int i = 0; i < 9'999; ++i) fs::create_directories(at_limit / ("f" + std::to_string(i)));
  write_chart(at_limit / "f0/Song.json", chart("| C |"));
  std::vector<fs::path> paths;
  ASSERT_TRUE(library_sync::walk_library(at_limit, paths));
  EXPECT_EQ(paths.size(), 10'000u);
  auto library = Library::open(at_limit, dir / "at.git");
  ASSERT_TRUE(library);
  ASSERT_TRUE(library->snapshot());
  // Each of the 9,999 folders contributes its marker and f0 also its chart, which makes 10,000
  // tree entries.
  EXPECT_EQ(git_line(dir / "at.git", "ls-tree -r refs/heads/library | wc -l"), "10000");

  // Without the chart and with two folders more: a folder is met last.
  fs::remove(at_limit / "f0/Song.json");
  // 9,999 folders and these two make 10,001, one over the limit. The message depends on the kind
  // of entry that crosses it.
  fs::create_directories(at_limit / "g0");
  fs::create_directories(at_limit / "g1");
  paths.clear();
  auto too_many_folders = library_sync::walk_library(at_limit, paths);
  ASSERT_FALSE(too_many_folders);
  EXPECT_EQ(too_many_folders.error(), "Too many library entries");

  // One folder holding 10,000 charts: a chart is met last (the walk reads none).
  const auto charts = dir / "charts";
  fs::create_directories(charts / "all");
  for (int i = 0; i < 10'000; ++i) test_support::write_file(charts / "all" / ("c" + std::to_string(i) + ".json"), "");
  paths.clear();
  auto too_many_charts = library_sync::walk_library(charts, paths);
  ASSERT_FALSE(too_many_charts);
  EXPECT_EQ(too_many_charts.error(), "Too many charts");
}

TEST(LibraryCommit, RefusesWhenBranchMovedAndReadsReferences) {
  Device d;
  d.write("A.json", chart("| C |"));
  const auto first = d.snapshot();
  d.write("A.json", chart("| D |"));
  const auto second = d.snapshot();
  auto tree = library_sync::build_tree(d.lib(), {});
  ASSERT_TRUE(tree);
  // The branch is at `second`, not at `first`.
  auto refused = library_sync::commit(d.lib(), *tree, {first}, "Save local changes");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(d.lib().head(), second);

  EXPECT_FALSE(d.lib().reference_target(library_sync::ACKNOWLEDGED_HEAD));
  // The acknowledged commit is kept in its own reference and may lag behind the branch, which is
  // still at `second`.
  ASSERT_TRUE(d.lib().acknowledge(first));
  EXPECT_EQ(d.lib().reference_target(library_sync::ACKNOWLEDGED_HEAD), first);
  // A symbolic reference has no target of its own.
  ASSERT_EQ(git(d.repository, "symbolic-ref refs/heads/alias refs/heads/library").status, 0);
  EXPECT_FALSE(d.lib().reference_target("refs/heads/alias"));
}

TEST(Oids, HexRoundTripAndRefusals) {
  const std::string hex = "0123456789abcdef0123456789abcdef01234567";
  auto id = library_sync::parse_oid(hex);
  ASSERT_TRUE(id);
  EXPECT_EQ(oid_hex(*id), hex);
  // Upper-case digits are accepted but written back in lower case.
  EXPECT_EQ(oid_hex(*library_sync::parse_oid("0123456789ABCDEF0123456789ABCDEF01234567")), hex);
  // In turn: empty, too short, 40 characters with one that is no hex digit, and 41 valid digits.
  for (std::string_view bad : {"", "0123", "0123456789abcdef0123456789abcdef0123456g",
                               "0123456789abcdef0123456789abcdef012345678"}) {
    EXPECT_FALSE(library_sync::parse_oid(bad)) << bad;
  }
}

TEST(CommitterEmail, SettingFromTheEnvironment) {
  ::setenv("VARNOK_COMMITTER_EMAIL", "sync@example.test", 1);
  // The setting is looked up on each call: once the variable is unset, the next call gives the
  // default again.
  EXPECT_EQ(library_sync::committer_email(), "sync@example.test");
  ::unsetenv("VARNOK_COMMITTER_EMAIL");
  EXPECT_EQ(library_sync::committer_email(), library_sync::DEFAULT_COMMITTER_EMAIL);
}

}  // namespace
