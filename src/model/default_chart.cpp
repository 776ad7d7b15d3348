#include "model/chart.h"

namespace model {

namespace {

Chord chord(const char* root, const char* quality, double beats, std::vector<std::string> tensions = {}) {
  Chord c = Chord::make(root, quality, beats);
  c.tensions = std::move(tensions);
  return c;
}

Bar bar(std::vector<Chord> chords) {
  Bar b;
  b.varovi = std::move(chords);
  return b;
}

}  // namespace

// The bars are those the chart text reader makes of
// "| D-7 | G7(b9) | CΔ7 | A-7 D7 | G-7 | C7(9,13) | FΔ7 | Eø7 A7(b9) |" at four beats a bar.
Chart Chart::make_default() {
  Chart chart;
  chart.bars = {
      bar({chord("D", "minor7", 4)}),
      bar({chord("G", "7", 4, {"b9"})}),
      bar({chord("C", "maj7", 4)}),
      bar({chord("A", "minor7", 2), chord("D", "7", 2)}),
      bar({chord("G", "minor7", 4)}),
      bar({chord("C", "7", 4, {"9", "13"})}),
      bar({chord("F", "maj7", 4)}),
      bar({chord("E", "halfDim7", 2), chord("A", "7", 2, {"b9"})}),
  };
  return chart;
}

}  // namespace model
