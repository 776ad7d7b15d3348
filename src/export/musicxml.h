// The MusicXML writer: a normalised chart as one MusicXML 4.0
// "score-partwise" document, UTF-8, without indentation (a line break follows
// the XML declaration and every "</measure>").
//
// Every staff becomes a part "P{n}" named "Staff {n}"; the first part also
// carries the tempo, the section labels as rehearsal marks and the chord
// symbols as harmony. The divisions are the chart's own grid (480 per
// quarter note), so onsets and lengths are written unchanged. Measures follow
// the bars as stored: repeats are marked, never unrolled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"

namespace exporting::musicxml {

inline constexpr std::uint32_t kDivisions = 480;

inline constexpr std::string_view kNoStandardMeter = "Elige un compás estándar antes de exportar a MusicXML.";
// "{}" is the 1-based bar number.
inline constexpr std::string_view kOctaveOutOfRange =
    "El compás {} contiene una nota fuera de las octavas 0 a 9 que admite MusicXML. Puedes exportarla como MIDI.";

// The document's bytes, or the first message of a part.
std::expected<std::vector<std::uint8_t>, std::string> write_musicxml(const model::Chart& chart, std::uint16_t tempo);

// Appends the part of staff `staff` (0-based; its id is "P{staff + 1}").
std::expected<void, std::string> write_part(std::string& out, const model::Chart& chart, std::size_t staff,
                                            std::uint16_t tempo);

// The text made safe for element content: control characters (but tab, line
// feed and carriage return), U+007F to U+009F, U+FFFE and U+FFFF dropped;
// "&", "<" and ">" escaped. Quotes stay as they are.
std::string escape_text(std::string_view text);

}  // namespace exporting::musicxml
