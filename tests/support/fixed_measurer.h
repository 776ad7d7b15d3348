// Glyph metrics that tests can compute by hand. In em of the requested size:
// a line is 1.25 high with the baseline 1.0 below its top ("JazzSymbols":
// 0.8); a space advances 0.25 and has no ink; every other character
// advances 0.5 and inks from 0.7 above the baseline down to the baseline,
// except U+E873, whose ink reaches 0.1 below it.
#pragma once

#include "paint/text.h"

namespace test_support {

class FixedMeasurer final : public paint::TextMeasurer {
 public:
  static constexpr float kLine = 1.25f;
  static constexpr float kAscent = 1.0f;
  static constexpr float kSymbolAscent = 0.8f;
  static constexpr float kAdvance = 0.5f;
  static constexpr float kSpace = 0.25f;
  static constexpr float kInkTop = -0.7f;
  static constexpr float kTriangleInkBottom = 0.1f;

  paint::LineMetrics line(paint::FontFamily family, float size) const override {
    const float ascent = family == paint::FontFamily::JazzSymbols ? kSymbolAscent : kAscent;
    return {ascent * size, kLine * size};
  }

  paint::GlyphMetrics glyph(paint::FontFamily, float size, char32_t c) const override {
    if (c == U' ') return {kSpace * size, false, {}};
    const float bottom = c == 0xE873 ? kTriangleInkBottom * size : 0;
    return {kAdvance * size, true, {{0, kInkTop * size}, {kAdvance * size, bottom}}};
  }
};

}  // namespace test_support
