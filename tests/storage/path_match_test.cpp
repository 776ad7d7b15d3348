/*
 * Checks that paths are compared component by component, so that doubled or trailing slashes and
 * inner "." parts make no difference while letter case and ".." do. Tables of spellings go through
 * same_path, PathLess and path_below, which must agree on what one place is.
 */
#include "storage/path_match.h"

#include <gtest/gtest.h>

namespace {

using storage::path_below;
using storage::same_path;

TEST(PathMatch, SpellingsOfOnePlaceAreTheSame) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/p/Vazarediri", "/p/Vazarediri", true},
      {"/p/Vazarediri", "/p/Vazarediri/", true},
      {"/p/Vazarediri", "/p//Vazarediri", true},
      {"/", "//", true},
      {"/p/Vazarediri", "/p/./Vazarediri/.", true},
      {"./a", "./a/", true},
      {"./a", "a", false},  // a leading "." stays
      {"/p/Vazarediri", "p/Vazarediri", false},
      {"/p/Vazarediri", "/p/vazarediri", false},
      {"/p/x/../Vazarediri", "/p/Vazarediri", false},  // ".." is taken as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(same_path(c.a, c.b), c.same);
    // Two paths are equivalent under PathLess when neither comes before the other. That must match
    // same_path, or an ordered container using PathLess would hold one place twice.
    EXPECT_EQ(storage::PathLess{}(c.a, c.b) || storage::PathLess{}(c.b, c.a), !c.same);
  }
}

TEST(PathMatch, PartBelowAFolder) {
  const struct {
    const char* path;
    const char* folder;
    const char* below;  // nullptr: not below
  } cases[] = {
      {"/old/sub/b.json", "/old", "sub/b.json"},
      {"/old//sub/./b.json", "/old/", "sub/b.json"},
      {"/old", "/old", ""},
      {"/older/a.json", "/old", nullptr},  // whole components only
      {"/old", "/old/sub", nullptr},
      {"/", "/", ""},
      {"/a", "/", "a"},
      {"rel/a.json", "rel", "a.json"},
      {"/rel/a.json", "rel", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " below " << c.folder);
    const auto below = path_below(c.path, c.folder);
    if (c.below == nullptr) {
      EXPECT_FALSE(below);
    } else {
      ASSERT_TRUE(below);
      // Compared as raw text, because comparing fs::path values would itself overlook a doubled
      // slash: "sub//b.json" equals "sub/b.json" as a path.
      EXPECT_EQ(below->native(), c.below);
    }
  }
}

TEST(PathMatch, OrderIsThatOfTheComponentLists) {
  const char* spellings[] = {"",        "/",         "//",       "/.",         ".",          "./",         "./.",
                             "a",       "a/",        "./a",      "a/./b",      "a//b",       "a/b/.",      "a b",
                             "a-b",     "/a",        "//a//",    "/a/b",       "/a/..",      "/a/b/c",     "/ab",
                             "/a\xFF", "/a\x7F/b", "/\xC3\xA9", "/A",         "/a/./../b", "..",        "../a"};
  for (const char* a : spellings) {
    for (const char* b : spellings) {
      SCOPED_TRACE(testing::Message() << '"' << a << "\" < \"" << b << '"');
      // A plain string comparison would fail here: "-" (0x2D) sorts before "/" (0x2F), which puts
      // "a-b" before "a//b", while by components "a" comes before "a-b". Both orders of each pair
      // are tried, and each spelling against itself.
      EXPECT_EQ(storage::PathLess{}(a, b), storage::path_components(a) < storage::path_components(b));
    }
  }
}

}  // namespace
