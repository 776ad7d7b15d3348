// Reads chart text from its arguments and prints the chart file it makes.
#include <cstdio>
#include <string>

#include "model/chart.h"

int main(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + " ";
  model::Chart chart = model::Chart::make_default();
  auto bars = model::Chart::parse_text(text, chart.beatsPerBar);
  if (!bars) {
    std::fprintf(stderr, "%s\n", bars.error().c_str());
    return 1;
  }
  chart.bars.assign(bars->begin(), bars->end());
  auto json = chart.to_json();
  if (!json) {
    std::fprintf(stderr, "%s\n", json.error().c_str());
    return 1;
  }
  std::printf("%s\n", json->c_str());
  return 0;
}
