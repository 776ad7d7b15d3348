// Any bytes as the measures of one part: the attribute pass and the measure
// reader never crash, and what the reader accepts holds together. Lenient
// reading validates every child, so a bar it finishes passes the bar checks;
// a strict bar has every note and rest inside the bar, on the grid, on a
// staff of the voice map, within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/musicxml/attributes.h"
#include "import/musicxml/measure.h"

namespace {

using namespace import::musicxml;

void require(bool ok) {
  if (!ok) std::abort();
}

VoiceMap voices() {
  VoiceMap v;
  for (std::uint64_t staff = 1; staff <= 2; ++staff) {
    for (std::uint8_t slot = 0; slot < 4; ++slot) v[{staff, std::to_string(slot + 1)}] = {staff - 1, slot};
  }
  v[{3, "x"}] = {2, 0};
  return v;
}

void check_strict(const model::Bar& bar, std::uint32_t ticks) {
  const auto& n = bar.notation;
  require(n.event_count() <= notation::kMaxEventsPerBar);
  for (const auto& note : n.notes) {
    require(note.start % 10 == 0 && note.end() <= ticks && note.staff < 3 && note.voice < 4);
    require(note.velocity == 96 && note.spelling.has_value());
  }
  for (const auto& rest : n.rests) require(rest.start % 10 == 0 && rest.end() <= ticks && rest.staff < 3);
  require(!n.ending || (*n.ending >= 1 && *n.ending <= 16));
  require(n.review.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::uint32_t kTicks[] = {1920, 1440, 2400, 960, 1680, 480, 3840, 120};
  const bool lenient = data[0] & 1;
  const std::uint32_t ticks = kTicks[(data[0] >> 1) & 7];
  const std::string xml = "<part><measure>" + std::string(reinterpret_cast<const char*>(data + 1), size - 1) +
                          "</measure></part>";
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8)) return 0;

  const VoiceMap map = voices();
  PartAttributeState attributes;
  PartState part;
  std::vector<std::string> warnings;
  std::uint64_t events = 0;
  const auto tree = Tree::make(doc, 1'000'000);
  if (!tree) return 0;
  for (Node measure = tree->document_element().first_child(); measure; measure = measure.next_sibling()) {
    if (!is_named(measure, "measure")) continue;
    MeasureAttributeState state;
    (void)read_measure_attributes(measure, attributes, state, warnings);
    model::Bar bar;
    ChordMap chords;
    const std::uint64_t before = events;
    const auto read = read_measure(measure, bar, chords, map, part, ticks, warnings, events, lenient);
    require(events >= before && events <= kMaxImportEvents + (read ? 0 : notation::kMaxEventsPerBar));
    if (!read) {
      require(!lenient || read.error() == "Endings differ across parts.");
      continue;
    }
    require(events - before == bar.notation.event_count());
    if (lenient) {
      require(bar.notation.validate(ticks, notation::kMaxStaves).has_value());
    } else {
      check_strict(bar, ticks);
    }
  }
  return 0;
}
