// The repertoire's two files as the editor loads them, saving, and the
// catalog following renames in the library.
#include <gtest/gtest.h>

#include "book/repertoire.h"
#include "support/scratch_dir.h"

namespace book {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// All three keys are present because a catalog without "lists" is refused, as one of the rows
// below shows.
constexpr std::string_view kOneFavorite = R"({"favorites": ["Jazz/Blue.json"], "tags": {}, "lists": {}})";

// Each row gets its own folder, and nullopt means that the file is not there at all. A bad catalog
// leaves no favourites, while a bad base file sets the error but keeps the loaded favourite, with
// the version at 0. Column 29 in the message is the closing brace of the 29-character catalog, the
// point where "lists" can no longer follow.
TEST(LoadRepertoire, FilesAndTheirMessages) {
  const struct {
    std::optional<std::string_view> catalog, base;
    std::optional<std::string> error;
    std::size_t favorites;
    std::int64_t version;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 0, 0},
      // The base file alone is not read.
      {std::nullopt, "not json", std::nullopt, 0, 0},
      {kOneFavorite, std::nullopt, std::nullopt, 1, 0},
      {kOneFavorite, R"({"version": 9, "catalog": {"favorites": [], "tags": {}, "lists": {}}})", std::nullopt, 1, 9},
      {R"({"favorites": [], "tags": {}})", std::nullopt,
       "No se ha podido abrir el repertorio. missing field `lists` at line 1 column 29", 0, 0},
      {kOneFavorite, R"({"version": 9})", "El estado del repertorio no se pudo recuperar.", 1, 0},
      {R"({"favorites": ["../Blue.json"], "tags": {}, "lists": {}})", std::nullopt, "Ruta de repertorio inválida", 0, 0},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.catalog) write_file(dir / "repertoire.json", *c.catalog);
    if (c.base) write_file(dir / "repertoire-base.json", *c.base);
    const RepertoireState s = load_repertoire(dir.path());
    EXPECT_EQ(s.error, c.error) << c.catalog.value_or("-");
    EXPECT_EQ(s.local.favorites.size(), c.favorites);
    EXPECT_EQ(s.base_version, c.version);
    EXPECT_EQ(s.catalog_path, dir / "repertoire.json");
    // Loading alone sets no time for a sync; saving does.
    EXPECT_FALSE(s.next_sync);
  }
}

TEST(SaveRepertoire, WritesTheCatalogAndMovesTheNextSync) {
  ScratchDir dir;
  Instant now = std::chrono::steady_clock::now();
  // The clock captures `now` by reference, so changing the variable moves the time the state sees.
  // The test never creates the "profile" folder, yet the save has to succeed.
  RepertoireState s = load_repertoire(dir / "profile", [&] { return now; });
  // As plain text "a-b.json" would come first, since "-" sorts before "/". PathLess compares
  // folder by folder, and "a" is less than "a-b.json", so the file lists "a/b.json" first.
  s.local.favorites = {"a-b.json", "a/b.json"};
  save_repertoire(s);
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.next_sync, now + kSaveDelay);
  EXPECT_EQ(read_file(dir / "profile" / "repertoire.json"),
            "{\n  \"favorites\": [\n    \"a/b.json\",\n    \"a-b.json\"\n  ],\n  \"tags\": {},\n  \"lists\": {}\n}");
  EXPECT_EQ(test_support::mode_of(dir / "profile" / "repertoire.json"), 0600u);
}

// A regular file stands where the settings folder should be, so no path below it can be opened or
// created. The second save must keep the first message and still set the next sync from the
// current time.
TEST(SaveRepertoire, AfterAFailureNothingIsWrittenButTheSyncStillMoves) {
  ScratchDir dir;
  write_file(dir / "file", "");
  Instant now = std::chrono::steady_clock::now();
  RepertoireState s = load_repertoire(dir / "file", [&] { return now; });
  save_repertoire(s);
  ASSERT_TRUE(s.error);
  const std::string first = *s.error;
  // Without this step the time left by the first save would equal the one expected after the
  // second, and the check would prove nothing.
  now += std::chrono::seconds(5);
  s.local.favorites = {"x.json"};
  save_repertoire(s);
  EXPECT_EQ(s.error, first);
  EXPECT_EQ(s.next_sync, now + kSaveDelay);

  RepertoireState bare;
  // A bare file name has an empty parent path, which leaves no folder to save into.
  bare.catalog_path = "repertoire.json";
  save_repertoire(bare);
  EXPECT_EQ(bare.error, "Missing settings directory");
}

TEST(FollowRename, InsideTheLibraryOnly) {
  ScratchDir dir;
  const std::filesystem::path library = dir / "Vazarediri";
  RepertoireState s = load_repertoire(dir.path());
  // "Jazzy" begins with the text "Jazz" but is another folder, so it must stay untouched.
  // "Swing/Blue.json" is already there so that the rename makes two favourites collide.
  s.local.favorites = {"Jazz/Blue.json", "Jazzy/Red.json", "Swing/Blue.json"};
  // The doubled slash checks that the folder is matched by its path parts and not by its raw text.
  s.local.tags = {{"Jazz/Blue.json", "old"}, {"Jazz//Deep/Green.json", "deep"}};
  s.local.lists = {{"Set", {"Jazz/Blue.json", "Jazzy/Red.json", "Jazz/Deep/Green.json"}}};

  // The old path lies outside the library, so the call reports false and sets no sync time,
  // although the new path is inside.
  EXPECT_FALSE(follow_rename(s, library, dir / "Outside" / "Jazz", library / "Swing"));
  EXPECT_FALSE(s.next_sync);
  EXPECT_TRUE(follow_rename(s, library, library / "Jazz", library / "Swing"));
  // The two Blue favourites became one.
  EXPECT_EQ(s.local.favorites, (std::set<std::string, catalog_sync::PathLess>{"Jazzy/Red.json", "Swing/Blue.json"}));
  EXPECT_EQ(s.local.tags.at("Swing/Blue.json"), "old");
  EXPECT_EQ(s.local.tags.at("Swing/Deep/Green.json"), "deep");
  EXPECT_EQ(s.local.lists.at("Set"), (catalog_sync::Setlist{"Swing/Blue.json", "Jazzy/Red.json", "Swing/Deep/Green.json"}));
  EXPECT_TRUE(s.next_sync);
  // A followed rename is saved at once: reading the file back gives the same catalog as the one in
  // memory.
  EXPECT_EQ(catalog_sync::read_catalog(read_file(dir / "repertoire.json")).value(), s.local);
  // A file renamed by itself.
  EXPECT_TRUE(follow_rename(s, library, library / "Jazzy" / "Red.json", library / "Red.json"));
  EXPECT_TRUE(s.local.favorites.contains("Red.json"));
}

}  // namespace
}  // namespace book
