// Chord symbols: one "harmony" element to one chart chord, placed in the
// bar's ChordMap at the measure reader's cursor plus its offset.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "import/musicxml/helpers.h"
#include "import/musicxml/measure.h"

namespace import::musicxml {

std::expected<void, std::string> read_harmony(const pugi::xml_node& harmony, std::int64_t cursor,
                                              std::uint32_t bar_ticks, const std::optional<Decimal>& divisions,
                                              ChordMap& chords, std::vector<std::string>& warnings);

}  // namespace import::musicxml
