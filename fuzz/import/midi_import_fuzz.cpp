// Any bytes: the MIDI import never crashes, and a chart it accepts is one
// that normalisation leaves unchanged, whose stored form reads back the same,
// and whose warnings start with the two that are always given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "import/midi/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto imported = import::midi::import_midi(std::span(data, size), "Fuzz");
  if (!imported) {
    if (imported.error().empty()) std::abort();
    return 0;
  }
  const model::Chart& chart = imported->chart;
  auto again = model::Chart::normalize(chart);
  if (!again || !(*again == chart)) std::abort();
  auto stored = chart.to_json();
  if (!stored) std::abort();
  auto back = model::Chart::from_json(*stored);
  if (!back || !(*back == chart)) std::abort();
  if (imported->warnings.size() < 2 || chart.notation.staves.empty()) std::abort();
  return 0;
}
