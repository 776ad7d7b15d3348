/*
 * Saves imported charts and creates book folders in real directories, then checks names, contents,
 * modes and errors. A save takes its name from the source's stem, writes a temporary file and
 * moves it into place; a move that finds the name taken leads to the next number. Tests that need
 * a race or a failing move pass their own move function to the detail version, and a small file
 * system supplies the full and the read-only disk.
 */
#include "import/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "import/io_error.h"
#include "support/chart_generator.h"
#include "support/scratch_dir.h"
#include "support/small_file_system.h"

namespace {

using test_support::entries;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::SmallFileSystem;
using test_support::write_file;
using Names = std::vector<std::string>;

import::ImportResult result_titled(const std::string& title) {
  model::Chart chart = test_support::plain_chart(2);
  chart.title = title;
  return {chart, {"first warning", "second warning"}};
}

TEST(SaveImportedChart, TakesTheNextFreeNumber) {
  ScratchDir dir;
  write_file(dir / "Autumn Leaves.json", "one");
  write_file(dir / "Autumn Leaves (2).json", "two");
  const auto result = result_titled("Autumn Leaves");

  // The folder of the source path plays no part: the file lands in the folder given first. The
  // plain name and number 2 are taken, so 3 is the first free one.
  auto saved = import::save_imported_chart(dir.path(), "/elsewhere/Autumn Leaves.musicxml", result);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->path, dir / "Autumn Leaves (3).json");
  EXPECT_EQ(saved->chart, *model::Chart::normalize(result.chart));
  EXPECT_EQ(saved->warnings, result.warnings);
  // The returned chart is the normalized one, and the bytes on disk equal what to_json gives for
  // the chart as passed in.
  EXPECT_EQ(read_file(saved->path), *result.chart.to_json());
  EXPECT_EQ(test_support::mode_of(saved->path), 0600u);
  EXPECT_EQ(read_file(dir / "Autumn Leaves.json"), "one");
  // Byte order puts the space before "(2)" (0x20) ahead of the dot of ".json" (0x2E), so the
  // unnumbered name comes last.
  EXPECT_EQ(entries(dir.path()), (Names{"Autumn Leaves (2).json", "Autumn Leaves (3).json", "Autumn Leaves.json"}));
}

TEST(SaveImportedChart, NamesFromTheSourceStem) {
  ScratchDir dir;
  const auto result = result_titled("Whatever");
  struct Case {
    const char* source;
    const char* saved;
  } cases[] = {
      {"/in/My: Song.mid", "My- Song.json"},
      {"/in/caf\xE9.mid", "Score.json"},   // not UTF-8
      {"/in/ . .mid", "Score (2).json"},   // nothing left of the stem
      {"/in/.json", "json.json"},          // the name is its own stem
  };
  // The cases share one folder, so their order matters: the first fallback takes Score.json and
  // the second has to become Score (2).json.
  for (const Case& c : cases) {
    auto saved = import::save_imported_chart(dir.path(), c.source, result);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path.filename(), c.saved) << c.source;
  }
}

TEST(SaveImportedChart, NeverReplacesAFileThatAppearsBeforeTheMove) {
  // Both ways of moving must refuse an existing target, so the race is run with and without
  // rename.
  for (bool use_rename : {true, false}) {
    ScratchDir dir;
    const std::string theirs = "someone else's bytes\n";
    int calls = 0;
    auto move = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
      // Another writer takes the first name between the choice and the move.
      if (calls++ == 0) write_file(to, theirs);
      // On the first call the target now exists, so the real move must report it as taken and the
      // save goes on to Tune (2).json.
      return import::detail::move_no_replace(from, to, use_rename);
    };
    auto saved = import::detail::save_imported_chart(dir.path(), "Tune.xml", result_titled("Tune"), move);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path, dir / "Tune (2).json");
    EXPECT_EQ(read_file(dir / "Tune.json"), theirs);
    EXPECT_EQ(entries(dir.path()), (Names{"Tune (2).json", "Tune.json"})) << "no temporary file is left";
  }
}

TEST(SaveImportedChart, FailedMovesLeaveNothing) {
  ScratchDir dir;
  const auto result = result_titled("Tune");
  std::vector<std::string> tried;
  // Reports each name as taken and records it, which drives the save through its whole range of
  // numbers.
  auto taken = [&](const std::filesystem::path&, const std::filesystem::path& to) -> std::expected<import::detail::Move, int> {
    tried.push_back(to.filename());
    return import::detail::Move::Taken;
  };
  auto saved = import::detail::save_imported_chart(dir.path(), "Tune.xml", result, taken);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Too many files with this name in the folder.");
  // The plain name plus the numbers 2 to 10000 make 1 + 9999 = 10,000 attempts.
  ASSERT_EQ(tried.size(), 10'000u);
  EXPECT_EQ(tried[0], "Tune.json");
  EXPECT_EQ(tried[1], "Tune (2).json");
  EXPECT_EQ(tried.back(), "Tune (10000).json");
  EXPECT_TRUE(entries(dir.path()).empty());

  // An error, unlike Taken, ends the save with the system's wording, and the temporary file must
  // still go.
  auto refused = [](const std::filesystem::path&, const std::filesystem::path&) -> std::expected<import::detail::Move, int> {
    return std::unexpected(EACCES);
  };
  saved = import::detail::save_imported_chart(dir.path(), "Tune.xml", result, refused);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not save imported score: " + import::io_error_text(EACCES));
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(SaveImportedChart, RefusedChartsAndMissingFolders) {
  ScratchDir dir;
  auto result = result_titled("Tune");
  // normalize rejects this root, so the save must return the same error text and write nothing.
  result.chart.bars[0].varovi[0].root = "H";
  auto saved = import::save_imported_chart(dir.path(), "Tune.xml", result);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), model::Chart::normalize(result.chart).error());

  saved = import::save_imported_chart(dir / "missing", "Tune.xml", result_titled("Tune"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not create file in open folder: " + import::io_error_text(ENOENT));
  EXPECT_TRUE(entries(dir.path()).empty());
}

using SaveOnSmallFileSystem = SmallFileSystem;

TEST_F(SaveOnSmallFileSystem, FailedWriteRemovesTheTemporaryFile) {
  // A chart carrying a source larger than the whole file system.
  auto result = result_titled("Big");
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::SharedText(std::string(400 * 1024, 'A'));
  result.chart.notation.source = source;
  auto saved = import::save_imported_chart(root(), "Big.pdf", result);
  ASSERT_FALSE(saved);
  // A failed write gives the bare system wording, while a failure to create the file, as below,
  // carries a prefix.
  EXPECT_EQ(saved.error(), import::io_error_text(ENOSPC));
  EXPECT_TRUE(names().empty());

  remount_read_only();
  saved = import::save_imported_chart(root(), "Small.xml", result_titled("Small"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Could not create file in open folder: " + import::io_error_text(EROFS));
  EXPECT_TRUE(names().empty());
}

TEST(CreateBookFolder, NamesAndNumbers) {
  ScratchDir dir;
  // The process umask cuts a new folder's mode: 0777 without 022 gives the 0755 expected below.
  // The old mask goes back before the assertions, since a failed ASSERT returns at once.
  const mode_t mask = ::umask(022);
  auto first = import::create_book_folder(dir.path(), "/in/Real Book.PDF");
  auto second = import::create_book_folder(dir.path(), "/in/Real Book.pdf");
  auto latin1 = import::create_book_folder(dir.path(), "/in/\xE9t\xE9.pdf");
  // The stem of "...pdf" is "..", which leaves no usable name and gives Score; a stem that is not
  // UTF-8 gives Book instead.
  auto dots = import::create_book_folder(dir.path(), "/in/...pdf");
  ::umask(mask);
  ASSERT_TRUE(first && second && latin1 && dots);
  EXPECT_EQ(*first, dir / "Real Book");
  EXPECT_EQ(*second, dir / "Real Book (2)");
  EXPECT_EQ(*latin1, dir / "Book");
  EXPECT_EQ(*dots, dir / "Score");
  EXPECT_EQ(test_support::mode_of(*first), 0755u);
  EXPECT_TRUE(std::filesystem::is_directory(*second));

  // A plain file holds the name just as a folder does, so the number moves on.
  write_file(dir / "Taken", "a file");
  auto beside_file = import::create_book_folder(dir.path(), "Taken.pdf");
  ASSERT_TRUE(beside_file);
  EXPECT_EQ(*beside_file, dir / "Taken (2)");

  auto missing = import::create_book_folder(dir / "missing", "Tune.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), import::io_error_text(ENOENT));
}

}  // namespace
