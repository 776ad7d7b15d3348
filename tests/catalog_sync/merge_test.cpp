// The three-way merge, case by case.
#include <gtest/gtest.h>

#include "catalog_sync/merge.h"

namespace catalog_sync {
namespace {

using Tag = std::optional<std::string>;

Catalog tagged(const Tag& tag) {
  Catalog c;
  if (tag) c.tags["A.json"] = *tag;
  return c;
}

TEST(MergeTags, BothSidesAndOneSide) {
  const struct {
    Tag base, local, remote, merged;
  } cases[] = {
      {"rock", "rock, slow", "jazz", "jazz · rock, slow"},
      {"rock", "rock, slow", "jazz · rock, slow", "jazz · rock, slow"},
      {"rock", "rock, slow", "rock, slow · jazz", "rock, slow · jazz"},
      {std::nullopt, "live", "live", "live"},
      {std::nullopt, "live", std::nullopt, "live"},
      {std::nullopt, "live", "gig", "gig · live"},
      {"rock", std::nullopt, "rock", std::nullopt},  // removed here, unchanged there
      {"rock", std::nullopt, "pop", "pop"},          // the service's change stands
      {"rock", "rock", "pop", "pop"},                // untouched here
      {"rock", "rock", std::nullopt, std::nullopt},  // the service removed it
      {"rock", "blues", "rock", "blues"},
      {std::nullopt, std::nullopt, "pop", "pop"},  // only the service tagged it
  };
  for (const auto& c : cases) {
    const Catalog merged = merge_catalogs(tagged(c.base), tagged(c.local), tagged(c.remote));
    const Tag got = merged.tags.contains("A.json") ? Tag(merged.tags.at("A.json")) : std::nullopt;
    EXPECT_EQ(got, c.merged) << c.base.value_or("-") << " / " << c.local.value_or("-") << " / "
                             << c.remote.value_or("-");
  }
}

TEST(MergeFavorites, AdditionsAndRemovalsOnTheService) {
  Catalog base, local, remote;
  base.favorites = {"A.json"};
  local.favorites = {"A.json", "B.json"};
  remote.favorites = {"A.json", "C.json"};
  EXPECT_EQ(merge_catalogs(base, local, remote).favorites, (std::set<std::string, PathLess>{"A.json", "B.json", "C.json"}));
  local.favorites = {};
  EXPECT_EQ(merge_catalogs(base, local, remote).favorites, (std::set<std::string, PathLess>{"C.json"}));
}

Catalog lists(std::map<std::string, Setlist> l) {
  Catalog c;
  c.lists = std::move(l);
  return c;
}

TEST(MergeSetlists, CopiesDeletionsAndCreations) {
  const Catalog base = lists({{"Boda", {"A"}}});
  const Catalog local = lists({{"Boda", {"A", "B"}}});
  EXPECT_EQ(merge_catalogs(base, local, lists({{"Boda", {"A", "C"}}})).lists,
            (std::map<std::string, Setlist>{{"Boda", {"A", "C"}}, {"Boda (copia 1)", {"A", "B"}}}));
  // A different first copy pushes it to the second; an equal one adds nothing.
  EXPECT_EQ(merge_catalogs(base, local, lists({{"Boda", {"A", "C"}}, {"Boda (copia 1)", {"X"}}})).lists.at("Boda (copia 2)"),
            (Setlist{"A", "B"}));
  EXPECT_EQ(merge_catalogs(base, local, lists({{"Boda", {"A", "C"}}, {"Boda (copia 1)", {"A", "B"}}})).lists.size(), 2u);
  // Deleted here: gone when the service left it alone, kept when it changed it.
  EXPECT_TRUE(merge_catalogs(base, {}, lists({{"Boda", {"A"}}})).lists.empty());
  EXPECT_EQ(merge_catalogs(base, {}, lists({{"Boda", {"A", "D"}}})).lists.at("Boda"), (Setlist{"A", "D"}));
  // Made here under a new name: added. Deleted there while untouched here: stays deleted.
  EXPECT_EQ(merge_catalogs({}, lists({{"Nueva", {"N"}}}), {}).lists.at("Nueva"), Setlist{"N"});
  EXPECT_TRUE(merge_catalogs(base, base, {}).lists.empty());
  // Changed here, deleted there: re-created.
  EXPECT_EQ(merge_catalogs(base, local, {}).lists.at("Boda"), (Setlist{"A", "B"}));
}

TEST(MergeCatalogs, EmptyServiceKeepsOnlyTheUsersChanges) {
  Catalog base, local;
  base.favorites = {"Old.json"};
  base.tags = {{"Old.json", "x"}};
  local = base;
  local.favorites.insert("New.json");
  local.tags["New.json"] = "y";
  const Catalog merged = merge_catalogs(base, local, {});
  EXPECT_EQ(merged.favorites, (std::set<std::string, PathLess>{"New.json"}));
  EXPECT_EQ(merged.tags, (std::map<std::string, std::string, PathLess>{{"New.json", "y"}}));
}

}  // namespace
}  // namespace catalog_sync
