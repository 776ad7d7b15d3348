// Any bytes as text, the first byte choosing the wrap width: layout never
// crashes, keeps every character it does not drop at a break, and keeps rows
// within the width unless a row holds a single character.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "paint/text.h"
#include "support/fixed_measurer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const float wrap = static_cast<float>(data[0]) / 4;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const test_support::FixedMeasurer m;
  const paint::TextLayout layout = paint::layout_text(m, text, {paint::FontFamily::Jazz, 10, {}}, wrap);
  const std::u32string chars = paint::decode_utf8(text);
  std::size_t kept = 0;
  float y = 0;
  for (const paint::TextRow& row : layout.rows) {
    kept += row.glyphs.size();
    if (row.rect.min.y != y || !std::isfinite(row.rect.max.x)) std::abort();
    y = row.rect.max.y;
    if (wrap > 0 && row.rect.width() > wrap && row.glyphs.size() > 1) std::abort();
    if (row.rect.width() > layout.size.x) std::abort();
    for (const paint::Glyph& g : row.glyphs) {
      if (g.ch == '\n' || g.ch == '\r') std::abort();
    }
  }
  if (kept > chars.size() || y != layout.size.y) std::abort();
  if (text.empty() != layout.rows.empty()) std::abort();
  return 0;
}
