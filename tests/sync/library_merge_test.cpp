// Merging the device's library head with a peer's, written back into the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "storage/chart_file.h"
#include "support/scratch_dir.h"
#include "sync/blob_id.h"
#include "sync/conflict_name.h"
#include "sync/library_merge.h"
#include "sync/pack.h"
#include "tests/sync/library_fixture.h"

namespace {

using namespace library_test;
using library_sync::Conflict;
using library_sync::Oid;

// The peer starts from the device's history: its objects, its branch and its folder.
void clone(Device& from, Device& to) {
  // The order matters: git refuses to point a branch at a commit it does not have, so the pack is
  // written first. With no known head the pack holds the whole history, and applying from an empty
  // list writes each entry into the folder.
  const Oid head = from.lib().head().value();
  ASSERT_TRUE(library_sync::write_pack(to.lib(), library_sync::build_pack(from.lib(), head, std::nullopt).value()));
  ASSERT_EQ(git(to.repository, "update-ref refs/heads/library " + library_sync::oid_hex(head)).status, 0);
  ASSERT_TRUE(library_sync::apply_tree(to.lib(), {}, library_sync::read_commit_entries(to.lib(), head).value()));
}

// The device receives the peer's head as a sync pass does: a pack, then the merge.
std::expected<Oid, std::string> receive(Device& device, Device& peer) {
  const Oid head = peer.lib().head().value();
  // The device's own head is passed as the known one, so the pack can be limited to what the
  // device lacks.
  auto pack = library_sync::build_pack(peer.lib(), head, device.lib().head());
  if (!pack) return std::unexpected(pack.error());
  if (auto written = library_sync::write_pack(device.lib(), *pack); !written) return std::unexpected(written.error());
  return library_sync::merge_heads(device.lib(), head);
}

// The chart text of a chart file, or "absent".
std::string bars_at(const fs::path& file) {
  if (!fs::exists(file)) return "absent";
  // Errors are returned as text, so a comparison that fails shows the reason.
  auto read = storage::import_chart(file);
  return read ? model::Chart::to_text(read->bars) : "unreadable: " + read.error();
}

// Sends the expected text through the same parsing and normalising as a written chart, so both
// sides of a comparison have one spelling.
std::string bars_of(std::string_view text) { return model::Chart::to_text(chart(text).bars); }

// Where the device's version of a chart goes when it conflicts.
std::string copy_of(std::string_view path, std::string_view bars) {
  // The id in the copy's name is that of the pretty JSON, not of the compact JSON that
  // `write_chart` puts in the folder.
  const std::string id = library_sync::blob_id(chart(bars).to_pretty_json()).value();
  return library_sync::conflict_copy_path(fs::path(path), id).generic_string();
}

using Edits = std::map<std::string, std::optional<std::string>>;  // path to chart text; none deletes

// A path without chart text is deleted; its folder is left standing.
void apply_edits(Device& d, const Edits& edits) {
  for (const auto& [path, bars] : edits) {
    if (bars) {
      d.write(path, chart(*bars));
    } else {
      fs::remove(d.root / path);
    }
  }
}

TEST(MergeHeads, TrueMergesChartByChart) {
  struct Case {
    const char* name;
    Edits base, device, peer;
    std::map<std::string, std::string> expected;  // path to chart text or "absent"
    std::optional<std::pair<std::string, std::string>> copy;  // chart path, device's chart text
  };
  const std::string song = "| C | F | G | C |";
  // Changes to different chords combine: D F G C and C F G E, both from C F G C, give D F G E.
  // Where that is impossible, as with one chord changed twice or a bar added, the peer's version
  // keeps the path and the device's goes to a copy. A deletion on the device gives way to the
  // peer's change without a copy; a deletion by the peer stands, with the device's change kept as
  // a copy.
  const std::vector<Case> cases = {
      {"different charts", {{"A.json", "| C |"}, {"B.json", "| F |"}}, {{"A.json", "| D |"}}, {{"B.json", "| G |"}},
       {{"A.json", "| D |"}, {"B.json", "| G |"}}, std::nullopt},
      {"different chords of one chart", {{"A.json", song}}, {{"A.json", "| D | F | G | C |"}},
       {{"A.json", "| C | F | G | E |"}}, {{"A.json", "| D | F | G | E |"}}, std::nullopt},
      {"one chord changed both ways", {{"A.json", song}}, {{"A.json", "| D | F | G | C |"}},
       {{"A.json", "| E | F | G | C |"}}, {{"A.json", "| E | F | G | C |"}},
       std::pair{std::string("A.json"), std::string("| D | F | G | C |")}},
      {"a bar added against a chord changed", {{"Set/A.json", song}}, {{"Set/A.json", "| C | F | G | C | C |"}},
       {{"Set/A.json", "| C | F | G | E |"}}, {{"Set/A.json", "| C | F | G | E |"}},
       std::pair{std::string("Set/A.json"), std::string("| C | F | G | C | C |")}},
      {"deleted here, changed there", {{"A.json", song}, {"B.json", "| F |"}}, {{"A.json", std::nullopt}},
       {{"A.json", "| E |"}, {"B.json", "| G |"}}, {{"A.json", "| E |"}, {"B.json", "| G |"}}, std::nullopt},
      {"changed here, deleted there", {{"A.json", song}, {"B.json", "| F |"}}, {{"A.json", "| D |"}},
       {{"A.json", std::nullopt}, {"B.json", "| G |"}}, {{"A.json", "absent"}, {"B.json", "| G |"}},
       std::pair{std::string("A.json"), std::string("| D |")}},
      {"created on both sides", {{"B.json", "| F |"}}, {{"New.quillet", "| D |"}},
       {{"New.quillet", "| E |"}, {"B.json", "| G |"}}, {{"New.quillet", "| E |"}, {"B.json", "| G |"}},
       std::pair{std::string("New.quillet"), std::string("| D |")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device, peer;
    apply_edits(device, c.base);
    const Oid base = device.snapshot();
    // Cloned after the base snapshot and before either side's edits, so both histories share that
    // commit as the ancestor to merge from.
    clone(device, peer);
    apply_edits(device, c.device);
    const Oid local = device.snapshot();
    apply_edits(peer, c.peer);
    const Oid remote = peer.snapshot();

    auto merged = receive(device, peer);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(device.lib().head(), *merged);
    // `%P` lists the parents in order: the device's head first, then the peer's.
    EXPECT_EQ(git_line(device.repository, "log -1 --format=%s%n%P " + library_sync::oid_hex(*merged)),
              "Merge library across devices\n" + library_sync::oid_hex(local) + " " + library_sync::oid_hex(remote));
    for (const auto& [path, bars] : c.expected) {
      // "absent" is compared as it stands, since it is not chart text that `bars_of` could parse.
      EXPECT_EQ(bars_at(device.root / path), bars == "absent" ? bars : bars_of(bars)) << path;
    }

    // Read from the tree of the new head, so this also shows that the copy was committed and not
    // only written to the folder.
    const auto conflicts = library_sync::conflicts_in_head(device.lib());
    ASSERT_TRUE(conflicts) << conflicts.error();
    if (c.copy) {
      const std::string copy = copy_of(c.copy->first, c.copy->second);
      EXPECT_EQ(bars_at(device.root / copy), bars_of(c.copy->second));
      EXPECT_EQ(*conflicts, (std::vector<Conflict>{{c.copy->first, copy}}));
    } else {
      EXPECT_TRUE(conflicts->empty());
    }
    // The folder is what the merge commit holds: a snapshot finds nothing new.
    EXPECT_EQ(device.snapshot(), *merged);
    EXPECT_EQ(git(device.repository, "fsck --strict").status, 0);
    (void)base;
  }
}

TEST(MergeHeads, NothingToDo) {
  Device device, peer;
  // Nothing has been recorded on the device yet, so there is no head to merge into.
  auto no_history = library_sync::merge_heads(device.lib(), Oid{});
  ASSERT_FALSE(no_history);
  EXPECT_EQ(no_history.error(), "Library has no history");

  device.write("A.json", chart("| C |"));
  const Oid base = device.snapshot();
  // Merging the head with itself returns it and adds no commit.
  EXPECT_EQ(library_sync::merge_heads(device.lib(), base).value(), base);
  device.write("A.json", chart("| D |"));
  const Oid ahead = device.snapshot();
  // The device already has all of the peer's history.
  EXPECT_EQ(library_sync::merge_heads(device.lib(), base).value(), ahead);
  EXPECT_EQ(bars_at(device.root / "A.json"), bars_of("| D |"));
}

TEST(MergeHeads, FastForwardWritesOnlyWhatChanged) {
  Device device, peer;
  device.write("Keep.json", chart("| C |"));
  device.write("Change.json", chart("| F |"));
  device.write("Gone/Only.json", chart("| G |"));
  device.write("Stays/Chart.json", chart("| A |"));
  device.snapshot();
  clone(device, peer);
  // Not a chart, so it is in no commit, and the peer's deletions must not touch it.
  test_support::write_file(device.root / "Stays/notes.txt", "the device's own file");

  peer.write("Change.json", chart("| F7 |"));
  peer.write("New/Fresh.json", chart("| Bb |"));
  fs::remove_all(peer.root / "Gone");
  // The peer removes both folders entirely; on the device, only the one without other files may
  // disappear.
  fs::remove_all(peer.root / "Stays");
  const Oid remote = peer.snapshot();

  // The inode tells whether a file was replaced, which its text alone would not show.
  struct stat before{};
  ASSERT_EQ(::stat((device.root / "Keep.json").c_str(), &before), 0);
  auto moved = receive(device, peer);
  ASSERT_TRUE(moved) << moved.error();
  // The device had no commits of its own, so its branch moves to the peer's commit. The count of 2
  // below is the base and that commit, with no merge commit.
  EXPECT_EQ(*moved, remote);
  EXPECT_EQ(device.lib().head(), remote);
  EXPECT_EQ(git_line(device.repository, "rev-list --count refs/heads/library"), "2");

  struct stat after{};
  ASSERT_EQ(::stat((device.root / "Keep.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not rewritten
  EXPECT_EQ(bars_at(device.root / "Change.json"), bars_of("| F7 |"));
  EXPECT_EQ(bars_at(device.root / "New/Fresh.json"), bars_of("| Bb |"));
  // The marker that stands for the folder itself arrives with the chart.
  EXPECT_TRUE(fs::exists(device.root / "New/.quillet-folder"));
  EXPECT_FALSE(fs::exists(device.root / "Gone"));
  EXPECT_FALSE(fs::exists(device.root / "Stays/Chart.json"));
  // The folder stays because this file is still in it.
  EXPECT_TRUE(fs::exists(device.root / "Stays/notes.txt"));
}

TEST(ApplyTree, RefusesSymbolicLinksBeforeChangingAnything) {
  Device d;
  test_support::ScratchDir outside;
  d.write("A.json", chart("| C |"));
  const Oid head = d.snapshot();
  const auto entries = library_sync::read_commit_entries(d.lib(), head).value();
  fs::create_directory_symlink(outside.path(), d.root / "Link");
  library_sync::LibraryEntries to;
  // A valid entry for a blob the repository has, so only the link in its path can cause the
  // refusal.
  to["Link/B.json"] = entries.at("A.json");
  auto refused = library_sync::apply_tree(d.lib(), entries, to);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Symbolic links cannot be synced");
  // The target list leaves out `A.json`, so applying it would delete the file. That it is still
  // there shows the check comes before the first change.
  EXPECT_TRUE(fs::exists(d.root / "A.json"));
  EXPECT_TRUE(test_support::entries(outside.path()).empty());
}

TEST(LibraryLists, ConflictsInHeadAndChangesSinceAcknowledged) {
  Device d;
  d.write("A.json", chart("| C |"));
  d.write("Set/B.json", chart("| F |"));
  const Oid first = d.snapshot();
  // Without an acknowledged head, everything is waiting.
  EXPECT_EQ(library_sync::changed_since_acknowledged(d.lib()).value(),
            (std::vector<std::string>{"A.json", "Set/.quillet-folder", "Set/B.json"}));
  // Moves the point of comparison to this commit, so nothing is left waiting.
  ASSERT_TRUE(d.lib().acknowledge(first));
  EXPECT_TRUE(library_sync::changed_since_acknowledged(d.lib()).value().empty());

  d.write("A.json", chart("| D |"));
  // A deleted chart counts as a change too. The marker of `Set` did not change, so it is missing
  // from the second list.
  fs::remove(d.root / "Set/B.json");
  // Both spellings, `conflict` and `conflicto`, mark a copy when eight hex digits follow. The next
  // name has only seven, so it is an ordinary chart.
  d.write("Set/Song (conflicto 0a1b2c3d).quillet", chart("| G |"));
  d.write("Song (conflict 0a1b2c3).json", chart("| G |"));
  d.snapshot();
  EXPECT_EQ(library_sync::changed_since_acknowledged(d.lib()).value(),
            (std::vector<std::string>{"A.json", "Set/B.json", "Set/Song (conflicto 0a1b2c3d).quillet",
                                      "Song (conflict 0a1b2c3).json"}));
  // The original's path is the copy's name without the bracketed part. `Set/Song.quillet` was
  // never written, so it need not exist for the conflict to be listed.
  EXPECT_EQ(library_sync::conflicts_in_head(d.lib()).value(),
            (std::vector<Conflict>{{"Set/Song.quillet", "Set/Song (conflicto 0a1b2c3d).quillet"}}));
}

TEST(ReadChartBlob, ReadsChartsAndRefusesOtherBlobs) {
  Device d;
  d.write("F/A.json", chart("| C | F |"));
  const auto entries = library_sync::read_commit_entries(d.lib(), d.snapshot()).value();
  auto read = library_sync::read_chart_blob(d.lib(), entries.at("F/A.json"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(model::Chart::to_text(read->bars), bars_of("| C | F |"));
  // A folder's marker has an entry like a chart's, but its content is no chart, so reading it must
  // fail.
  EXPECT_FALSE(library_sync::read_chart_blob(d.lib(), entries.at("F/.quillet-folder")));
}

}  // namespace
