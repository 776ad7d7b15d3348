// The visible rows, built from the root, the expanded folders and hand-made
// listings, and the listings they ask for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller_fixture.h"

namespace explorer_test {
namespace {

using explorer::DirListing;
using testing::ElementsAre;
using testing::IsEmpty;

const Path kRoot = "/home/ana/Vazarediri";

// An empty list still makes a finished listing, which differs from an absent or Loading one.
DirListing entries(std::vector<ExplorerEntry> list) { return DirListing{DirListing::Entries{std::move(list)}}; }

TEST(TreeRows, RootAloneAsksForItsListingOnce) {
  Wired w(kRoot);
  // No rebuild was called yet: constructing Wired with a root already builds the rows and queues
  // the request.
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open"));
  EXPECT_EQ(w.explorer.rows[0].path, kRoot);
  EXPECT_EQ(w.explorer.rows[0].depth, 0u);
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri 0"));
  // The root is Loading now: another rebuild asks nothing.
  w.explorer.rebuild_rows();
  EXPECT_THAT(w.drain(), IsEmpty());
}

TEST(TreeRows, NoRootNoRows) {
  // The root's path is in the expanded set, yet without a root the set alone yields no rows and no
  // requests.
  Wired w(std::nullopt, {kRoot});
  w.explorer.rebuild_rows();
  EXPECT_THAT(w.explorer.rows, IsEmpty());
  EXPECT_THAT(w.drain(), IsEmpty());
}

TEST(TreeRows, DepthFirstWithFoldersOpenedFromTheCacheWithoutARequest) {
  Wired w(kRoot);
  // Takes away the request made at construction, so later drains show only what the rebuilds ask
  // for.
  w.drain();
  const Path a = kRoot / "A";
  const Path b = a / "B";
  w.explorer.listings[kRoot] = entries({folder_entry(kRoot, "A"), folder_entry(kRoot, "Z"), file_entry(kRoot, "top.json")});
  w.explorer.listings[a] = entries({folder_entry(a, "B"), file_entry(a, "in a.json")});
  w.explorer.listings[b] = entries({file_entry(b, "deep.json")});
  // Cached but never expanded, so zed.json must stay out of the rows in both checks below.
  w.explorer.listings[kRoot / "Z"] = entries({file_entry(kRoot / "Z", "zed.json")});
  w.explorer.rebuild_rows();
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  A/", "  Z/", "  top.json"));

  w.explorer.expanded.insert(a);
  w.explorer.expanded.insert(b);
  w.explorer.rebuild_rows();
  // A folder's whole subtree comes before its next sibling: deep.json (depth 3, under root 0, A 1,
  // B 2) precedes "in a.json" at depth 2.
  EXPECT_THAT(describe_rows(w.explorer),
              ElementsAre("Vazarediri/ open", "  A/ open", "    B/ open", "      deep.json", "    in a.json", "  Z/",
                          "  top.json"));
  EXPECT_EQ(w.explorer.rows[3].path, b / "deep.json");
  EXPECT_EQ(w.explorer.rows[3].depth, 3u);
  EXPECT_THAT(w.drain(), IsEmpty());
}

TEST(TreeRows, AnOpenFolderInsideAClosedOneIsNeitherShownNorListed) {
  const Path a = kRoot / "A";
  const Path b = a / "B";
  Wired w(kRoot, {b});
  w.drain();
  w.explorer.listings[kRoot] = entries({folder_entry(kRoot, "A")});
  w.explorer.listings[a] = entries({folder_entry(a, "B")});
  // B is expanded and has no listing, but the walk doesn't enter the closed A, so it never reaches
  // B to ask.
  w.explorer.rebuild_rows();
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  A/"));
  EXPECT_THAT(w.drain(), IsEmpty());
  // Rebuilding doesn't prune the expanded set, which is how B comes back open once A is opened.
  EXPECT_TRUE(w.explorer.expanded.contains(b));

  // Opening the parent shows it open and asks for its listing.
  w.explorer.expanded.insert(a);
  w.explorer.rebuild_rows();
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  A/ open", "    B/ open"));
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri/A/B 0"));
}

TEST(TreeRows, MissingListingsAreAskedForInTheOrderFound) {
  const Path a = kRoot / "A";
  const Path b = kRoot / "B";
  Wired w(kRoot, {a, a / "Inner", b});
  w.drain();
  w.explorer.listings[kRoot] = entries({folder_entry(kRoot, "A"), folder_entry(kRoot, "B")});
  w.explorer.listings[a] = entries({folder_entry(a, "Inner")});
  w.explorer.rebuild_rows();
  // Requests follow the depth-first walk: Inner, inside A, is asked for before B, although B lies
  // nearer the root.
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri/A/Inner 0", "List /home/ana/Vazarediri/B 0"));
  // Asking leaves a Loading entry behind, and that entry keeps the next rebuild from asking again.
  EXPECT_TRUE(std::holds_alternative<DirListing::Loading>(w.explorer.listings.at(b).state));
}

TEST(TreeRows, PlaceholdersForEmptyAndUnreadableFolders) {
  const Path empty = kRoot / "Empty";
  const Path locked = kRoot / "Locked";
  Wired w(kRoot, {empty, locked});
  w.drain();
  w.explorer.listings[kRoot] = entries({folder_entry(kRoot, "Empty"), folder_entry(kRoot, "Locked")});
  // A finished listing with nothing in it, so the folder gets a placeholder instead of a request.
  w.explorer.listings[empty] = entries({});
  w.explorer.listings[locked] = DirListing{DirListing::Failed{"Permission denied (os error 13)"}};
  w.explorer.rebuild_rows();
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  Empty/ open", "    <Empty folder>",
                                                     "  Locked/ open", "    <!Could not read: Permission denied (os error 13)>"));
  const explorer::TreeRow& hole = w.explorer.rows[2];
  // A placeholder has no path of its own: it takes its folder's, and sits one level deeper (folder
  // 1, placeholder 2).
  EXPECT_EQ(hole.path, empty);
  EXPECT_EQ(hole.depth, 2u);
  EXPECT_FALSE(hole.is_dir);
  EXPECT_FALSE(hole.error);
  const explorer::TreeRow& error = w.explorer.rows[4];
  EXPECT_EQ(error.path, locked);
  EXPECT_TRUE(error.error);
  EXPECT_EQ(error.import_state, notation::ImportState::kNoStateCode);

  // The failure stays until its entry goes.
  w.explorer.rebuild_rows();
  EXPECT_THAT(w.drain(), IsEmpty());
  // A Failed entry counts as an answer, so rebuilding alone never retries. Erasing it makes the
  // listing missing again, and the next rebuild asks for it.
  w.explorer.listings.erase(locked);
  w.explorer.rebuild_rows();
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri/Locked 0"));
  // While the listing is Loading there is no placeholder, so the folder's own row is the last one.
  EXPECT_THAT(describe_rows(w.explorer).back(), "  Locked/ open");
}

TEST(TreeRows, FileRowsCarryTheirImportState) {
  Wired w(kRoot);
  w.explorer.listings[kRoot] = entries({file_entry(kRoot, "queued.json", notation::ImportState::Queued),
                                        file_entry(kRoot, "plain.json"),
                                        file_entry(kRoot, "review.json", notation::ImportState::Review)});
  w.explorer.rebuild_rows();
  // Rows keep the listing's order: "queued" stays ahead of "plain", so the rebuild does no sorting
  // by name.
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  queued.json [0]", "  plain.json",
                                                     "  review.json [3]"));
  // The root and plain.json have no import state. Both hold 5, which is described without
  // brackets, while Queued shows as 0 and Review as 3.
  EXPECT_EQ(w.explorer.rows[0].import_state, 5);
  EXPECT_EQ(w.explorer.rows[2].import_state, 5);
}

TEST(TreeRows, FolderLabels) {
  struct Case {
    Path path;
    std::string label;
  };
  // A trailing slash leaves std::filesystem an empty filename, yet the label must still be the
  // folder's name. The root and a path ending in ".." are shown whole. Valid UTF-8 passes
  // unchanged, while the stray byte FF becomes U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {"/home/ana/Vazarediri", "Vazarediri"},
      {"/home/ana/Vazarediri/", "Vazarediri"},
      {"/", "/"},
      {"/home/ana/..", "/home/ana/.."},
      {"/home/ana/Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"/home/ana/bad\xFFname", "bad\xEF\xBF\xBDname"},
  };
  for (const Case& c : cases) EXPECT_EQ(explorer::folder_label(c.path), c.label) << c.path;
}

}  // namespace
}  // namespace explorer_test
