// The library scan over real folders, and the song filter.
#include <gtest/gtest.h>

#include <unistd.h>

#include "book/library_scan.h"
#include "model/chart.h"
#include "support/scratch_dir.h"

namespace book {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// Serialises the default chart with only its title replaced, so the file is a whole chart and a
// test can tell songs apart by title alone.
std::string chart_json(std::string title) {
  model::Chart chart = model::Chart::make_default();
  chart.title = std::move(title);
  return chart.to_pretty_json();
}

class LibraryScan : public ::testing::Test {
 protected:
  void chart(const std::string& path, const std::string& title) {
    fs::create_directories((library / path).parent_path());
    write_file(library / path, chart_json(title));
  }
  // Runs the worker on the calling thread. try_recv does not wait, so the list must have been sent
  // by the time scan_worker returns. A worker that sent nothing looks the same here as an empty
  // library.
  std::vector<SongEntry> scan() {
    auto [sender, receiver] = channel::channel<std::vector<SongEntry>>();
    scan_worker(std::move(sender), library);
    return receiver.try_recv().value_or(std::vector<SongEntry>{});
  }
  static std::vector<std::string> titles(const std::vector<SongEntry>& songs) {
    std::vector<std::string> out;
    for (const SongEntry& s : songs) out.push_back(s.title);
    return out;
  }

  test_support::ScratchDir dir;
  // Initialised from `dir`, so it has to be declared after it. The folder itself appears only when
  // chart() creates the first parent path.
  fs::path library = dir / "Vazarediri";
};

// Folder listing order is unspecified, so the order of "Blue" and "blue" cannot be written down in
// advance. A direct scan_charts call supplies it, and the sorted list must keep those two in that
// order.
TEST_F(LibraryScan, SortedByLowerCasedTitleWithEqualTitlesInScanOrder) {
  chart("b.json", "Banana");
  chart("Sub/c.json", "cherry");
  chart("a.quillet", "apple");
  chart("x1.json", "Blue");
  chart("x2.json", "blue");
  chart("e.json", "Éclair");
  chart("z.json", "Zebra");
  const std::vector<SongEntry> sorted = scan();
  std::vector<SongEntry> scanned;
  scan_charts(library, library, scanned);
  std::vector<std::string> blues;
  for (const SongEntry& s : scanned) {
    if (lower_text(s.title) == "blue") blues.push_back(s.title);
  }
  // "Éclair" ends up after "Zebra" because a lower-cased "é" lies beyond "z" in code order; no
  // language's alphabet is applied. "cherry" is then at index 4, which the path check below relies
  // on.
  std::vector<std::string> expected{"apple", "Banana", blues[0], blues[1], "cherry", "Zebra", "Éclair"};
  EXPECT_EQ(titles(sorted), expected);
  EXPECT_EQ(sorted[4].path, "Sub/c.json");
}

// Four of the eight entries count. The extension matches in any case and hidden folders are
// entered, while another extension, a bare ".json", a symbolic link and a folder named like a
// chart are left out.
TEST_F(LibraryScan, WhatCountsAsAChart) {
  chart("Blue.JSON", "Blue");
  chart(".hidden/Deep/Red.json", "Red");
  write_file(library / "notes.txt", chart_json("Notes"));
  write_file(library / ".json", chart_json("Dot"));
  write_file(library / "Broken.quillet", "{not a chart");
  fs::create_symlink(library / "Blue.JSON", library / "Link.json");
  fs::create_directory(library / "Folder.json");
  // The byte 0xff cannot occur in UTF-8, so it comes back as U+FFFD (ef bf bd). The file is empty
  // and gives no title, so the file name serves as the title too.
  write_file(library / std::string("Bad\xff.json"), "");
  std::vector<SongEntry> songs = scan();
  // Sorting by path makes the indexes below fixed: "." comes before "B", then "Bad", "Blue" and
  // "Broken" follow by their second letter.
  std::ranges::sort(songs, {}, &SongEntry::path);
  ASSERT_EQ(songs.size(), 4u);
  EXPECT_EQ(songs[0].path, ".hidden/Deep/Red.json");
  EXPECT_EQ(songs[0].title, "Red");
  EXPECT_EQ(songs[1].path, "Bad\xef\xbf\xbd.json");
  EXPECT_EQ(songs[1].title, "Bad\xef\xbf\xbd.json");
  EXPECT_EQ(songs[2].path, "Blue.JSON");
  // An unreadable chart stays in the list under its file name, extension included.
  EXPECT_EQ(songs[3].title, "Broken.quillet");
}

TEST_F(LibraryScan, UnlistableFoldersAreSkipped) {
  chart("Open/a.json", "A");
  std::vector<SongEntry> none;
  scan_charts(library, library / "Missing", none);
  EXPECT_TRUE(none.empty());
  // Root lists every folder, whatever its permissions.
  if (::geteuid() == 0) return;
  chart("Shut/b.json", "B");
  fs::permissions(library / "Shut", fs::perms::none);
  // EXPECT rather than ASSERT, so that a failure still reaches the next line, which gives the
  // folder its permissions back before the scratch folder goes away.
  EXPECT_EQ(titles(scan()), std::vector<std::string>{"A"});
  fs::permissions(library / "Shut", fs::perms::owner_all);
}

TEST(SongFilter, ByTitlePathTagAndFavourites) {
  const std::vector<SongEntry> songs{
      {"Jazz/Blue.json", "Blue Bossa"}, {"Rock/Loud.json", "Loud"}, {"Ballads/Ñu.json", "ÑANDÚ"}, {"Gone.json", "Gone"}};
  // PathLess treats "Rock//Loud.json" and "Rock/Loud.json" as one path, so the doubled slash still
  // marks the song. The results follow the order of `songs`, not of this set: Rock comes before
  // Gone.
  std::set<std::string, catalog_sync::PathLess> favorites{"Rock//Loud.json", "Gone.json", "Missing.json"};
  std::map<std::string, std::string, catalog_sync::PathLess> tags{{"Rock/Loud.json", "rock, slow"}};
  struct Case {
    bool favorites_only;
    std::string query;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {false, "", {"Jazz/Blue.json", "Rock/Loud.json", "Ballads/Ñu.json", "Gone.json"}},
      {false, "jazz", {"Jazz/Blue.json"}},            // through the folder
      {false, "slow", {"Rock/Loud.json"}},            // through the tag text
      {false, "rock, slow", {"Rock/Loud.json"}},      // the tag text whole
      {false, "ñandú", {"Ballads/Ñu.json"}},          // Unicode lower case
      {false, "blue bossa jazz", {"Jazz/Blue.json"}},  // across title and path
      {false, "nothing", {}},
      {true, "", {"Rock/Loud.json", "Gone.json"}},     // only favourites in the library
      {true, "loud", {"Rock/Loud.json"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const SongEntry* s : filter_songs(songs, c.favorites_only, favorites, tags, c.query)) got.push_back(s->path);
    EXPECT_EQ(got, c.paths) << c.query << (c.favorites_only ? " (favourites)" : "");
  }
}

}  // namespace
}  // namespace book
