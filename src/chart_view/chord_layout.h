// A chord symbol as a row of separately laid-out runs: root, accidental,
// quality (with the SMuFL major-seventh triangle), tensions and bass, each at
// its own size and height.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/bar.h"
#include "paint/text.h"

namespace chart_view {

// What the symbol shows, as the chord holds it.
struct ChordSymbol {
  bool no_chord = false;                      // the quality "none": "N.C."
  std::string root;                           // "B"
  std::string accidental;                     // "", "b", "#", "bb"
  std::optional<std::string> quality_symbol;  // the quality's chart symbol ("7", "−7", "+Δ7"); none when the id is unknown
  std::vector<std::string> tensions;          // "b9", "#11"
  std::optional<std::string> bass;            // "F", "Eb"
};

struct ChordPiece {
  std::shared_ptr<const paint::TextLayout> layout;
  paint::Vec2 offset;  // from the symbol's top-left corner
};

struct ChordLayout {
  std::vector<ChordPiece> pieces;  // left to right
  paint::Vec2 size;
};

// A symbol under construction.
struct ChordLayoutJob {
  const paint::TextMeasurer* measurer = nullptr;
  paint::Color ink;
  std::vector<ChordPiece> pieces;
  float x = 0;
  float height = 0;
  std::optional<float> reference;  // the lower edge of the first run's ink
};

// The SMuFL major-seventh triangle, in the family "JazzSymbols".
inline constexpr std::string_view kMajorSeventhTriangle = "\xEE\xA1\xB3";  // U+E873

// Adds one run laid out on one line; nothing for an empty text. A run in the
// family "JazzSymbols" ignores y_offset and sits with the lower edge of its
// ink on the lower edge of the first run's ink.
void append_run(ChordLayoutJob& job, std::string_view text, paint::FontFamily family, float size, float y_offset);

// The symbol at font size f in the ink colour.
ChordLayout chord_layout_job(const paint::TextMeasurer& fonts, const ChordSymbol& chord, float f, paint::Color ink);
// The same for a chord of the chart, its quality looked up in the table.
ChordLayout chord_layout_job(const paint::TextMeasurer& fonts, const model::Chord& chord, float f, paint::Color ink);

// What a chord of the chart shows: "N.C." for the quality "none", no quality
// symbol for an unknown quality id, no bass for an empty one.
ChordSymbol chord_symbol(const model::Chord& chord);

// "b" as "♭" and then "#" as "♯".
std::string with_accidental_signs(std::string_view text);

}  // namespace chart_view
