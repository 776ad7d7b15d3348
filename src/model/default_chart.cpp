#include <cstdio>
#include <cstdlib>

#include "model/chart.h"

namespace model {

namespace {

constexpr std::string_view kExampleText = "| D-7 | G7(b9) | C\u03947 | A-7 D7 | G-7 | C7(9,13) | F\u03947 | E\u00f87 A7(b9) |";

}  // namespace

// The bars come straight from the text reader, not through normalisation, so
// the chords keep the lengths it gives them.
Chart Chart::make_default() {
  auto bars = parse_text(kExampleText, 4.0);
  if (!bars) {
    std::fprintf(stderr, "the example chart text does not parse: %s\n", bars.error().c_str());
    std::abort();
  }
  Chart chart;
  chart.bars = std::move(*bars);
  return chart;
}

}  // namespace model
