// Small charts for the export tests: bars of chords from chart text, notes
// and rests placed by hand, and the normalised result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"

namespace export_test {

// Built from the source directory given at compile time, so the tests find it from any working
// directory.
inline const std::filesystem::path kGolden = std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/export/golden";

// Binary mode keeps line ends as they are for byte comparisons. A file that cannot be opened reads
// as an empty string.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A chart of the bars in chart text ("| C | G7 |"), in `meter`.
inline model::Chart chart_of(std::string_view text, std::string meter = "4/4", std::size_t staves = 1) {
  model::Chart c;
  c.title = "Test";
  c.meter = meter;
  // A meter that does not parse leaves beatsPerBar at its default. The value counts quarter notes:
  // 6/8 gives 3.
  if (auto time = notation::TimeSignature::parse(meter)) c.beatsPerBar = time->quarter_notes();
  c.notation.staves.resize(staves);
  auto bars = model::Chart::parse_text(text, c.beatsPerBar);
  // A failed parse is recorded, but the chart still comes back, without the parsed bars. ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(bars) << (bars ? "" : bars.error());
  if (bars) c.bars = *bars;
  return c;
}

// The start is in ticks from the beginning of the bar, 480 to a quarter note, so beat three of 4/4
// is 960.
inline notation::MidiNote note(std::uint8_t pitch, std::uint32_t start,
                               notation::NoteDuration duration = notation::NoteDuration::Quarter,
                               std::uint8_t voice = 0, std::uint64_t staff = 0) {
  notation::MidiNote n;
  n.pitch = pitch;
  n.start = start;
  n.duration = duration;
  n.voice = voice;
  n.staff = staff;
  return n;
}

inline notation::Rest rest(std::uint32_t start, notation::NoteDuration duration = notation::NoteDuration::Quarter,
                           std::uint8_t voice = 0, std::uint64_t staff = 0) {
  notation::Rest r;
  r.start = start;
  r.duration = duration;
  r.voice = voice;
  r.staff = staff;
  return r;
}

inline model::Chart normalized(model::Chart c) {
  auto n = model::Chart::normalize(std::move(c));
  EXPECT_TRUE(n) << (n ? "" : n.error());
  // After a failure the caller gets an empty chart, so the test can run on.
  return n ? *n : model::Chart{};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace export_test
