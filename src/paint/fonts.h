// The font files held in the program. The published fonts are embedded at
// build time from the font packages that scripts/setup fetches; "UISymbols",
// the program's own one-glyph font, is built from the outline in
// ui_symbols_font.cpp. The screen's font atlas and the PDF writer both open
// the faces from these bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace paint {

struct FontFace {
  // The first five in the order of the PDF writer's face indices.
  enum Value : std::uint8_t {
    UbuntuLight,    // the interface font of the proportional family
    MuseJazz,       // MuseJazz Text, OpenType (CFF)
    Petaluma,       // Petaluma Text, OpenType (CFF), SMuFL text glyphs
    PetalumaMusic,  // Petaluma, OpenType (CFF), the SMuFL music font
    UISymbols,      // TrueType, only U+2318
    UbuntuMono,     // the interface font of the monospace family
  };
  static constexpr std::size_t kCount = 6;

  Value value = UbuntuLight;

  constexpr FontFace() = default;
  constexpr FontFace(Value v) : value(v) {}
  constexpr std::size_t index() const { return value; }
  // "Ubuntu-Light", "MuseJazz", "Petaluma", "PetalumaMusic", "UISymbols", "UbuntuMono".
  std::string_view name() const;
  friend constexpr bool operator==(FontFace, FontFace) = default;
};

// The whole font file.
std::span<const std::uint8_t> font_data(FontFace face);

// The licence the font is distributed under, as its package ships it; empty
// for "UISymbols", which is the program's own.
std::string_view font_licence(FontFace face);

// The bytes of "UISymbols" (built once, on first use).
std::span<const std::uint8_t> ui_symbols_font();

// The code point that "UISymbols" shows.
inline constexpr char32_t kUISymbolsCodePoint = 0x2318;

}  // namespace paint
