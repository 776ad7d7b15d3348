// Text laid out in a font family at a size: rows of glyphs with their
// positions, measured through a TextMeasurer so that layout does not depend
// on where the glyph metrics come from (the font atlas on screen and in the
// export pass, fixed metrics in tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint/color.h"
#include "paint/geometry.h"

namespace paint {

struct FontFamily {
  enum Value : std::uint8_t {
    Proportional,  // the interface text
    Monospace,
    Jazz,          // chord symbols, titles
    JazzSymbols,   // the major-seventh triangle and other chord-symbol glyphs
    Music,         // SMuFL music glyphs
    UISymbols,     // the interface symbol font alone
  };
  static constexpr std::size_t kCount = 6;

  Value value = Proportional;

  constexpr FontFamily() = default;
  constexpr FontFamily(Value v) : value(v) {}
  constexpr std::size_t index() const { return value; }
  std::string_view name() const;
  friend constexpr bool operator==(FontFamily, FontFamily) = default;
};

struct TextFormat {
  FontFamily family;
  float size = 14;
  Color color = Color::rgb(255, 255, 255);
  friend constexpr bool operator==(const TextFormat&, const TextFormat&) = default;
};

// Metrics of one line of a family at a size, in points.
struct LineMetrics {
  float ascent = 0;  // line top to baseline
  float height = 0;  // line top to the next line's top
};

// Metrics of one character of a family at a size, in points. The ink is the
// box of the drawn pixels relative to the pen on the baseline (y downwards).
struct GlyphMetrics {
  float advance = 0;
  bool has_ink = false;
  Rect ink;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual LineMetrics line(FontFamily family, float size) const = 0;
  virtual GlyphMetrics glyph(FontFamily family, float size, char32_t c) const = 0;
};

struct Glyph {
  char32_t ch = 0;
  Vec2 pos;           // pen on the baseline, relative to the layout's top-left corner
  float advance = 0;
  bool has_ink = false;
  Rect ink;           // drawn pixels, relative to the layout's top-left corner
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct TextRow {
  Rect rect;          // the row's line box, relative to the layout's top-left corner
  float baseline = 0; // y of the baseline, relative to the layout's top-left corner
  std::vector<Glyph> glyphs;
  friend bool operator==(const TextRow&, const TextRow&) = default;
};

struct TextLayout {
  std::string text;
  TextFormat format;
  float wrap_width = 0;  // 0: one line per paragraph
  std::vector<TextRow> rows;
  Vec2 size;             // the widest row by the height of all rows
  Rect ink = Rect::nothing();  // union of the glyphs' ink; nothing when no glyph has ink

  Rect rect() const { return Rect::from_min_size({}, size); }
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// Decodes UTF-8; every invalid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);

// Lays the text out: one row per line ("\n" starts a new row; "\r" is
// dropped), a tab advancing four spaces. With a wrap width above 0 a row
// breaks at the last blank that keeps it within the width (the blank is
// dropped), or before the character that would overflow when the row has
// no blank; a row always holds at least one character.
TextLayout layout_text(const TextMeasurer& measurer, std::string_view text, TextFormat format,
                       float wrap_width = 0);

std::shared_ptr<const TextLayout> layout_shared(const TextMeasurer& measurer, std::string_view text,
                                                TextFormat format, float wrap_width = 0);

}  // namespace paint
