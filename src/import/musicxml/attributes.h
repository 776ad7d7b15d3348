// The attribute pass over one measure of one part: divisions, time, key and
// clef, followed through the measure's tick position, applied to the part's
// running state and refused where the chart's notation cannot hold them
// (changes after the start of a measure, polymeter, compound or multiple
// time signatures, transposing and unsupported clefs).
//
// The pass only reads; the document reader keeps a MeasureAttributes
// snapshot of the state after every measure and builds the chart's meter,
// keys, clefs and per-bar signature changes from them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "import/musicxml/helpers.h"
#include "notation/score_settings.h"
#include "notation/signature.h"

namespace import::musicxml {

// The signatures in force in one part: part-wide values and per-staff
// overrides, by staff number from 1.
struct MeasureAttributes {
  std::map<std::uint64_t, notation::TimeSignature> staff_times;
  std::map<std::uint64_t, std::int8_t> staff_keys;
  std::map<std::uint64_t, notation::Clef> staff_clefs;
  notation::TimeSignature time{4, 4};
  std::int8_t key = 0;

  notation::TimeSignature time_of(std::uint64_t staff) const;
  std::int8_t key_of(std::uint64_t staff) const;
  notation::Clef clef_of(std::uint64_t staff) const;

  friend bool operator==(const MeasureAttributes&, const MeasureAttributes&) = default;
};

// Carried from measure to measure of one part.
struct PartAttributeState {
  MeasureAttributes attributes;
  std::optional<Decimal> divisions;
  bool time_seen = false;
};

// Started empty for every measure. A key of none is a part-wide element.
struct MeasureAttributeState {
  std::int64_t position = 0;
  std::map<std::optional<std::uint64_t>, notation::TimeSignature> times;
  std::map<std::optional<std::uint64_t>, std::int8_t> keys;
  std::map<std::uint64_t, notation::Clef> clefs;
};

std::expected<void, std::string> read_measure_attributes(const Node& measure, PartAttributeState& part,
                                                         MeasureAttributeState& state,
                                                         std::vector<std::string>& warnings);

// The element's "number" attribute as written: none when absent, else a
// staff number 1 to 8.
std::expected<std::optional<std::uint64_t>, std::string> staff_number_attribute(const Node& element);

}  // namespace import::musicxml
