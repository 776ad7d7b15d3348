// Any bytes as a MusicXML document, strictly and leniently: the reader never
// crashes, and a chart it returns is normalised (normalising again changes
// nothing) and reads back the same from its stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/musicxml/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool lenient : {false, true}) {
    auto result = import::musicxml::import_musicxml(text, "Fuzz", lenient);
    if (!result) continue;
    auto again = model::Chart::normalize(result->chart);
    if (!again || !(*again == result->chart)) std::abort();
    auto stored = result->chart.to_json();
    if (!stored) std::abort();
    auto back = model::Chart::from_json(*stored);
    if (!back || !(*back == result->chart)) std::abort();
  }
  return 0;
}
