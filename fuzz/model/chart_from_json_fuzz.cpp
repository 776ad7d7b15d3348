// Any bytes: reading a chart never crashes, and a chart it accepts passes
// normalisation unchanged and reads back the same from its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/chart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto chart = model::Chart::from_json(text);
  if (!chart) return 0;
  auto again = model::Chart::normalize(*chart);
  if (!again || !(*again == *chart)) std::abort();
  auto stored = chart->to_json();
  if (!stored) std::abort();
  auto back = model::Chart::from_json(*stored);
  if (!back || !(*back == *chart)) std::abort();
  auto pretty = model::Chart::from_json(chart->to_pretty_json());
  if (!pretty || !(*pretty == *chart)) std::abort();
  return 0;
}
