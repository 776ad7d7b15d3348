// Any bytes as a compressed MusicXML file: the container reader never
// crashes and never inflates past its caps, and a chart it returns is
// normalised and reads back the same from its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "import/musicxml/mxl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto result = import::musicxml::import_mxl(std::span<const std::uint8_t>(data, size), "Fuzz");
  if (!result) return 0;
  auto again = model::Chart::normalize(result->chart);
  if (!again || !(*again == result->chart)) std::abort();
  auto stored = result->chart.to_json();
  if (!stored) std::abort();
  auto back = model::Chart::from_json(*stored);
  if (!back || !(*back == result->chart)) std::abort();
  return 0;
}
