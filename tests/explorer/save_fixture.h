// Charts and folders for the tests of creations and saves: a song in chart
// text, the user's edit of it, and another program's edits that combine with
// it or conflict.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "library_fixture.h"
#include "model/chart.h"
#include "storage/chart_file.h"

namespace explorer_test {

// A normalised chart of the example chart's settings with these bars.
inline model::Chart song(std::string_view bars, std::string title = "Song") {
  model::Chart chart = model::Chart::make_default();
  chart.title = std::move(title);
  auto parsed = model::Chart::parse_text(bars, chart.beatsPerBar);
  if (!parsed) std::abort();
  chart.bars = std::move(*parsed);
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) std::abort();
  return std::move(*normalized);
}

// What the file held when it was opened.
inline model::Chart base_song() { return song("| C F | G7 | C |"); }
// The user's edit: the second bar.
inline model::Chart our_song() { return song("| C F | D7 | C |"); }
// Another program's edit of the title: it combines with ours.
inline model::Chart their_title() { return song("| C F | G7 | C |", "Their title"); }
// Both edits at once.
inline model::Chart merged_song() { return song("| C F | D7 | C |", "Their title"); }
// Another program's edit of the same bar: it conflicts with ours.
inline model::Chart their_bar() { return song("| C F | A7 | C |"); }

// Writes the chart file as every writer of the program does.
inline void put_chart(const Path& path, const model::Chart& chart) {
  auto written = storage::export_chart(path, chart);
  if (!written) ADD_FAILURE() << path << ": " << written.error();
}

inline model::Chart chart_at(const Path& path) {
  auto chart = storage::import_chart(path);
  if (!chart) ADD_FAILURE() << path << ": " << chart.error();
  return chart.value_or(model::Chart{});
}

// A library folder named as the profile's library is (so that saves take
// version snapshots) holding the lock file, or a plain folder beside it.
struct SaveFolder {
  ScratchDir scratch;
  Path folder;

  explicit SaveFolder(bool library) : folder(scratch / (library ? "Vazarediri" : "Loose")) {
    std::filesystem::create_directories(folder);
    if (library) make_library(folder);
  }
  Path operator/(std::string_view name) const { return folder / name; }
};

}  // namespace explorer_test
