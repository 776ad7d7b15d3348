// Any bytes as "annotation-varovi.json", applied to a small recognised chart
// and its MusicXML: the reader and the alignment never crash, a bar never
// ends with more than 16 chords, and a mapping that was applied leaves a
// chart that normalises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/external/annotations.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Four bars: printed chords at the start, on beat 2 and none.
constexpr std::string_view kScore =
    "<score-partwise><part id=\"P1\">"
    "<measure><attributes><divisions>1</divisions></attributes><harmony><root><root-step>C</root-step></root>"
    "<kind>major</kind></harmony><note><duration>4</duration></note></measure>"
    "<measure><note><duration>1</duration></note><harmony><root><root-step>D</root-step></root>"
    "<kind>minor</kind></harmony><note><duration>3</duration></note></measure>"
    "<measure><note><duration>4</duration></note></measure>"
    "<measure><harmony><root><root-step>G</root-step></root><kind>major</kind></harmony>"
    "<note><duration>4</duration></note></measure>"
    "</part></score-partwise>";

import::ImportResult recognised() {
  model::Chart chart = model::Chart::make_default();
  chart.bars = *model::Chart::parse_text("C | C@1 Dm@3 | Dm | G", 4.0);
  return import::ImportResult{*model::Chart::normalize(chart), {"MusicXML has no chord symbols."}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mapping = import::external::AnnotationMapping::from_json_text(text);
  if (!mapping) return 0;
  static const import::ImportResult base = recognised();
  import::ImportResult result = base;
  const auto applied = import::external::apply_pdf_annotations(result, kScore, *mapping);
  for (const model::Bar& bar : result.chart.bars) {
    require(bar.varovi.size() <= model::kMaxChordsPerBar);
    require(bar.notation.review.size() <= 128);
  }
  if (applied) require(model::Chart::normalize(result.chart).has_value());
  return 0;
}
