/*
 * Tests reading a chart file with import_chart and writing one with export_chart. Import is given
 * files that are missing, oversized, badly encoded, cut short or out of range, and must answer
 * each with an exact message. Export must write the normalised form without touching the caller's
 * chart, and must leave an existing file alone when the chart is invalid. Several tests read the
 * export back through import, so the two are also checked against each other.
 */
#include "storage/chart_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "storage/file_io.h"
#include "storage/chart_fixtures.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using storage::export_chart;
using storage::import_chart;
using storage_test::chart_file;
using storage_test::compact;
using storage_test::titled;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// A chart whose review notes make its JSON larger than `bytes`.
model::Chart with_review_text(std::size_t bytes) {
  model::Chart chart = titled("Long review");
  // A copy is needed, since assign() may not be given a reference to an element of the vector it
  // overwrites.
  const model::Bar bar = chart.bars[0];
  const std::size_t per_bar = notation::kMaxReviewNotes * notation::kMaxReviewChars;
  // Rounding down and adding one bar always passes the target: with 1000 characters a bar, 2500
  // bytes would give 3 bars and 3000 characters of notes.
  chart.bars.assign(bytes / per_bar + 1, bar);
  for (model::Bar& b : chart.bars) {
    b.notation.review.assign(notation::kMaxReviewNotes, std::string(notation::kMaxReviewChars, 'r'));
  }
  auto normalized = model::Chart::normalize(std::move(chart));
  EXPECT_TRUE(normalized) << normalized.error();
  // If normalisation failed, the expectation above has recorded it, and a default chart is
  // returned instead of reading an empty result.
  return normalized ? std::move(*normalized) : model::Chart{};
}

TEST(ImportChart, FailuresCarryTheirMessages) {
  ScratchDir dir;
  fs::create_directory(dir / "folder.json");
  write_file(dir / "big.json", "");
  // Growing the file by its size gives one byte over the cap without writing that much data.
  fs::resize_file(dir / "big.json", storage::CHART_READ_CAP + 1);
  // The byte f3 followed by a plain 'n' is not valid UTF-8, although the JSON around it is well
  // formed.
  write_file(dir / "latin1.json", "{\"title\":\"Canci\xf3n\"}");
  const std::string truncated = chart_file("Cut").substr(0, 40);
  write_file(dir / "truncated.json", truncated);
  std::string zoomed = chart_file("Zoomed");
  // Twelve is the length of the text being replaced. Should the writer's form of the zoom change,
  // find() returns npos and replace() throws, so the case cannot pass unnoticed with a valid file.
  zoomed.replace(zoomed.find("\"zoom\":100.0"), 12, "\"zoom\":500.0");
  write_file(dir / "zoomed.json", zoomed);
  // The pipe has no writer, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);

  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing.json", "Could not open chart: " + (dir / "missing.json").string() + ": No such file or directory"},
      {"folder.json", "Could not read chart: " + (dir / "folder.json").string() + ": Is a directory"},
      // Refused at once: a worker waiting on it would hold the library lock.
      {"fifo.json", "Could not open chart: " + (dir / "fifo.json").string() + ": Not a regular file"},
      {"big.json", "File exceeds the 96 MB limit."},
      {"latin1.json", "File must contain UTF-8 text."},
      {"truncated.json", model::Chart::from_json(truncated).error()},
      {"zoomed.json", "Zoom must be between 35 and 240."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chart = import_chart(dir / c.name);
    ASSERT_FALSE(chart);
    EXPECT_EQ(chart.error(), c.message);
  }
  // Entry 5 is the truncated file. Its expected message came from the parser itself, so its prefix
  // is checked separately here.
  EXPECT_EQ(cases[5].message.rfind("Invalid chart JSON: ", 0), 0u) << cases[5].message;
}

TEST(ImportChart, GivesTheNormalisedChart) {
  ScratchDir dir;
  // Pretty text, an old version and chord lengths that do not add up: the
  // reader gives what normalisation makes of it.
  model::Chart stale = titled("Stale");
  stale.version = 1;
  for (model::Bar& bar : stale.bars) {
    for (model::Chord& chord : bar.varovi) chord.beats = 0.5;
  }
  write_file(dir / "stale.json", stale.to_pretty_json());
  auto chart = import_chart(dir / "stale.json");
  ASSERT_TRUE(chart) << chart.error();
  EXPECT_EQ(*chart, titled("Stale"));
}

TEST(ExportChart, WritesOneLineOfTheNormalisedCopy) {
  ScratchDir dir;
  model::Chart stale = titled("Stale");
  stale.version = 1;
  stale.bars[0].varovi[0].beats = 0.5;
  // Kept to show that export normalises a copy and leaves the caller's version and beats as they
  // were.
  const model::Chart before = stale;
  // The folder "set" does not exist yet; the export has to create it.
  const fs::path path = dir / "set" / "stale.json";

  ASSERT_TRUE(export_chart(path, stale));
  EXPECT_EQ(stale, before);
  EXPECT_EQ(read_file(path), compact(titled("Stale")));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(entries(dir / "set"), std::vector<std::string>{"stale.json"});
  auto back = import_chart(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, titled("Stale"));
}

TEST(ExportChart, AChartThatFailsNormalisationLeavesTheFileAlone) {
  ScratchDir dir;
  const fs::path path = dir / "song.json";
  write_file(path, "previous");
  model::Chart broken = titled("Broken");
  // Outside the accepted range of 35 to 240, so the chart is refused before anything is written.
  broken.zoom = 500.0f;
  auto written = export_chart(path, broken);
  ASSERT_FALSE(written);
  // The normaliser's own words, with no prefix.
  EXPECT_EQ(written.error(), "Zoom must be between 35 and 240.");
  EXPECT_EQ(read_file(path), "previous");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"song.json"});
}

TEST(ExportChart, TheWriteCapDependsOnTheImportedSource) {
  ScratchDir dir;
  // 17 MB of notes lies above the 16 MB cap for a chart without an imported source.
  const model::Chart plain = with_review_text(17 * storage::MIB);
  ASSERT_GT(compact(plain).size(), 17 * storage::MIB);
  auto refused = export_chart(dir / "plain.json", plain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exceeds 16 MB and was not saved.");
  EXPECT_TRUE(entries(dir.path()).empty());

  // The same notes plus a small PDF make an even larger file, yet it is written, so it is the
  // presence of a source that raises the cap.
  const model::Chart sourced = storage_test::with_source(plain, 1000);
  ASSERT_TRUE(export_chart(dir / "sourced.json", sourced));
  auto back = import_chart(dir / "sourced.json");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sourced);
}

}  // namespace
