// Rename, Delete, List, Open and CreateFolder through handle_request, on
// scratch folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "explorer/worker.h"
#include "library_fixture.h"
#include "storage/chart_file.h"

namespace {

namespace fs = std::filesystem;
using namespace explorer_test;
using explorer::ExplorerEntry;
using explorer::FileStamp;
using explorer::handle_request;
using explorer::WorkerState;
namespace request = explorer::request;
namespace result = explorer::result;

// Calls the handler directly on the test's own thread, with no worker thread or queue. std::get
// throws std::bad_variant_access if the answer is of another kind, so a wrong result type fails
// the test without a separate check. The three wrappers that take a state and a path below work
// the same way, as does the one for opening.
result::Renamed renamed(WorkerState& state, const Path& from, const Path& to) {
  return std::get<result::Renamed>(handle_request(state, request::Rename{from, to}));
}
result::Deleted deleted(WorkerState& state, const Path& path) {
  return std::get<result::Deleted>(handle_request(state, request::Delete{path}));
}
// The generation is a tag that comes back in the answer. Tests that don't look at it take the
// default; the main listing test passes 41 to see it returned.
result::Listed listed(WorkerState& state, const Path& path, std::uint64_t generation = 7) {
  return std::get<result::Listed>(handle_request(state, request::List{path, generation}));
}
// The sequence number comes back in the answer in the same way; a test that checks it passes its
// own, such as 12.
result::Opened opened(WorkerState& state, const Path& path, std::uint64_t seq = 3) {
  return std::get<result::Opened>(handle_request(state, request::Open{path, seq}));
}
result::FolderCreated folder_made(WorkerState& state, const Path& path) {
  return std::get<result::FolderCreated>(handle_request(state, request::CreateFolder{path}));
}

// Maps no error to "ok", so a table of cases can hold success and failure as plain strings, and a
// mismatch prints the real message.
std::string error_of(const std::optional<std::string>& error) { return error.value_or("ok"); }

// The expectation is not fatal: when the stamp can't be taken, the failure is recorded and the
// caller goes on with a default stamp.
FileStamp stamp(const Path& path) {
  auto s = explorer::file_stamp(path);
  EXPECT_TRUE(s) << s.error();
  return s.value_or(FileStamp{});
}

//-----------------------------------------------------------------------------
// Stamps and the worker's memory
//-----------------------------------------------------------------------------

TEST(FileStamp, TakesEveryFieldFromOneLstat) {
  ScratchDir dir;
  write_file(dir / "a.json", "12345");
  // The first entry is the access time, the second the modification time. Nanoseconds count
  // forward even before 1970, so this moment is -2,000,000,000 s plus 999,999,999 ns, and both
  // parts must come back as they were set: signed seconds, with no carry between them.
  const struct timespec times[2] = {{1, 0}, {-2'000'000'000, 999'999'999}};  // before the epoch
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.json").c_str(), times, 0), 0);
  const struct stat st = lstat_of(dir / "a.json");
  const FileStamp s = stamp(dir / "a.json");
  EXPECT_EQ(s.size, 5u);
  EXPECT_EQ(s.inode, st.st_ino);
  EXPECT_EQ(s.device, static_cast<std::uint64_t>(st.st_dev));
  EXPECT_EQ(s.modified.seconds, -2'000'000'000);
  EXPECT_EQ(s.modified.nanoseconds, 999'999'999u);

  // The link points to a good chart file, so refusing it shows that the link itself is examined
  // and not its target.
  fs::create_symlink(dir / "a.json", dir / "link.json");
  fs::create_directory(dir / "folder");
  struct Case {
    Path path;
    std::string message;
  };
  // Two kinds of failure: an item that exists but is no regular file gets a fixed message, while a
  // failed lookup carries the system's own text. Using a.json as if it were a folder gives "Not a
  // directory" rather than "No such file or directory".
  for (const Case& c : std::vector<Case>{
           {dir / "link.json", "Path does not refer to a regular chart file."},
           {dir / "folder", "Path does not refer to a regular chart file."},
           {dir / "missing.json", "Could not read file: No such file or directory"},
           {dir / "a.json" / "x", "Could not read file: Not a directory"},
       }) {
    auto s = explorer::file_stamp(c.path);
    ASSERT_FALSE(s) << c.path;
    EXPECT_EQ(s.error(), c.message) << c.path;
  }
}

TEST(FileStamp, ChangesWithTheSizeTheInodeAndAnyTouch) {
  ScratchDir dir;
  const Path file = dir / "a.json";
  write_file(file, "12345");
  const FileStamp first = stamp(file);
  EXPECT_EQ(stamp(file), first);

  // UTIME_OMIT leaves the access time alone, so the modification time is the one that moves.
  struct timespec touched[2] = {{0, UTIME_OMIT}, lstat_of(file).st_mtim};
  // One nanosecond is enough to change the stamp. The remainder keeps the field in the range
  // utimensat accepts: 999,999,999 becomes 0, not 1,000,000,000, and still differs from the old
  // value.
  touched[1].tv_nsec = (touched[1].tv_nsec + 1) % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), touched, 0), 0);
  EXPECT_NE(stamp(file), first);

  // A new file under the old name and time.
  const struct stat before = lstat_of(file);
  // Written while the old file still exists, so the two must have different inode numbers.
  // Deleting first and creating again could hand the same number back.
  write_file(dir / "b.json", "12345");
  fs::rename(dir / "b.json", file);
  // With the size equal and the times put back, the inode is what is left to tell the two files
  // apart.
  const struct timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
  EXPECT_NE(stamp(file).inode, before.st_ino);
}

TEST(RememberChart, KeepsSixteenChartsOnePerPathNewestLast) {
  WorkerState state;
  // The paths need no files behind them, as remember_chart works from its arguments. Twenty charts
  // against room for sixteen push out numbers 0 to 3, which leaves 4 at the front as the oldest.
  for (int i = 0; i < 20; ++i) {
    explorer::remember_chart(state, "/lib/" + std::to_string(i) + ".json", FileStamp{std::uint64_t(i)},
                             titled("Song " + std::to_string(i)));
  }
  ASSERT_EQ(state.recent.size(), 16u);
  EXPECT_EQ(state.recent.front().path, "/lib/4.json");
  EXPECT_EQ(state.stamps.size(), 20u);  // stamps are never dropped for room

  // Again under another spelling of the same path: moves to the back.
  explorer::remember_chart(state, "/lib//5.json", FileStamp{99}, titled("Again"));
  // Replacing a chart must not cost another its place. Adding the new copy without first taking
  // out the old would make seventeen, push out 4 and leave 5 at the front.
  ASSERT_EQ(state.recent.size(), 16u);
  EXPECT_EQ(state.recent.back().chart.title, "Again");
  EXPECT_EQ(state.recent.front().path, "/lib/4.json");
  EXPECT_EQ(std::count_if(state.recent.begin(), state.recent.end(),
                          [](const auto& c) { return storage::same_path(c.path, "/lib/5.json"); }),
            1);
  // The new stamp replaced the old one of size 5, and it is found under the plain spelling
  // although it was stored through the one with two slashes.
  EXPECT_EQ(state.stamps.at("/lib/5.json").size, 99u);
}

//-----------------------------------------------------------------------------
// Rename
//-----------------------------------------------------------------------------

TEST(Rename, NeverReplacesAnything) {
  ScratchDir dir;
  make_library(dir.path());
  write_file(dir / "a.json", chart_file("A"));
  write_file(dir / "taken.json", "theirs");
  // Its target does not exist, so a check that follows links would call this name free. The rename
  // has to see the link itself as something in the way.
  fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
  struct Case {
    Path from, to;
    std::string error;
  };
  // Each of these must fail and leave the folder as it was, since they run one after another on
  // the same files. Renaming a file to itself, also when spelled through ".", counts as a taken
  // name. The last two have a free target name, so their message comes from the failed rename.
  const std::vector<Case> cases = {
      {dir / "a.json", dir / "taken.json", "An item with this name already exists."},
      {dir / "a.json", dir / "dangling.json", "An item with this name already exists."},
      {dir / "a.json", dir / "a.json", "An item with this name already exists."},
      {dir / "a.json", dir / "." / "a.json", "An item with this name already exists."},
      {dir / "missing.json", dir / "b.json", "Could not rename: No such file or directory"},
      {dir / "a.json", dir / "no folder" / "b.json", "Could not rename: No such file or directory"},
  };
  WorkerState state;
  for (const Case& c : cases) {
    const auto r = renamed(state, c.from, c.to);
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(error_of(r.error), c.error) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(read_file(dir / "a.json"), chart_file("A"));
  EXPECT_EQ(read_file(dir / "taken.json"), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));

  // After the refusals the source is still in place, and a free name is accepted.
  const auto r = renamed(state, dir / "a.json", dir / "b.json");
  EXPECT_EQ(error_of(r.error), "ok");
  EXPECT_FALSE(fs::exists(dir / "a.json"));
  EXPECT_EQ(read_file(dir / "b.json"), chart_file("A"));
}

// An item that appears at the new name after the check survives whole: the
// rename itself refuses to replace.
TEST(Rename, KeepsATargetCreatedAfterTheCheck) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("A"));
  WorkerState state;
  // Puts a file at the new name once the check has found it free. The message expected below
  // differs from "An item with this name already exists.", which shows that the refusal came from
  // the rename and not from the check.
  state.hooks.before_rename = [&] { write_file(dir / "b.json", "arrived meanwhile"); };
  const auto r = renamed(state, dir / "a.json", dir / "b.json");
  EXPECT_EQ(error_of(r.error), "Could not rename: File exists");
  EXPECT_EQ(read_file(dir / "b.json"), "arrived meanwhile");
  EXPECT_EQ(read_file(dir / "a.json"), chart_file("A"));
}

// A folder's rename must carry over what is remembered of the items beneath it at any depth.
// "Jazzy" begins with the letters of "Jazz" but is a different folder, so matching must go by
// whole path parts and leave it alone.
TEST(Rename, MovesStampsAndChartsOfAFolder) {
  ScratchDir dir;
  make_library(dir.path());
  fs::create_directories(dir / "Jazz" / "Ballads");
  fs::create_directories(dir / "Jazzy");
  write_file(dir / "Jazz" / "a.json", chart_file("A"));
  write_file(dir / "Jazz" / "Ballads" / "b.json", chart_file("B"));
  write_file(dir / "Jazzy" / "c.json", chart_file("C"));
  WorkerState state;
  for (const Path& p : {dir / "Jazz" / "a.json", dir / "Jazz" / "Ballads" / "b.json", dir / "Jazzy" / "c.json"}) {
    ASSERT_TRUE(opened(state, p).outcome);
  }
  // A stale memory of an item once at the new name, gone since.
  explorer::remember_chart(state, dir / "Standards" / "old.json", FileStamp{1}, titled("Old"));

  // Anything still remembered under the new name describes items that are gone. If it were kept,
  // old.json would appear as a fourth path in both lists below.
  const auto r = renamed(state, dir / "Jazz", dir / "Standards");
  ASSERT_EQ(error_of(r.error), "ok");

  std::vector<Path> stamped, cached;
  for (const auto& [path, s] : state.stamps) stamped.push_back(path);
  for (const auto& c : state.recent) cached.push_back(c.path);
  const std::vector<Path> expected = {dir / "Jazzy" / "c.json", dir / "Standards" / "Ballads" / "b.json",
                                      dir / "Standards" / "a.json"};
  // Sorted so that the order of the memory plays no part. The expected list is already in path
  // order: within Standards, "Ballads" comes before "a.json" because capitals have lower byte
  // values.
  std::sort(stamped.begin(), stamped.end());
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(stamped, expected);
  EXPECT_EQ(cached, expected);
  // Renaming the folder leaves the size, inode and modification time of the files inside
  // unchanged, so the stamp that moved with the path still fits the file.
  EXPECT_EQ(state.stamps.at(dir / "Standards" / "a.json"), stamp(dir / "Standards" / "a.json"));

  // The moved chart opens from memory: rewritten in place, it still answers
  // with what was read before the rename.
  rewrite_in_place(dir / "Standards" / "a.json", chart_file("Z"));
  const auto reopened = opened(state, dir / "Standards" / "a.json");
  ASSERT_TRUE(reopened.outcome) << reopened.outcome.error();
  // A title of "Z" would mean the file had been read again.
  EXPECT_EQ(reopened.outcome->title, "A");
}

// The same for a single file: the path remembered is the renamed item itself rather than something
// under it, and the old path must not stay beside the new one. The folder has no lock file here,
// and the rename still succeeds.
TEST(Rename, MovesTheMemoryOfARenamedFile) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("A"));
  WorkerState state;
  ASSERT_TRUE(opened(state, dir / "a.json").outcome);
  ASSERT_EQ(error_of(renamed(state, dir / "a.json", dir / "b.json").error), "ok");
  ASSERT_EQ(state.stamps.size(), 1u);
  EXPECT_EQ(state.stamps.begin()->first, dir / "b.json");
  ASSERT_EQ(state.recent.size(), 1u);
  EXPECT_EQ(state.recent.front().path, dir / "b.json");
}

//-----------------------------------------------------------------------------
// Delete
//-----------------------------------------------------------------------------

TEST(Delete, RemovesLinksNeverWhatTheyPointTo) {
  ScratchDir dir;
  const Path lib = dir / "lib";
  fs::create_directory(lib);
  make_library(lib);
  fs::create_directories(dir / "outside" / "inner");
  write_file(dir / "outside" / "keep.json", "keep");
  write_file(dir / "outside" / "inner" / "keep.txt", "keep too");

  // Links are placed at three depths: as the item being deleted, directly inside a deleted folder,
  // and further down. Following any link to "outside" while removing would destroy the files that
  // are checked at the end.
  fs::create_symlink(dir / "outside", lib / "link to folder");
  fs::create_directories(lib / "Set" / "Deep" / "Deeper");
  write_file(lib / "Set" / "a.json", chart_file("A"));
  // Not shown in listings, but it must go too, or its folders could not be removed.
  write_file(lib / "Set" / "Deep" / "Deeper" / ".hidden", "x");
  fs::create_symlink(dir / "outside", lib / "Set" / "folder link");
  fs::create_symlink(dir / "outside" / "keep.json", lib / "Set" / "Deep" / "file link.json");
  fs::create_symlink(dir / "missing", lib / "Set" / "dangling");
  write_file(lib / "single.json", chart_file("S"));

  WorkerState state;
  struct Case {
    Path path;
    std::string error;
  };
  // Order matters: the last case repeats the one before it, when the file is already gone. Its
  // message is the bare system text, without a "Could not" prefix as renames have.
  for (const Case& c : std::vector<Case>{
           {lib / "link to folder", "ok"},
           {lib / "Set", "ok"},
           {lib / "single.json", "ok"},
           {lib / "single.json", "No such file or directory"},
       }) {
    const auto r = deleted(state, c.path);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(error_of(r.error), c.error) << c.path;
    // symlink_status looks at the path itself. A plain exists would follow a leftover link and
    // could report a dangling one as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.path;
  }
  EXPECT_EQ(test_support::entries(lib), std::vector<std::string>{".quillet-lock"});
  EXPECT_EQ(read_file(dir / "outside" / "keep.json"), "keep");
  EXPECT_EQ(read_file(dir / "outside" / "inner" / "keep.txt"), "keep too");
}

// "Settings" begins with the letters of "Set" and must keep its stamp and chart: as with renames,
// a path is under another by whole parts, not by leading characters.
TEST(Delete, ForgetsEverythingAtOrUnderThePath) {
  ScratchDir dir;
  fs::create_directories(dir / "Set");
  fs::create_directories(dir / "Settings");
  write_file(dir / "Set" / "a.json", chart_file("A"));
  write_file(dir / "Settings" / "b.json", chart_file("B"));
  WorkerState state;
  ASSERT_TRUE(opened(state, dir / "Set" / "a.json").outcome);
  ASSERT_TRUE(opened(state, dir / "Settings" / "b.json").outcome);
  ASSERT_EQ(error_of(deleted(state, dir / "Set").error), "ok");
  ASSERT_EQ(state.stamps.size(), 1u);
  EXPECT_EQ(state.stamps.begin()->first, dir / "Settings" / "b.json");
  ASSERT_EQ(state.recent.size(), 1u);
  EXPECT_EQ(state.recent.front().path, dir / "Settings" / "b.json");
}

//-----------------------------------------------------------------------------
// List
//-----------------------------------------------------------------------------

std::vector<std::string> listed_names(const result::Listed& r) {
  // A failed listing becomes one "error: " entry, so a comparison shows the message; folders get a
  // slash to tell them from files of the same name.
  std::vector<std::string> out;
  if (!r.listing) return {"error: " + r.listing.error()};
  for (const ExplorerEntry& e : *r.listing) out.push_back(e.name + (e.is_dir ? "/" : ""));
  return out;
}

// Fills one folder with near misses on both sides of the rule: the suffix counts in any letter
// case, it must be the last one, and neither hidden names nor links are listed, whatever they hold
// or point to.
TEST(List, KeepsFoldersAndChartFilesOnly) {
  ScratchDir dir;
  const Path lib = dir.path();
  make_library(lib);
  write_file(lib / ".quillet-folder", "");
  write_file(lib / ".hidden.json", chart_file("Hidden"));
  write_file(lib / "notes.txt", "text");
  write_file(lib / "Song.JSON", chart_file("Upper"));
  write_file(lib / "Song.Quillet", chart_file("Quillet"));
  write_file(lib / "Song.json.bak", chart_file("Backup"));
  // The text breaks off, so it can't be parsed. It must still be listed, with no import state.
  write_file(lib / "broken.json", "{\"version\": 2, \"title\":");
  model::Chart queued = storage_test::with_source(titled("Scan"), 16);
  queued.notation.source->import_state = notation::ImportState::Review;
  write_file(lib / "scan.quillet", storage_test::compact(queued));
  // The state's key spelled with an escape still names it.
  std::string escaped = storage_test::compact(queued);
  escaped.replace(escaped.find("import_state"), 12, "import\\u005fstate");
  // Makes sure the altered text is still a valid chart, so that a missing state below could not be
  // blamed on broken input.
  ASSERT_TRUE(model::Chart::from_json(escaped));
  write_file(lib / "escaped.json", escaped);
  // Has a source but no import state, so the source alone must not produce one.
  write_file(lib / "plain source.json", storage_test::compact(storage_test::with_source(titled("P"), 16)));
  // The byte FF can't occur in UTF-8. The name shown gets the replacement character U+FFFD, while
  // the path must keep the raw byte or the file could not be found again.
  write_file(lib / "bad\xFFname.json", chart_file("Bad"));
  fs::create_directories(lib / "Zeta.json");  // a folder, whatever its name
  fs::create_directories(lib / "docs.txt");
  fs::create_directories(lib / ".git");
  fs::create_symlink(lib / "Song.JSON", lib / "link.json");
  fs::create_symlink(lib / "Zeta.json", lib / "folder link");
  // Has a chart's suffix but is a pipe. An ordinary open for reading would wait for a writer, so
  // it has to be left out by its type before its content is looked at.
  ASSERT_EQ(::mkfifo((lib / "pipe.json").c_str(), 0600), 0);

  WorkerState state;
  const auto r = listed(state, lib, 41);
  EXPECT_EQ(r.path, lib);
  EXPECT_EQ(r.generation, 41u);
  // Folders come first, then files by lower-cased name: "Song.JSON" sorts as "song.json", after
  // "scan.quillet" and before "song.quillet".
  EXPECT_EQ(listed_names(r), (std::vector<std::string>{"docs.txt/", "Zeta.json/", "bad\xEF\xBF\xBDname.json",
                                                        "broken.json", "escaped.json", "plain source.json",
                                                        "scan.quillet",
                                                        "Song.JSON", "Song.Quillet"}));
  ASSERT_TRUE(r.listing);
  const auto& entries = *r.listing;
  EXPECT_EQ(entries[2].path, lib / "bad\xFFname.json");  // the path keeps the bytes
  EXPECT_EQ(entries[0].path, lib / "docs.txt");
  for (const ExplorerEntry& e : entries) {
    if (e.name == "scan.quillet" || e.name == "escaped.json") {
      EXPECT_EQ(e.import_state, notation::ImportState::Review);
    } else {
      EXPECT_EQ(e.import_state, std::nullopt) << e.name;
    }
  }
  // Listing takes no memory of what it read.
  EXPECT_TRUE(state.stamps.empty());
  EXPECT_TRUE(state.recent.empty());
}

TEST(List, AFolderOfOnlySkippedItemsIsEmpty) {
  ScratchDir dir;
  write_file(dir / ".hidden", "");
  write_file(dir / "notes.txt", "");
  write_file(dir / "chart.json", chart_file("A"));
  fs::create_directory(dir / "sub");
  // The target is a real chart in the parent folder, so the link is skipped for being a link and
  // not for what it leads to.
  fs::create_symlink(dir / "chart.json", dir / "sub" / "link.json");
  write_file(dir / "sub" / ".hidden", "");
  write_file(dir / "sub" / "notes.txt", "");
  WorkerState state;
  const auto r = listed(state, dir / "sub");
  // An empty folder is a successful answer with no entries, distinct from an error.
  ASSERT_TRUE(r.listing) << r.listing.error();
  EXPECT_TRUE(r.listing->empty());
}

TEST(List, RefusesWhatIsNoFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "real");
  fs::create_symlink(dir / "real", dir / "link");
  write_file(dir / "file.json", chart_file("A"));
  struct Case {
    Path path;
    std::string message;
  };
  WorkerState state;
  // A link is refused even though it leads to a real folder. Missing paths give the bare system
  // text, without the "Could not read file" prefix that stamps use.
  for (const Case& c : std::vector<Case>{
           {dir / "link", "Not a regular folder."},
           {dir / "file.json", "Not a regular folder."},
           {dir / "missing", "No such file or directory"},
           {dir / "file.json" / "x", "Not a directory"},
       }) {
    const auto r = listed(state, c.path);
    ASSERT_FALSE(r.listing) << c.path;
    EXPECT_EQ(r.listing.error(), c.message) << c.path;
  }
}

// Folder entries whose type must be looked up (as on file systems that do not
// report it) list the same; one that cannot be read fails the whole listing.
TEST(List, ReadsEntryTypesWithLstatWhenAsked) {
  ScratchDir dir;
  fs::create_directory(dir / "Sub");
  write_file(dir / "a.json", chart_file("A"));
  write_file(dir / "b.txt", "");
  fs::create_symlink(dir / "a.json", dir / "link.json");
  WorkerState state;
  // The listing made without the hook is the reference for the one made with it.
  const auto plain = listed(state, dir.path());

  std::vector<Path> looked_up;
  state.hooks.before_entry_type = [&](const Path& p) { looked_up.push_back(p); };
  const auto looked = listed(state, dir.path());
  EXPECT_EQ(listed_names(looked), listed_names(plain));
  EXPECT_EQ(listed_names(looked), (std::vector<std::string>{"Sub/", "a.json"}));
  // A folder yields its entries in no fixed order, so the paths are sorted first. Items that end
  // up skipped, b.txt and link.json, are looked up as well, since their type has to be known
  // first.
  std::sort(looked_up.begin(), looked_up.end());
  EXPECT_EQ(looked_up, (std::vector<Path>{dir / "Sub", dir / "a.json", dir / "b.txt", dir / "link.json"}));

  // Removes b.txt just before its type is looked up. The file would not have been listed anyway,
  // yet the failed lookup must turn the whole answer into an error rather than a shorter list.
  state.hooks.before_entry_type = [&](const Path& p) {
    if (p.filename() == "b.txt") fs::remove(p);
  };
  EXPECT_EQ(listed_names(listed(state, dir.path())),
            std::vector<std::string>{"error: No such file or directory"});
}

//-----------------------------------------------------------------------------
// Open
//-----------------------------------------------------------------------------

TEST(Open, ReadsAChartAndRemembersIt) {
  ScratchDir dir;
  make_library(dir.path());
  write_file(dir / "a.json", chart_file("A"));
  WorkerState state;
  const auto r = opened(state, dir / "a.json", 12);
  EXPECT_EQ(r.path, dir / "a.json");
  EXPECT_EQ(r.seq, 12u);
  ASSERT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_EQ(*r.outcome, titled("A"));
  // The stamp kept is that of the file as it stands on disk, which is what lets a later open
  // answer from memory.
  EXPECT_EQ(state.stamps.at(dir / "a.json"), stamp(dir / "a.json"));
  ASSERT_EQ(state.recent.size(), 1u);
  EXPECT_EQ(state.recent.back().stamp, stamp(dir / "a.json"));
}

// Unchanged by its stamp, a chart is not read again: a rewrite that keeps
// size, inode and modification time goes unseen; any other change is read.
TEST(Open, AnswersAnUnchangedFileFromMemory) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("Song A"));
  write_file(dir / "b.json", chart_file("B"));
  WorkerState state;
  ASSERT_EQ(opened(state, dir / "a.json").outcome->title, "Song A");
  // Opening b.json second makes it the most recent, so a.json moving to the back below can be
  // seen.
  ASSERT_TRUE(opened(state, dir / "b.json").outcome);
  // Both titles have six characters, which gives the equal file size that rewrite_in_place insists
  // on.
  rewrite_in_place(dir / "a.json", chart_file("Song B"));

  const auto again = opened(state, dir / "a.json");
  ASSERT_TRUE(again.outcome) << again.outcome.error();
  EXPECT_EQ(again.outcome->title, "Song A");
  EXPECT_EQ(state.recent.back().path, dir / "a.json");  // most recently used again
  EXPECT_EQ(state.recent.size(), 2u);

  // The longer title changes the size, so the new stamp differs even if the modification time
  // happened to be the same.
  write_file(dir / "a.json", chart_file("Song Longer"));
  EXPECT_EQ(opened(state, dir / "a.json").outcome->title, "Song Longer");
  EXPECT_EQ(state.stamps.at(dir / "a.json"), stamp(dir / "a.json"));
}

TEST(Open, RefusesAFileThatChangesWhileItIsRead) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("A"));
  WorkerState state;
  // Runs after the content has been read. "Changed" is longer than "A", so the file's size no
  // longer fits what was read; neither the chart nor a stamp may be kept, or stale content could
  // be served later.
  state.hooks.after_open_read = [&] { write_file(dir / "a.json", chart_file("Changed")); };
  const auto r = opened(state, dir / "a.json");
  ASSERT_FALSE(r.outcome);
  EXPECT_EQ(r.outcome.error(), "File changed while opening. Select it again.");
  EXPECT_TRUE(state.stamps.empty());
  EXPECT_TRUE(state.recent.empty());

  // The refused open left nothing in memory, so the file is read again and this hook gets its
  // turn. A file that has vanished gives the system's message instead of the one for a change.
  state.hooks.after_open_read = [&] { fs::remove(dir / "a.json"); };
  EXPECT_EQ(opened(state, dir / "a.json").outcome.error(), "Could not read file: No such file or directory");
}

TEST(Open, Failures) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("A"));
  fs::create_symlink(dir / "a.json", dir / "link.json");
  fs::create_directory(dir / "folder.json");
  write_file(dir / "broken.json", "{");
  // E9 is an accented letter in Latin-1, but in UTF-8 it begins a three-byte sequence, and here
  // nothing follows it.
  write_file(dir / "latin1.json", "\xE9");
  struct Case {
    Path path;
    std::string message;
  };
  WorkerState state;
  for (const Case& c : std::vector<Case>{
           {dir / "link.json", "Path does not refer to a regular chart file."},
           {dir / "folder.json", "Path does not refer to a regular chart file."},
           {dir / "missing.json", "Could not read file: No such file or directory"},
           {dir / "latin1.json", "File must contain UTF-8 text."},
       }) {
    const auto r = opened(state, c.path);
    ASSERT_FALSE(r.outcome) << c.path;
    EXPECT_EQ(r.outcome.error(), c.message) << c.path;
  }
  const auto broken = opened(state, dir / "broken.json");
  ASSERT_FALSE(broken.outcome);
  // Compared with what import_chart itself reports rather than with fixed words: opening must pass
  // the parser's message on unaltered, whatever its wording.
  EXPECT_EQ(broken.outcome.error(), storage::import_chart(dir / "broken.json").error());
  EXPECT_TRUE(state.stamps.empty());
}

//-----------------------------------------------------------------------------
// CreateFolder
//-----------------------------------------------------------------------------

TEST(CreateFolder, MakesOneFolderWithItsMarker) {
  ScratchDir dir;
  WorkerState state;
  const auto r = folder_made(state, dir / "Set");
  EXPECT_EQ(r.path, dir / "Set");
  EXPECT_EQ(error_of(r.error), "ok");
  EXPECT_EQ(test_support::entries(dir / "Set"), std::vector<std::string>{".quillet-folder"});
  EXPECT_EQ(fs::file_size(dir / "Set" / ".quillet-folder"), 0u);
  // The mask can be read only by setting it, so it is cleared for a moment and put back at once.
  // It belongs to the whole process: a file made by another thread in between would get wider
  // permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The folder is asked for with full permissions and the mask takes its part away: with a mask of
  // 022 the mode is 0755.
  EXPECT_EQ(test_support::mode_of(dir / "Set"), 0777u & ~mask);

  write_file(dir / "Set" / "a.json", "mine");
  struct Case {
    Path path;
    std::string error;
  };
  // An existing folder and an existing file both block the name. Missing parents are not created,
  // so a request makes one level or nothing.
  for (const Case& c : std::vector<Case>{
           {dir / "Set", "Could not create folder: File exists"},
           {dir / "Set" / "a.json", "Could not create folder: File exists"},
           {dir / "no" / "parents", "Could not create folder: No such file or directory"},
       }) {
    EXPECT_EQ(error_of(folder_made(state, c.path).error), c.error) << c.path;
  }
  // The refused requests must leave the folder's marker and the user's file just as they were.
  EXPECT_EQ(test_support::entries(dir / "Set"), (std::vector<std::string>{".quillet-folder", "a.json"}));
  EXPECT_EQ(read_file(dir / "Set" / "a.json"), "mine");
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
