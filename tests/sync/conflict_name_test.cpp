// Names of conflict copies: building them, from a blob id or a chart, and
// recognising them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/chart.h"
#include "support/git_hash.h"
#include "sync/conflict_name.h"

namespace {

using Path = std::filesystem::path;
using library_sync::conflict_copy_path;
using library_sync::local_conflict_path;
using library_sync::parse_conflict_name;

constexpr std::string_view kId = "3f2a91c0d6e1b5a4c3b2a1908f7e6d5c4b3a2918";

TEST(ConflictCopyPath, StemRules) {
  struct Case {
    Path chart;
    Path copy;
  };
  const std::vector<Case> cases = {
      {"/lib/Blue Bossa.json", "/lib/Blue Bossa (conflict 3f2a91c0).json"},
      {"Set/Blue Bossa.quillet", "Set/Blue Bossa (conflict 3f2a91c0).quillet"},
      {"/lib/v1.2.json", "/lib/v1.2 (conflict 3f2a91c0).json"},
      // no ".": all stem, and an empty extension
      {"/lib/Song", "/lib/Song (conflict 3f2a91c0)."},
      // a leading "." only: still all stem
      {"/lib/.json", "/lib/.json (conflict 3f2a91c0)."},
      // bytes that are not UTF-8 become U+FFFD: one for each ill-formed
      // sequence, as many bytes as it runs
      {"/lib/So\xffng.js\xe2\x82", "/lib/So\uFFFDng (conflict 3f2a91c0).js\uFFFD"},
      {"/lib/\xed\xa0\x80.json", "/lib/\uFFFD\uFFFD\uFFFD (conflict 3f2a91c0).json"},
      // the folder is kept as it is, whatever its bytes
      {"/l\xffib/Song.json", "/l\xffib/Song (conflict 3f2a91c0).json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conflict_copy_path(c.chart, kId).native(), c.copy.native()) << c.chart;
  }
}

TEST(LocalConflictPath, NamedByTheGitBlobOfThePrettyJson) {
  model::Chart chart = model::Chart::make_default();
  for (const char* title : {"Blue Bossa", "Solar", "Ángel"}) {
    chart.title = title;
    const std::string git = test_support::git_hash_object(chart.to_pretty_json());
    ASSERT_EQ(git.size(), 40u) << "git hash-object did not run";
    auto copy = local_conflict_path("/lib/Set/Blue Bossa.json", chart);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->native(), "/lib/Set/Blue Bossa (conflict " + git.substr(0, 8) + ").json") << title;
  }
}

TEST(LocalConflictPath, RefusesPathsThatAreNotUtf8) {
  const model::Chart chart = model::Chart::make_default();
  for (const Path& path : {Path("/lib/So\xffng.json"), Path("/l\xc0\xafib/Song.json")}) {
    auto copy = local_conflict_path(path, chart);
    ASSERT_FALSE(copy) << path;
    EXPECT_EQ(copy.error(), "Non-UTF-8 path");
  }
}

TEST(ParseConflictName, Table) {
  struct Case {
    Path copy;
    std::optional<Path> chart;
  };
  const std::vector<Case> cases = {
      {"/lib/Song (conflict 0a1B2c3D).json", Path("/lib/Song.json")},
      {"/lib/Song (conflicto 0a1b2c3d).quillet", Path("/lib/Song.quillet")},
      {"Set/Blue Bossa (conflict 3f2a91c0).JSON", Path("Set/Blue Bossa.JSON")},
      {"/lib/Song (conflict 0a1b2c3d).txt", Path("/lib/Song.txt")},  // any extension
      // the first marker counts
      {"/lib/A (conflict x) (conflict 0a1b2c3d).json", std::nullopt},
      {"/lib/A (conflicto x) (conflict 0a1b2c3d).json", Path("/lib/A (conflicto x).json")},
      {"/lib/Song (conflict 0a1b2c3).json", std::nullopt},    // seven digits
      {"/lib/Song (conflict 0a1b2c3g).json", std::nullopt},   // not a hexadecimal digit
      {"/lib/Song (conflict 0a1b2c3d0).json", std::nullopt},  // nine
      {"/lib/Song (conflict 0a1b2c3d)", std::nullopt},        // no extension
      {"/lib/Song (conflict 0a1b2c3d) .json", std::nullopt},  // not ending in ")"
      {"/lib/Song(conflict 0a1b2c3d).json", std::nullopt},
      {"/lib/Song.json", std::nullopt},
      {"/lib/So\xffng (conflict 0a1b2c3d).json", std::nullopt},  // the stem is not UTF-8
      {"/lib/Song (conflict 0a1b2c3d).js\xff", std::nullopt},     // nor the extension
  };
  for (const Case& c : cases) {
    const auto chart = parse_conflict_name(c.copy);
    EXPECT_EQ(chart, c.chart) << c.copy;
  }
}

TEST(ParseConflictName, FindsTheChartOfEveryCopyWritten) {
  for (const Path chart : {"/lib/Song.json", "Set/Blue Bossa.quillet", "/lib/v1.2 (live).json"}) {
    EXPECT_EQ(parse_conflict_name(conflict_copy_path(chart, kId)), chart);
  }
}

}  // namespace
