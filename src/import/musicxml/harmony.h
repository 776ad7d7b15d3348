// Chord symbols: one "harmony" element to one chart chord, placed in the
// bar's ChordMap at the measure reader's cursor plus its offset.
//
// A MusicXML chord is a kind plus added, altered and removed degrees; a chart
// chord is one quality and a list of tensions. The reader builds the chord's
// tones from the kind, applies the degrees to them and classifies what
// results. Whatever does not classify exactly is refused with the reason,
// never approximated. A printed text on the kind is only compared, and gives
// a warning when it reads differently.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "import/musicxml/helpers.h"
#include "import/musicxml/measure.h"

namespace import::musicxml {

inline constexpr std::size_t kMaxChordSymbolsPerBar = 16;

// One tone of a chord: its degree (1 root, 2, 3 third, 4, 5 fifth, 6,
// 7 seventh, 9, 11, 13) and its distance from the root in semitones.
struct ChordTone {
  std::uint8_t degree = 1;
  std::int32_t semitones = 0;

  friend bool operator==(const ChordTone&, const ChordTone&) = default;
};

// The tones of a kind in their order, or none for a kind not read ("none"
// has no tones and is handled before).
std::optional<std::vector<ChordTone>> kind_tones(std::string_view kind);

// The quality id and tension names of a tone list.
std::expected<std::pair<std::string, std::vector<std::string>>, std::string> quality_from_degrees(
    std::span<const ChordTone> tones);

std::expected<void, std::string> read_harmony(const Node& harmony, std::int64_t cursor,
                                              std::uint32_t bar_ticks, const std::optional<Decimal>& divisions,
                                              ChordMap& chords, std::vector<std::string>& warnings);

// The "bass-step" text of a bass element, required.
std::expected<std::string, std::string> bass_step(const Node& bass);

// The index of the first text equal to `text`.
std::optional<std::size_t> position_of_str(std::span<const std::string_view> texts, std::string_view text);

}  // namespace import::musicxml
