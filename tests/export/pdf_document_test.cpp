// The PDF painter: outlines as path operators, paint operators, shapes,
// glyph objects and centred text runs, on the embedded faces.
#include "export/pdf_document.h"
#include "paint/fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace {

using exporting::pdf::Outline;
using exporting::pdf::PdfDocument;
using paint::Color;
using paint::Stroke;
using paint::Vec2;

constexpr Color kWhite = Color::rgb(255, 255, 255);
constexpr Color kBlack = Color::rgb(0, 0, 0);

// The message is evaluated only when the expectation fails, so error() is not called on a document
// that opened. The document is moved out to the caller.
PdfDocument make_doc() {
  auto doc = PdfDocument::make();
  EXPECT_TRUE(doc.has_value()) << doc.error();
  return std::move(*doc);
}

// Every call works on a new document, so object numbers do not depend on shapes written before.
// Only the content text is returned; objects made on the way are dropped.
std::string shape_text(const paint::Shape& shape) {
  PdfDocument doc = make_doc();
  std::string content;
  exporting::pdf::write_shape(doc, content, shape);
  return content;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The Do lines of a content text: scale, x, y and the object number.
struct DoLine {
  double scale, x, y;
  std::size_t object;
};
// Tries to read a glyph line at every "q " and keeps those where all seven values convert. The
// minus sign is part of the pattern, so a line without a mirrored vertical scale is left out and
// the tests that count lines would notice.
std::vector<DoLine> do_lines(const std::string& content) {
  std::vector<DoLine> out;
  std::size_t at = 0;
  while ((at = content.find("q ", at)) != std::string::npos) {
    DoLine d{};
    double neg = 0, zero1 = 0, zero2 = 0;
    if (std::sscanf(content.c_str() + at, "q %lf %lf %lf -%lf %lf %lf cm /G%zu Do Q", &d.scale, &zero1, &zero2, &neg,
                    &d.x, &d.y, &d.object) == 7)
      out.push_back(d);
    at += 2;
  }
  return out;
}

TEST(PdfDocumentTest, StartsWithTheCatalogAndAnEmptyPageTree) {
  PdfDocument doc = make_doc();
  // Object numbers are the index plus one, which is why the catalog at index 0 points to "2 0 R"
  // for the page tree at index 1. The tree's text is still empty but its number is already taken,
  // so the first glyph object becomes number 3.
  ASSERT_EQ(doc.objects.size(), 2u);
  EXPECT_EQ(doc.objects[0], "<< /Type /Catalog /Pages 2 0 R >>");
  EXPECT_EQ(doc.objects[1], "");
  EXPECT_TRUE(doc.glyphs.empty());
  // Glyph scales are the size divided by this value, so it may not be zero.
  for (std::size_t face = 0; face < exporting::pdf::kFaceCount; ++face) EXPECT_GT(doc.units_per_em(face), 0);
}

TEST(PdfDocumentTest, AFaceThatDoesNotParseStopsIt) {
  std::array<std::span<const std::uint8_t>, exporting::pdf::kFaceCount> fonts;
  // The index of a face is its FontFace value, so the two numberings have to cover the same range.
  for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i] = paint::font_data(static_cast<paint::FontFace::Value>(i));
  // The untouched set has to open first; otherwise the failures below could not be put down to the
  // face that was replaced.
  ASSERT_TRUE(PdfDocument::make(fonts));
  const std::vector<std::uint8_t> junk(64, 0x5A);
  for (std::size_t broken = 0; broken < fonts.size(); ++broken) {
    // A new copy for each round leaves exactly one face broken, which shows that every position is
    // checked and not just the first.
    auto copy = fonts;
    copy[broken] = junk;
    auto doc = PdfDocument::make(copy);
    ASSERT_FALSE(doc) << "face " << broken;
    EXPECT_EQ(doc.error(), "No se pudo abrir la tipografía.");
    // An empty span has to be refused just like bytes that are not a font.
    copy[broken] = {};
    EXPECT_FALSE(PdfDocument::make(copy));
  }
}

TEST(PdfOutlineTest, WritesEachOperationAndKeepsTheCurrentPoint) {
  Outline o;
  o.move_to(10, 20);
  o.line_to(30.126f, -4);
  o.curve_to(1, 2, 3, 4, 5, 6);
  o.close();
  // Numbers are rounded to two decimals, 30.126 to 30.13, and every operator is followed by a
  // space, so that pieces can be appended without a separator.
  EXPECT_EQ(o.path, "10.00 20.00 m 30.13 -4.00 l 1.00 2.00 3.00 4.00 5.00 6.00 c h ");
  // Closing does not move the stored point back to the start at (10, 20); it stays at the end of
  // the curve.
  EXPECT_EQ(o.x, 5);
  EXPECT_EQ(o.y, 6);

  // A quadratic segment from (0, 0) through (30, 60) to (90, 0) becomes the
  // cubic with control points at two thirds towards the control point.
  Outline q;
  q.move_to(0, 0);
  q.quad_to(30, 60, 90, 0);
  // From the start, two thirds of (30, 60) is (20, 40). From the end, 90 + 2/3 x (30 - 90) = 50
  // and 2/3 x 60 = 40 give the second control point.
  EXPECT_EQ(q.path, "0.00 0.00 m 20.00 40.00 50.00 40.00 90.00 0.00 c ");
  EXPECT_EQ(q.x, 90);
}

// The operator depends on what is visible: f fills, S strokes, B does both and n ends the path
// without painting. A width of zero or less means no stroke. Fills come out only in black or
// white; a light one switches to white with "1 g" and back with "0 g", so that black stays the
// colour in force for whatever follows.
TEST(PdfPaintTest, FillAndStrokeOperators) {
  struct Case {
    Color fill;
    float width;
    const char* expected;
  };
  const Case cases[] = {
      {kBlack, 0, "f\n"},
      {kBlack, 2, "2.000 w B\n"},
      {Color::transparent(), 1, "1.000 w S\n"},
      {Color::transparent(), 0, "n\n"},
      {Color::transparent(), -1, "n\n"},
      {Color::rgb(220, 0, 0), 0, "f\n"},             // red 220 is still dark
      {Color::rgb(221, 0, 0), 0, "1 g f\n0 g "},      // 221 is light: white
      {kWhite, 0.5f, "1 g 0.500 w B\n0 g "},
      {Color::premultiplied(255, 0, 0, 0), 0, "n\n"},  // additive: no alpha, no fill
  };
  for (const Case& c : cases) {
    std::string content;
    exporting::pdf::write_paint(content, c.fill, c.width, 0);
    EXPECT_EQ(content, c.expected) << "fill r " << int(c.fill.r) << " a " << int(c.fill.a) << " width " << c.width;
  }
}

TEST(PdfShapeTest, ShapesAsOperators) {
  struct Case {
    const char* name;
    paint::Shape shape;
    const char* expected;
  };
  // Rectangles are given by two corners but written as corner and size, so (10, 20) to (40, 60)
  // becomes 30 by 40, and the 4 after the corners leaves no trace. A circle is four cubics whose
  // control points lie about 0.5523 of the radius away, hence 5.52 for radius 10; the ellipse uses
  // the same factor on each axis, 1.10 and 0.55. The cubic gets no "h" although its flag is true.
  // Meshes, empty paths and a rectangle taller than 5000 write nothing.
  const Case cases[] = {
      {"white rectangle", paint::RectShape{{{10, 20}, {40, 60}}, 4, kWhite, {}},
       "1 g 10.00 20.00 30.00 40.00 re\nf\n0 g "},
      {"stroked rectangle", paint::RectShape{{{0, 0}, {5, 5}}, 0, Color::transparent(), {1, kBlack}},
       "0.00 0.00 5.00 5.00 re\n1.000 w S\n"},
      {"rectangle over 5000 tall", paint::RectShape{{{0, 0}, {100, 5000.5f}}, 0, kBlack, {}}, ""},
      {"line", paint::LineSegment{{Vec2{1, 2}, Vec2{3, 4}}, {1.5f, kBlack}}, "1.50 w 1.00 2.00 m 3.00 4.00 l S\n"},
      {"line of width 0", paint::LineSegment{{Vec2{1, 2}, Vec2{3, 4}}, {0, kBlack}}, ""},
      {"transparent line", paint::LineSegment{{Vec2{1, 2}, Vec2{3, 4}}, {1, Color::transparent()}}, ""},
      {"closed path", paint::Path{{{0, 0}, {10, 0}, {5, 8}}, true, kBlack, {}},
       "0.00 0.00 m 10.00 0.00 l 5.00 8.00 l h f\n"},
      {"open light path", paint::Path{{{0, 0}, {10, 0}}, false, Color::rgb(240, 240, 240), {2, kBlack}},
       "1 g 0.00 0.00 m 10.00 0.00 l 2.000 w B\n0 g "},
      {"empty path", paint::Path{{}, true, kBlack, {}}, ""},
      {"cubic", paint::CubicBezier{{Vec2{0, 0}, Vec2{1, 1}, Vec2{2, 1}, Vec2{3, 0}}, true, Color::transparent(),
                                   {1, kBlack}},
       "0.00 0.00 m 1.00 1.00 2.00 1.00 3.00 0.00 c 1.000 w S\n"},
      {"circle", paint::Circle{{50, 50}, 10, kBlack, {}},
       "60.00 50.00 m 60.00 55.52 55.52 60.00 50.00 60.00 c 44.48 60.00 40.00 55.52 40.00 50.00 c "
       "40.00 44.48 44.48 40.00 50.00 40.00 c 55.52 40.00 60.00 44.48 60.00 50.00 c h f\n"},
      {"ellipse", paint::Ellipse{{0, 0}, {2, 1}, Color::transparent(), {1, kBlack}},
       "2.00 0.00 m 2.00 0.55 1.10 1.00 0.00 1.00 c -1.10 1.00 -2.00 0.55 -2.00 0.00 c "
       "-2.00 -0.55 -1.10 -1.00 0.00 -1.00 c 1.10 -1.00 2.00 -0.55 2.00 0.00 c h 1.000 w S\n"},
      {"mesh", paint::Mesh{{0, 1, 2}, {{}, {}, {}}, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_text(c.shape), c.expected) << c.name;
}

TEST(PdfShapeTest, QuadraticCurveIsFlattenedIntoAPath) {
  const paint::QuadraticBezier curve{{Vec2{0, 0}, Vec2{50, 100}, Vec2{100, 0}}, false, Color::transparent(),
                                     {1, kBlack}};
  const std::string text = shape_text(curve);
  // The tolerance has to equal the one the writer uses, or the number of points would differ from
  // the number of segments in the text.
  const std::vector<Vec2> points = paint::flatten(curve, 0.1f);
  // Guards against a curve reduced to a few points, with which the checks below would prove
  // little.
  ASSERT_GT(points.size(), 8u);
  EXPECT_EQ(text.rfind("0.00 0.00 m ", 0), 0u) << text;
  // The first point is written with m and each later one with l, so there is one segment fewer
  // than there are points.
  EXPECT_EQ(count(text, " l "), points.size() - 1);
  EXPECT_EQ(count(text, "h "), 0u);
  EXPECT_TRUE(text.ends_with("100.00 0.00 l 1.000 w S\n")) << text;
}

TEST(PdfGlyphTest, OneObjectPerGlyphHoweverOftenDrawn) {
  PdfDocument doc = make_doc();
  std::string content;
  exporting::pdf::write_glyph_xobject(doc, content, 1, U'C', 10, 20, 30);
  // The second draw differs only in position, so it has to reuse the object of the first.
  exporting::pdf::write_glyph_xobject(doc, content, 1, U'C', 40, 20.5f, 30);
  ASSERT_EQ(doc.objects.size(), 3u);
  ASSERT_EQ(doc.glyphs.size(), 1u);
  // The key pairs the face with the glyph number inside that face, and the value is the object
  // number used in the /G name.
  const auto [key, number] = *doc.glyphs.begin();
  EXPECT_EQ(key.first, 1u);
  EXPECT_EQ(key.second, *doc.glyph_id(1, U'C'));
  EXPECT_EQ(number, 3u);

  const std::vector<DoLine> lines = do_lines(content);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(count(content, "\n"), 2u);
  // The outline stays in font units inside the object, so the size of 30 enters only here, as the
  // scale of the placing matrix.
  EXPECT_NEAR(lines[0].scale, 30 / doc.units_per_em(1), 1e-8);
  EXPECT_EQ(lines[1].x, 40);
  EXPECT_EQ(lines[1].y, 20.5);
  EXPECT_EQ(lines[0].object, 3u);
  EXPECT_EQ(lines[1].object, 3u);
  char first[96];
  // The vertical scale is negative because font outlines grow upwards while positions here grow
  // downwards. The scale has eight decimals since it is a small number, the position three.
  std::snprintf(first, sizeof first, "q %.8f 0 0 -%.8f 10.000 20.000 cm /G3 Do Q\n", 30 / doc.units_per_em(1),
                30 / doc.units_per_em(1));
  EXPECT_EQ(content.substr(0, content.find('\n') + 1), first);

  // The object: a form whose stream is the outline, filled.
  const std::string& body = doc.objects[2];
  Outline outline;
  ASSERT_TRUE(doc.outline(1, key.second, outline));
  // The fill operator counts towards the stream length, but the line break before endstream does
  // not.
  outline.path += 'f';
  EXPECT_TRUE(body.starts_with("<< /Type /XObject /Subtype /Form /BBox [")) << body;
  const std::string tail = " /Resources << >> /Length " + std::to_string(outline.path.size()) + " >>\nstream\n" +
                           outline.path + "\nendstream";
  EXPECT_TRUE(body.ends_with(tail)) << body.substr(0, 120);
  int x0, y0, x1, y1;
  ASSERT_EQ(std::sscanf(body.c_str(), "<< /Type /XObject /Subtype /Form /BBox [%d %d %d %d]", &x0, &y0, &x1, &y1), 4);
  // A viewer clips a form to its bounding box, so a box without width or height would hide the
  // glyph.
  EXPECT_LT(x0, x1);
  EXPECT_LT(y0, y1);
}

TEST(PdfGlyphTest, FallsBackToTheFirstFaceThatMapsTheCharacter) {
  PdfDocument doc = make_doc();
  // Both conditions have to hold for the test to mean anything: the face asked for lacks the
  // character, and face 4 has it.
  ASSERT_FALSE(doc.glyph_id(0, paint::kUISymbolsCodePoint));
  ASSERT_TRUE(doc.glyph_id(4, paint::kUISymbolsCodePoint));
  std::string content;
  exporting::pdf::write_glyph_xobject(doc, content, 0, paint::kUISymbolsCodePoint, 0, 0, 12);
  ASSERT_EQ(doc.glyphs.size(), 1u);
  // The object is filed under the face that supplied the glyph, not the one requested, and the
  // scale below has to use the units of that face too.
  EXPECT_EQ(doc.glyphs.begin()->first.first, 4u);
  ASSERT_EQ(do_lines(content).size(), 1u);
  EXPECT_NEAR(do_lines(content)[0].scale, 12 / doc.units_per_em(4), 1e-8);
}

TEST(PdfGlyphTest, WhiteSpaceAndUnmappedCharactersDrawNothing) {
  PdfDocument doc = make_doc();
  std::string content;
  // The last character stands for those that no face maps; the others are white space of different
  // widths.
  for (char32_t c : {U' ', U'\t', U'\u00A0', U'\u2003', U'\u3000', U'\U0010FFFD'})
    exporting::pdf::write_glyph_xobject(doc, content, 0, c, 0, 0, 12);
  EXPECT_EQ(content, "");
  // Only the catalog and the page tree are left, so skipped characters do not leave unused objects
  // behind.
  EXPECT_EQ(doc.objects.size(), 2u);
  EXPECT_TRUE(doc.glyphs.empty());
}

TEST(PdfGlyphTest, WhiteSpaceIsTheUnicodeProperty) {
  // The values sit at the edges of the ranges, with their neighbours 0x08, 0x0E, 0x1F and 0x21 in
  // the second list. That list also has invisible characters such as U+200B and U+FEFF, which lack
  // the property despite their looks.
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(exporting::pdf::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x21, 0x200B, 0x2060, 0xFEFF, 0x180E})
    EXPECT_FALSE(exporting::pdf::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(PdfGlyphTest, FamiliesToFaces) {
  using paint::FontFamily;
  EXPECT_EQ(exporting::pdf::face_for_family(FontFamily::Jazz), 1u);
  EXPECT_EQ(exporting::pdf::face_for_family(FontFamily::JazzSymbols), 2u);
  EXPECT_EQ(exporting::pdf::face_for_family(FontFamily::Music), 3u);
  // These families all start at face 0. Even UISymbols does, because its characters reach their
  // own face through the fallback for unmapped characters.
  for (FontFamily f : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::UISymbols})
    EXPECT_EQ(exporting::pdf::face_for_family(f), 0u);
}

TEST(PdfShapeTest, TextDrawsEveryGlyphAtItsPositionInItsFamilysFace) {
  auto layout = std::make_shared<paint::TextLayout>();
  layout->format = {paint::FontFamily::Music, 20, kBlack};
  paint::TextRow row;
  row.glyphs.push_back({U'\uE050', {0, 30}, 10, true, {}});  // a G clef
  // The space is in the layout but draws nothing, so three glyphs give two lines of content.
  row.glyphs.push_back({U' ', {10, 30}, 5, false, {}});
  paint::TextRow second;
  second.glyphs.push_back({U'\uE050', {2, 60}, 10, true, {}});
  layout->rows = {row, second};
  PdfDocument doc = make_doc();
  std::string content;
  exporting::pdf::write_shape(doc, content, paint::Text{{100, 200}, layout, kWhite});
  const std::vector<DoLine> lines = do_lines(content);
  ASSERT_EQ(lines.size(), 2u) << content;
  EXPECT_EQ(doc.glyphs.begin()->first.first, 3u);
  EXPECT_NEAR(lines[0].scale, 20 / doc.units_per_em(3), 1e-8);
  // Glyph positions are relative to the text's own origin: (100, 200) + (0, 30) gives (100, 230),
  // and (2, 60) in the second row gives (102, 260).
  EXPECT_EQ(lines[0].x, 100);
  EXPECT_EQ(lines[0].y, 230);
  EXPECT_EQ(lines[1].x, 102);
  EXPECT_EQ(lines[1].y, 260);
  EXPECT_EQ(lines[0].object, lines[1].object);

  // A text without a layout is accepted and writes nothing.
  EXPECT_EQ(shape_text(paint::Text{{0, 0}, nullptr, kBlack}), "");
}

// The advance of a character in a face, in em.
float advance_em(const PdfDocument& doc, std::size_t face, char32_t c) {
  // The character must be mapped in that very face, as no fallback is applied here.
  return *doc.advance(face, *doc.glyph_id(face, c)) / doc.units_per_em(face);
}

TEST(PdfTextRunTest, CentresOnThePageAndAdvancesOverSpaces) {
  PdfDocument doc = make_doc();
  std::string content;
  exporting::pdf::write_text_run(doc, content, "A B", 1, 27, 53, 531.28f);
  const float a = advance_em(doc, 1, U'A'), space = advance_em(doc, 1, U' '), b = advance_em(doc, 1, U'B');
  // The width used for centring is at least one em, whatever the characters add up to.
  const float total = std::max(a + space + b, 1.0f);
  const std::vector<DoLine> lines = do_lines(content);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(doc.glyphs.size(), 2u);  // the space made no object
  EXPECT_NEAR(lines[0].scale, 27 / doc.units_per_em(1), 1e-8);
  // 297.64 is half the width of an A4 page in points, 595.28, and the run starts half its own
  // width to the left of it.
  EXPECT_NEAR(lines[0].x, 297.64 - total * 27 / 2, 1e-3);
  // The space makes no object but still moves the pen. The tolerance is wider because both
  // positions are rounded to three decimals.
  EXPECT_NEAR(lines[1].x - lines[0].x, 27 * (a + space), 2e-3);
  EXPECT_EQ(lines[0].y, 53);
}

TEST(PdfTextRunTest, ShrinksAWideTextToTheLargestWidth) {
  PdfDocument doc = make_doc();
  const std::string wide(60, 'M');
  const float total = 60 * advance_em(doc, 1, U'M');
  ASSERT_GT(total * 27, 531.28f);
  std::string content;
  exporting::pdf::write_text_run(doc, content, wide, 1, 27, 53, 531.28f);
  const std::vector<DoLine> lines = do_lines(content);
  ASSERT_EQ(lines.size(), 60u);
  // Multiplying the scale by the units per em gives back the font size that was really used.
  const double drawn = lines[0].scale * doc.units_per_em(1);
  EXPECT_NEAR(drawn * total, 531.28, 1e-3);
  // The shrunk run fills the whole permitted width, so it starts at 297.64 - 265.64 = 32.
  EXPECT_NEAR(lines[0].x, 297.64 - 531.28 / 2, 1e-3);

  // Ten em at 27 is 270 points: narrower than the width, so the size stays.
  std::string narrow;
  const float m = advance_em(doc, 1, U'M');
  // The count is rounded down, so the run is at most ten em wide.
  const std::string ten(static_cast<std::size_t>(10 / m), 'M');
  exporting::pdf::write_text_run(doc, narrow, ten, 1, 27, 53, 531.28f);
  EXPECT_NEAR(do_lines(narrow)[0].scale * doc.units_per_em(1), 27, 1e-4);
}

TEST(PdfTextRunTest, ANarrowTextIsCentredAsIfOneEmWide) {
  PdfDocument doc = make_doc();
  ASSERT_LT(advance_em(doc, 0, U'1'), 1);
  std::string content;
  exporting::pdf::write_text_run(doc, content, "1", 0, 9, 816.89f, 90);
  ASSERT_EQ(do_lines(content).size(), 1u);
  // The digit is narrower than an em, so one em is assumed: 9 points at size 9, starting 4.5 to
  // the left of the centre, at 293.14.
  EXPECT_NEAR(do_lines(content)[0].x, 297.64 - 9.0 / 2, 1e-3);
}

TEST(PdfTextRunTest, UnmappedCharactersAdvanceByFiftyFiveHundredthsOfAnEm) {
  PdfDocument doc = make_doc();
  // U+2318 is not in face 1, so it advances 0.55 em there although it is
  // drawn from "UISymbols".
  std::string content;
  // The escape takes exactly four hex digits, so the A is a character of its own. It has to start
  // 20 x 0.55 = 11 points after the symbol.
  exporting::pdf::write_text_run(doc, content, "\u2318A", 1, 20, 50, 500);
  const std::vector<DoLine> lines = do_lines(content);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[1].x - lines[0].x, 20 * 0.55, 1e-3);
  EXPECT_EQ(doc.glyphs.begin()->first.first, 1u);  // 'A' in face 1 sorts before U+2318 in face 4
  EXPECT_EQ(doc.glyphs.rbegin()->first.first, 4u);
}

}  // namespace
