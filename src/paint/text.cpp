/*
 * Turns UTF-8 text into rows of positioned glyphs. The text is decoded to code points, these are
 * measured and gathered into a paragraph, and the paragraph is wrapped at a line feed or at the
 * end of the text. Wrapping decides which glyphs share a row; the row builder then gives them pen
 * positions and grows the layout's size and ink. One builder serves all paragraphs of a layout,
 * because its running y places each row below the last.
 */
#include "paint/text.h"

#include <array>
#include <cassert>

namespace paint {

std::string_view FontFamily::name() const {
  // Indexed by the enum's value, so the order must follow FontFamily::Value.
  static constexpr std::array<std::string_view, kCount> kNames = {
      "Proportional", "Monospace", "Jazz", "JazzSymbols", "Music", "UISymbols"};
  assert(value < kCount && "font family out of range");
  return kNames[value];
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Each code point written uses up at least one byte, so the byte count is room enough.
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // len stays 0 for a byte that cannot start a sequence: a stray continuation byte, C0, C1, or
    // F5 and above.
    std::size_t len = 0;
    char32_t cp = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    if (len == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t k = 1;
    // k ends as the number of bytes taken, even when the sequence is cut short. For E2 8C 98, cp
    // goes from 0x2 to 0x8C to 0x2318.
    for (; k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800, and the three bytes become
    // one U+FFFD.
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += k;  // the lead byte and the continuation bytes that belonged to it
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

namespace {

constexpr bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }

struct Measured {
  char32_t ch;
  GlyphMetrics m;
};

// Writes into the layout by reference, so the layout must outlive it. With an ascent of 10 and a
// height of 14, successive baselines fall at 10, 24 and 38.
class RowBuilder {
 public:
  RowBuilder(TextLayout& out, LineMetrics line) : out_(out), line_(line) {}

  void emit(const std::vector<Measured>& row) {
    TextRow r;
    r.baseline = y_ + line_.ascent;
    r.glyphs.reserve(row.size());
    float x = 0;
    for (const Measured& g : row) {
      Glyph glyph{g.ch, {x, r.baseline}, g.m.advance, g.m.has_ink, Rect::nothing()};
      if (g.m.has_ink) {
        // Measured ink is relative to the pen, so it is moved to the glyph's place before it joins
        // the layout's ink.
        glyph.ink = g.m.ink.translate(glyph.pos);
        out_.ink = out_.ink.union_with(glyph.ink);
      }
      r.glyphs.push_back(glyph);
      x += g.m.advance;
    }
    // An empty row has no width but still takes a full line height.
    r.rect = {{0, y_}, {x, y_ + line_.height}};
    out_.size.x = std::max(out_.size.x, x);
    y_ += line_.height;
    out_.size.y = y_;
    out_.rows.push_back(std::move(r));
  }

 private:
  TextLayout& out_;
  LineMetrics line_;
  float y_ = 0;
};

float width_of(const std::vector<Measured>& row) {
  float w = 0;
  for (const Measured& g : row) w += g.m.advance;
  return w;
}

void drop_trailing_blanks(std::vector<Measured>& row) {
  while (!row.empty() && is_blank(row.back().ch)) row.pop_back();
}

// Greedy word wrap of one paragraph (no line feed inside).
void wrap_paragraph(const std::vector<Measured>& para, float wrap, RowBuilder& rows) {
  // With advances of 10 and a wrap of 40, "ab cd" overflows at d: c moves down as the tail, d
  // joins it, and the rows are "ab" and "cd".
  std::vector<Measured> row;
  float width = 0;
  bool wrapped = false;  // the current row began at a break
  // The finished row must be handed over before it is replaced, and the width is summed again for
  // the glyphs carried down.
  auto emit = [&](std::vector<Measured> next) {
    rows.emit(row);
    row = std::move(next);
    width = width_of(row);
    wrapped = true;
  };
  for (const Measured& g : para) {
    const bool blank = is_blank(g.ch);
    if (wrapped && row.empty() && blank) continue;  // no blanks at the start of a wrapped row
    bool dropped = false;
    // Each break leaves fewer glyphs in the row, so the loop ends. The empty-row test lets a glyph
    // wider than the wrap width stand on a row of its own.
    while (wrap > 0 && !row.empty() && width + g.m.advance > wrap) {
      // A blank that overflows becomes the break itself and is not carried to the next row.
      if (blank) {
        drop_trailing_blanks(row);
        emit({});
        dropped = true;
        break;
      }
      std::size_t last_blank = row.size();
      for (std::size_t k = row.size(); k-- > 0;) {
        if (is_blank(row[k].ch)) { last_blank = k; break; }
      }
      if (last_blank == row.size()) {
        emit({});  // one word wider than the row: break inside it
        break;
      }
      std::vector<Measured> tail(row.begin() + static_cast<std::ptrdiff_t>(last_blank) + 1, row.end());
      row.resize(last_blank);
      drop_trailing_blanks(row);
      emit(std::move(tail));  // the word moves down, and may still be too wide with g
    }
    if (dropped) continue;
    row.push_back(g);
    width += g.m.advance;
  }
  // An empty paragraph is an empty row; blanks left over after a break are not.
  if (!(wrapped && row.empty())) rows.emit(row);
}

}  // namespace

TextLayout layout_text(const TextMeasurer& measurer, std::string_view text, TextFormat format, float wrap_width) {
  TextLayout out;
  out.text = std::string(text);
  out.format = format;
  // A negative or NaN width is stored as 0 as well, which the wrap loop takes as no wrapping.
  out.wrap_width = wrap_width > 0 ? wrap_width : 0;
  // Empty text has no rows at all, whereas "\n" has two empty ones.
  if (text.empty()) return out;

  const LineMetrics line = measurer.line(format.family, format.size);
  const float space = measurer.glyph(format.family, format.size, U' ').advance;
  RowBuilder rows(out, line);
  std::vector<Measured> para;
  for (char32_t c : decode_utf8(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      wrap_paragraph(para, out.wrap_width, rows);
      para.clear();
      continue;
    }
    // A tab has the same width wherever it falls, as there are no tab stops, and the measurer is
    // not asked for its glyph.
    if (c == '\t') {
      para.push_back({c, GlyphMetrics{4 * space, false, {}}});
      continue;
    }
    para.push_back({c, measurer.glyph(format.family, format.size, c)});
  }
  // The last paragraph has no line feed to flush it; after "a\n" it is empty and adds an empty
  // row.
  wrap_paragraph(para, out.wrap_width, rows);
  return out;
}

// Text shapes can share the result, and their comparison then ends at the equal pointers without
// comparing glyphs.
std::shared_ptr<const TextLayout> layout_shared(const TextMeasurer& measurer, std::string_view text,
                                                TextFormat format, float wrap_width) {
  return std::make_shared<const TextLayout>(layout_text(measurer, text, format, wrap_width));
}

}  // namespace paint
