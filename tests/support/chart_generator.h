// Random valid charts for property tests: every chart passes normalisation
// and lies within every limit, with staff notation, imported sources and
// every optional field exercised. The same seed always gives the same chart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/chart.h"

namespace test_support {

struct ChartOptions {
  std::size_t max_bars = 24;
  bool notation = true;  // notes, rests, signature changes, several staves
  bool source = true;    // sometimes an imported source
  bool control_characters = true;  // titles and review texts sometimes hold them
};

// A normalised chart; aborts with the normalisation's message if the
// generator ever builds an invalid one.
model::Chart random_chart(std::uint64_t seed, ChartOptions options = {});

// A normalised chart of `bars` bars, each one C major chord of four beats, on
// `staves` treble staves.
model::Chart plain_chart(std::size_t bars, std::size_t staves = 1);

}  // namespace test_support
