// "UISymbols": a TrueType font of the program's own whose one character is
// U+2318, the place-of-interest sign that macOS labels use for the Command
// key. Linux labels spell "Ctrl", so the glyph is only ever drawn for texts
// that carry the sign themselves; every family keeps the font as its last
// fallback so that such a text shows the sign instead of a missing glyph.
//
// The outline is the usual drawing of the sign stroked with a pen of width W:
// the four sides of a square of half-side A, each extended to the centre of a
// loop of radius R at every corner. The stroked shape is the union of four
// bars and four rings; the bars only touch the rings' holes, so the non-zero
// fill rule leaves the holes empty.
//
// Index of this file:
//   glyph outline  - contours in font units
//   table writers  - big-endian byte buffers
//   tables         - head, hhea, maxp, OS/2, hmtx, cmap, loca, glyf, name, post
//   font file      - table directory and checksums

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paint/fonts.h"

namespace paint {

namespace {

// ---- glyph outline ---------------------------------------------------------

constexpr int kUnitsPerEm = 1000;
constexpr int kAscender = 800;
constexpr int kDescender = -200;
constexpr int kAdvance = 1000;

constexpr double kCentreX = 500, kCentreY = 340;
constexpr double kA = 110;  // half the side of the square
constexpr double kR = 110;  // radius of the loops, measured to the pen's centre
constexpr double kW = 64;   // pen width

struct Point {
  std::int16_t x, y;
  bool on_curve;
};
using Contour = std::vector<Point>;

Point at(double x, double y, bool on) {
  return {static_cast<std::int16_t>(std::lround(x)), static_cast<std::int16_t>(std::lround(y)), on};
}

// Clockwise (y up) for an outer boundary, counter-clockwise for a hole.
Contour rectangle(double x0, double y0, double x1, double y1, bool hole) {
  Contour c = {at(x0, y0, true), at(x0, y1, true), at(x1, y1, true), at(x1, y0, true)};
  if (hole) std::reverse(c.begin() + 1, c.end());
  return c;
}

// Eight quadratic arcs: on-curve points every 45 degrees, each control point
// halfway in angle at radius r / cos(22.5 degrees).
Contour circle(double cx, double cy, double r, bool hole) {
  const double kPi = 3.14159265358979323846;
  const double step = (hole ? 1 : -1) * kPi / 4;
  const double reach = r / std::cos(kPi / 8);
  Contour c;
  for (int k = 0; k < 8; ++k) {
    const double a = k * step;
    c.push_back(at(cx + r * std::cos(a), cy + r * std::sin(a), true));
    c.push_back(at(cx + reach * std::cos(a + step / 2), cy + reach * std::sin(a + step / 2), false));
  }
  return c;
}

std::vector<Contour> command_sign() {
  const double reach = kA + kR;  // from the centre to a loop's centre, on each axis
  const double h = kW / 2;
  std::vector<Contour> out;
  for (double sx : {-1.0, 1.0}) {
    const double x = kCentreX + sx * kA;
    out.push_back(rectangle(x - h, kCentreY - reach, x + h, kCentreY + reach, false));
  }
  for (double sy : {-1.0, 1.0}) {
    const double y = kCentreY + sy * kA;
    out.push_back(rectangle(kCentreX - reach, y - h, kCentreX + reach, y + h, false));
  }
  for (double sx : {-1.0, 1.0}) {
    for (double sy : {-1.0, 1.0}) {
      const double cx = kCentreX + sx * reach, cy = kCentreY + sy * reach;
      out.push_back(circle(cx, cy, kR + h, false));
      out.push_back(circle(cx, cy, kR - h, true));
    }
  }
  return out;
}

// ---- table writers ---------------------------------------------------------

struct Bytes {
  std::vector<std::uint8_t> data;
  void u8(std::uint32_t v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) { u8(v >> 8); u8(v); }
  void i16(std::int32_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); }
  void u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v >> 32)); u32(static_cast<std::uint32_t>(v)); }
  void tag(const char* t) { for (int i = 0; i < 4; ++i) u8(static_cast<unsigned char>(t[i])); }
  void pad4() { while (data.size() % 4) u8(0); }
  void put_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
};

std::uint32_t checksum(const std::vector<std::uint8_t>& d) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < d.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < d.size() ? d[i + k] : 0);
    sum += word;
  }
  return sum;
}

// ---- tables ----------------------------------------------------------------

struct Box {
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

Box bounds(const std::vector<Contour>& contours) {
  Box b{32767, 32767, -32768, -32768};
  for (const Contour& c : contours) {
    for (const Point& p : c) {
      b.x_min = std::min<int>(b.x_min, p.x);
      b.y_min = std::min<int>(b.y_min, p.y);
      b.x_max = std::max<int>(b.x_max, p.x);
      b.y_max = std::max<int>(b.y_max, p.y);
    }
  }
  return b;
}

// A simple glyph, every coordinate a 16-bit delta.
Bytes glyf_simple(const std::vector<Contour>& contours, const Box& box) {
  Bytes g;
  g.i16(static_cast<std::int32_t>(contours.size()));
  g.i16(box.x_min); g.i16(box.y_min); g.i16(box.x_max); g.i16(box.y_max);
  int end = -1;
  for (const Contour& c : contours) {
    end += static_cast<int>(c.size());
    g.u16(static_cast<std::uint32_t>(end));
  }
  g.u16(0);  // no instructions
  for (const Contour& c : contours)
    for (const Point& p : c) g.u8(p.on_curve ? 1 : 0);
  int last = 0;
  for (const Contour& c : contours)
    for (const Point& p : c) { g.i16(p.x - last); last = p.x; }
  last = 0;
  for (const Contour& c : contours)
    for (const Point& p : c) { g.i16(p.y - last); last = p.y; }
  g.pad4();
  return g;
}

Bytes head_table(const Box& box) {
  Bytes t;
  t.u32(0x00010000);  // version
  t.u32(0x00010000);  // font revision 1.0
  t.u32(0);           // checksum adjustment, filled in last
  t.u32(0x5F0F3CF5);  // magic
  t.u16(0x0003);      // baseline at y 0, left side bearing point at x 0
  t.u16(kUnitsPerEm);
  t.u64(0); t.u64(0);  // created, modified
  t.i16(box.x_min); t.i16(box.y_min); t.i16(box.x_max); t.i16(box.y_max);
  t.u16(0);   // mac style
  t.u16(8);   // smallest readable size in pixels
  t.i16(2);   // font direction hint
  t.i16(1);   // long offsets in loca
  t.i16(0);   // glyph data format
  return t;
}

Bytes hhea_table(const Box& box) {
  Bytes t;
  t.u32(0x00010000);
  t.i16(kAscender); t.i16(kDescender); t.i16(0);
  t.u16(kAdvance);
  t.i16(box.x_min);                       // min left side bearing
  t.i16(kAdvance - box.x_max);            // min right side bearing
  t.i16(box.x_max);                       // x max extent
  t.i16(1); t.i16(0); t.i16(0);           // caret slope rise, run, offset
  t.i16(0); t.i16(0); t.i16(0); t.i16(0); // reserved
  t.i16(0);                               // metric data format
  t.u16(2);                               // horizontal metrics
  return t;
}

Bytes maxp_table(const std::vector<Contour>& contours) {
  std::size_t points = 0;
  for (const Contour& c : contours) points += c.size();
  Bytes t;
  t.u32(0x00010000);
  t.u16(2);  // glyphs
  t.u16(static_cast<std::uint32_t>(points));
  t.u16(static_cast<std::uint32_t>(contours.size()));
  t.u16(0); t.u16(0);  // composite points, contours
  t.u16(2);            // zones
  for (int i = 0; i < 7; ++i) t.u16(0);  // twilight, storage, functions, instructions, stack, sizes, components
  t.u16(0);            // component depth
  return t;
}

Bytes os2_table(const Box& box) {
  Bytes t;
  t.u16(4);                 // version
  t.i16(kAdvance / 2);      // average width (the empty .notdef counts too)
  t.u16(400); t.u16(5);     // regular weight, normal width
  t.u16(0);                 // installable embedding
  t.i16(650); t.i16(700); t.i16(0); t.i16(140);   // subscript size and offset
  t.i16(650); t.i16(700); t.i16(0); t.i16(480);   // superscript size and offset
  t.i16(50); t.i16(250);    // strikeout size and position
  t.i16(0);                 // family class
  for (int i = 0; i < 10; ++i) t.u8(0);  // PANOSE
  t.u32(0); t.u32(1u << 15); t.u32(0); t.u32(0);  // Unicode ranges: bit 47, Miscellaneous Technical
  t.tag("VRNK");
  t.u16(0x0040);            // regular
  t.u16(kUISymbolsCodePoint); t.u16(kUISymbolsCodePoint);
  t.i16(kAscender); t.i16(kDescender); t.i16(0);  // typographic ascender, descender, line gap
  t.u16(kAscender); t.u16(-kDescender);           // Windows ascent, descent
  t.u32(1); t.u32(0);       // code pages: Latin 1
  t.i16(box.y_max / 2); t.i16(box.y_max);         // x height, cap height
  t.u16(0); t.u16(0x20); t.u16(0);                // default char, break char, max context
  return t;
}

Bytes hmtx_table(const Box& box) {
  Bytes t;
  t.u16(kAdvance / 2); t.i16(0);       // .notdef
  t.u16(kAdvance); t.i16(box.x_min);   // the sign
  return t;
}

// Format 4 for the Unicode BMP, under platform 0 and platform 3.
Bytes cmap_table() {
  Bytes sub;
  const std::uint32_t cp = kUISymbolsCodePoint;
  sub.u16(4);
  sub.u16(32);   // length: 14 + 2 segments x 8 + 2
  sub.u16(0);    // language
  sub.u16(4);    // segments x 2
  sub.u16(4); sub.u16(1); sub.u16(0);  // search range, entry selector, range shift
  sub.u16(cp); sub.u16(0xFFFF);        // end codes
  sub.u16(0);                          // reserved pad
  sub.u16(cp); sub.u16(0xFFFF);        // start codes
  sub.u16((1 - cp) & 0xFFFF); sub.u16(1);  // deltas: cp maps to glyph 1
  sub.u16(0); sub.u16(0);              // range offsets
  Bytes t;
  t.u16(0); t.u16(2);
  const std::uint32_t offset = 4 + 2 * 8;  // after the header and the two records
  t.u16(0); t.u16(3); t.u32(offset);  // Unicode BMP
  t.u16(3); t.u16(1); t.u32(offset);  // Windows Unicode BMP, same subtable
  t.data.insert(t.data.end(), sub.data.begin(), sub.data.end());
  return t;
}

Bytes name_table() {
  const std::array<std::pair<int, std::string>, 5> names = {{
      {1, "UISymbols"}, {2, "Regular"}, {3, "UISymbols Regular"}, {4, "UISymbols"}, {6, "UISymbols"}}};
  Bytes strings;
  Bytes t;
  t.u16(0);
  t.u16(names.size());
  t.u16(6 + 12 * names.size());
  for (const auto& [id, text] : names) {
    t.u16(3); t.u16(1); t.u16(0x0409); t.u16(id);
    t.u16(text.size() * 2);
    t.u16(strings.data.size());
    for (char c : text) strings.u16(static_cast<unsigned char>(c));  // UTF-16BE of ASCII
  }
  t.data.insert(t.data.end(), strings.data.begin(), strings.data.end());
  return t;
}

Bytes post_table() {
  Bytes t;
  t.u32(0x00030000);          // no glyph names
  t.u32(0);                   // italic angle
  t.i16(-100); t.i16(50);     // underline position, thickness
  t.u32(0);                   // proportional
  t.u32(0); t.u32(0); t.u32(0); t.u32(0);
  return t;
}

// ---- font file -------------------------------------------------------------

std::vector<std::uint8_t> build_font() {
  const std::vector<Contour> contours = command_sign();
  const Box box = bounds(contours);
  const Bytes glyph = glyf_simple(contours, box);
  Bytes loca;
  loca.u32(0); loca.u32(0);  // .notdef is empty
  loca.u32(static_cast<std::uint32_t>(glyph.data.size()));

  struct Table {
    const char* tag;
    Bytes bytes;
  };
  // Sorted by tag, as the directory must be.
  std::vector<Table> tables = {
      {"OS/2", os2_table(box)}, {"cmap", cmap_table()}, {"glyf", glyph},   {"head", head_table(box)},
      {"hhea", hhea_table(box)}, {"hmtx", hmtx_table(box)}, {"loca", loca}, {"maxp", maxp_table(contours)},
      {"name", name_table()},   {"post", post_table()},
  };

  Bytes font;
  const std::uint32_t n = static_cast<std::uint32_t>(tables.size());
  std::uint32_t pow2 = 1, log2 = 0;
  while (pow2 * 2 <= n) { pow2 *= 2; ++log2; }
  font.u32(0x00010000);
  font.u16(n); font.u16(pow2 * 16); font.u16(log2); font.u16(n * 16 - pow2 * 16);
  std::size_t offset = 12 + 16 * tables.size();
  std::size_t head_offset = 0;
  for (const Table& t : tables) {
    font.tag(t.tag);
    font.u32(checksum(t.bytes.data));
    font.u32(static_cast<std::uint32_t>(offset));
    font.u32(static_cast<std::uint32_t>(t.bytes.data.size()));
    if (std::string_view(t.tag, 4) == "head") head_offset = offset;
    offset += (t.bytes.data.size() + 3) / 4 * 4;
  }
  for (const Table& t : tables) {
    font.data.insert(font.data.end(), t.bytes.data.begin(), t.bytes.data.end());
    font.pad4();
  }
  font.put_u32(head_offset + 8, 0xB1B0AFBAu - checksum(font.data));
  return font.data;
}

}  // namespace

std::span<const std::uint8_t> ui_symbols_font() {
  static const std::vector<std::uint8_t> font = build_font();
  return font;
}

}  // namespace paint
