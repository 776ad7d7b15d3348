// Any bytes as chart text, the first byte choosing the bar length: reading
// never crashes and its messages are UTF-8; bars it accepts normalise
// unchanged, the chart they make is written as a file that reads back equal,
// and their printed text reads back to the same chords at the same onsets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json/utf8.h"
#include "model/chart.h"
#include "model/chart_text.h"
#include "notation/text.h"

namespace {

constexpr double kBarLengths[] = {4, 3, 2.5, 0.25, 32, 6, 1.5, 1.0010416666666667};

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_reads_back(const std::vector<model::Bar>& bars, double beats) {
  const std::string printed = model::Chart::to_text(bars);
  // Labels may be longer than what was typed ("C13" prints as "C7(9,11,13)").
  if (notation::char_count(printed) > model::kMaxChartTextChars) return;
  auto again = model::Chart::parse_text(printed, beats);
  if (!again) fail("printed text does not read back", again.error());
  if (again->size() != bars.size()) fail("printed text changes the bar count", printed);
  const auto ticks = static_cast<std::uint32_t>(std::round(beats * 480.0));
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const model::Bar& want = bars[b];
    const model::Bar& got = (*again)[b];
    if (got.barline != want.barline || got.varovi.size() != want.varovi.size()) fail("bar changed", printed);
    for (std::size_t i = 0; i < want.varovi.size(); ++i) {
      model::Chord w = want.varovi[i], g = got.varovi[i];
      if (got.chord_start(i, ticks) != want.chord_start(i, ticks)) fail("onset changed", printed);
      w.start = g.start = std::nullopt;
      w.beats = g.beats = 0;
      if (!(w == g)) fail("chord changed", printed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const double beats = kBarLengths[data[0] % std::size(kBarLengths)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto bars = model::Chart::parse_text(text, beats);
  if (!bars) {
    if (!json::is_utf8(bars.error())) fail("message is not UTF-8", bars.error());
    return 0;
  }

  model::Chart chart;
  chart.meter = "custom";
  chart.beatsPerBar = beats;
  chart.bars = *bars;
  auto normalized = model::Chart::normalize(chart);
  if (!normalized) fail("parsed bars do not normalise", normalized.error());
  if (normalized->bars != *bars) fail("normalisation changes parsed bars", text);
  auto file = normalized->to_json();
  if (!file) fail("the chart cannot be written", file.error());
  auto read = model::Chart::from_json(*file);
  if (!read) fail("the written chart does not read back", read.error());
  if (!(*read == *normalized)) fail("the written chart reads back changed", *file);

  check_reads_back(*bars, beats);
  return 0;
}
