// Catalog paths, the two profile files byte for byte, and their readers.
#include <gtest/gtest.h>

#include "catalog_sync/catalog.h"

namespace catalog_sync {
namespace {

Catalog sample() {
  Catalog c;
  // The set puts these in PathLess order whatever the order here: Jazz/Blue.quillet, a/b.json,
  // a-b.json.
  c.favorites = {"a-b.json", "a/b.json", "Jazz/Blue.quillet"};
  c.tags = {{"a/b.json", "rock, \"slow\""}, {"Jazz/Blue.quillet", "jazz · live"}};
  // Setlists keep the order given, unlike favorites. Empty covers a named list without entries,
  // which must survive writing and reading.
  c.lists = {{"Boda", {"a/b.json", "a-b.json"}}, {"Empty", {}}};
  return c;
}

TEST(CatalogPaths, CompareByComponents) {
  // Doubled slashes and "." components do not count in a comparison, but letter case does.
  EXPECT_TRUE(same_catalog_path("Jazz//Blue.json", "Jazz/Blue.json"));
  EXPECT_TRUE(same_catalog_path("Jazz/./Blue.json", "Jazz/Blue.json"));
  EXPECT_FALSE(same_catalog_path("Jazz/Blue.json", "jazz/Blue.json"));
  // a/b.json comes first although "-" is below "/" as a byte.
  EXPECT_TRUE(PathLess{}("a/b.json", "a-b.json"));
  EXPECT_FALSE(PathLess{}("a-b.json", "a/b.json"));
  // A path that is the beginning of another sorts before it.
  EXPECT_TRUE(PathLess{}("a", "a/b.json"));
}

// The table accepts a "." between components but not at the start, and takes .JSON like .json. A
// backslash, a "..", a leading slash or a bare extension makes a path invalid.
TEST(CatalogPaths, ValidPathRule) {
  const struct {
    const char* path;
    bool valid;
  } cases[] = {
      {"Blue.json", true},          {"Jazz/Blue.quillet", true}, {"Jazz/./Blue.json", true},
      {"Jazz/Blue.JSON", true},     {"", false},                 {"/Blue.json", false},
      {"./Blue.json", false},       {"Jazz/../Blue.json", false}, {"Blue.txt", false},
      {"Jazz\\Blue.json", false},   {"Jazz", false},             {".json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_catalog_path(c.path), c.valid) << c.path;
  // The length 8 is passed because a plain C string would end at the zero byte and test only "a",
  // which fails anyway for having no extension.
  EXPECT_FALSE(is_catalog_path(std::string("a\0b.json", 8)));
  Catalog bad = sample();
  EXPECT_TRUE(validate_catalog(bad));
  // One bad path inside a setlist is enough to refuse the whole catalog.
  bad.lists["Boda"].push_back("../x.json");
  EXPECT_FALSE(validate_catalog(bad));
}

TEST(CatalogFile, EmptyCatalogGolden) {
  // Empty containers stay on one line, and no newline follows the last brace.
  EXPECT_EQ(catalog_file_text({}).value(), "{\n  \"favorites\": [],\n  \"tags\": {},\n  \"lists\": {}\n}");
}

TEST(CatalogFile, CatalogAndBaseGolden) {
  const std::string catalog =
      "{\n"
      "  \"favorites\": [\n"
      "    \"Jazz/Blue.quillet\",\n"
      "    \"a/b.json\",\n"
      "    \"a-b.json\"\n"
      "  ],\n"
      "  \"tags\": {\n"
      "    \"Jazz/Blue.quillet\": \"jazz · live\",\n"
      "    \"a/b.json\": \"rock, \\\"slow\\\"\"\n"
      "  },\n"
      "  \"lists\": {\n"
      "    \"Boda\": [\n"
      "      \"a/b.json\",\n"
      "      \"a-b.json\"\n"
      "    ],\n"
      "    \"Empty\": []\n"
      "  }\n"
      "}";
  // Favorites and tags come out in path order, the setlist in its own order. Quotes are escaped,
  // while the non-ASCII dot is written as it is.
  EXPECT_EQ(catalog_file_text(sample()).value(), catalog);
  // The base nests the same catalog text one level deeper, after a version that may be negative.
  const std::string base = base_file_text({-7, {}}).value();
  EXPECT_EQ(base,
            "{\n  \"version\": -7,\n  \"catalog\": {\n    \"favorites\": [],\n    \"tags\": {},\n    \"lists\": {}\n  }\n}");
  EXPECT_EQ(read_catalog(catalog).value(), sample());
  EXPECT_EQ(read_base(base_file_text({42, sample()}).value()).value(), (Base{42, sample()}));
}

TEST(CatalogFile, PathsThatAreNotUtf8CannotBeWritten) {
  Catalog c;
  // The byte e9 opens a three-byte UTF-8 sequence, but a "." follows it, so the name is not valid
  // UTF-8 and writing gives an error.
  c.favorites.insert("caf\xe9.json");
  EXPECT_EQ(catalog_file_text(c).error(), kInvalidUtf8Path);
}

TEST(CatalogFile, ReadingRules) {
  // Any order, an unknown key ignored, a favourite twice counts once, a
  // repeated tag key keeps the later text.
  const Catalog c = read_catalog(
                        R"({"lists": {"L": ["x.json"]}, "extra": 1, "tags": {"x.json": "a", "x.json": "b"},
                            "favorites": ["x.json", "x.json", "y.json"]})")
                        .value();
  EXPECT_EQ(c.favorites.size(), 2u);
  EXPECT_EQ(c.tags.at("x.json"), "b");
  EXPECT_EQ(c.lists.at("L"), Setlist{"x.json"});
  // The array form in field order.
  EXPECT_EQ(read_catalog(R"([["x.json"], {}, {}])").value().favorites.size(), 1u);
  // The array form works at both levels: version first, then the catalog as favorites, tags,
  // lists.
  EXPECT_EQ(read_base(R"([3, [[], {}, {}]])").value().version, 3);

  const struct {
    const char* text;
    // Only the start of the message is compared, because the position in the text follows it.
    const char* error_start;
  } failures[] = {
      {R"({"favorites": [], "tags": {}})", "missing field `lists`"},
      {R"({"favorites": [], "favorites": [], "tags": {}, "lists": {}})", "duplicate field `favorites`"},
      {R"({"favorites": [1], "tags": {}, "lists": {}})", "invalid type"},
      {R"({"favorites": [], "tags": [], "lists": {}})", "invalid type"},
      {R"([[], {}])", "invalid length 2"},
      {R"([[], {}, {}, {}])", "trailing characters"},
      {R"({"favorites": [], "tags": {}, "lists": {}} x)", "trailing characters"},
  };
  // An array that is too short reports its length, here 2, while a fourth element counts as
  // trailing characters.
  for (const auto& f : failures) {
    const auto read = read_catalog(f.text);
    // The assertion has to end the test here, since error() may not be called on a result that
    // holds a value.
    ASSERT_FALSE(read) << f.text;
    EXPECT_TRUE(read.error().starts_with(f.error_start)) << read.error();
    EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
  }
  EXPECT_FALSE(read_base(R"({"version": 1.5, "catalog": [[], {}, {}]})"));
  // This number is 2^63, one more than a signed 64-bit version can hold.
  EXPECT_FALSE(read_base(R"({"version": 9223372036854775808, "catalog": [[], {}, {}]})"));
}

TEST(CatalogValues, FromServiceReply) {
  // A JSON null is a successful read of no catalog, not an error, so the result has two layers:
  // the outer value() and then the optional.
  EXPECT_EQ(Catalog::from_json_value(json::Value()).value(), std::nullopt);
  json::Object o;
  o.insert("favorites", json::Array{json::Value("a.json")});
  o.insert("tags", json::Object{});
  o.insert("lists", json::Object{});
  EXPECT_EQ(Catalog::from_json_value(json::Value(o)).value()->favorites.size(), 1u);
  EXPECT_FALSE(Catalog::from_json_value(json::Value("text")));
}

TEST(CatalogEquality, PathsAsPathsTextsAsBytes) {
  Catalog a = sample(), b = sample();
  EXPECT_EQ(a, b);
  // The old spelling is erased first because a set keeps its present element when an equivalent
  // one is inserted.
  b.favorites.erase("a/b.json");
  b.favorites.insert("a//b.json");
  EXPECT_EQ(a, b);
  b.tags["a/b.json"] = "rock";
  EXPECT_NE(a, b);
  b = sample();
  // Starting again from the sample leaves the order within Boda as the only difference, and that
  // alone makes the catalogs unequal.
  std::swap(b.lists["Boda"][0], b.lists["Boda"][1]);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace catalog_sync
