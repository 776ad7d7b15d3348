// The PDF document writer: rows from the bar regions, shapes into rows,
// pages, page furniture and the file's objects and cross-reference table,
// checked on small fixtures (one of them byte for byte against a golden file).
#include "export/pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "export/pdf_document.h"
#include "support/scratch_dir.h"

namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;
using exporting::pdf::PdfDocument;
using paint::Color;
using paint::Rect;
using paint::Vec2;

constexpr Color kBlack = Color::rgb(0, 0, 0);
// As a clip this crops nothing, so a shape that carries it can only be dropped for its own size or
// bounds.
const Rect kEverywhere = Rect::everything();

// The tests built on this vary only y and kind; x, width and height are filler that no expected
// value here reads. A row's height therefore comes from the shapes placed in it, not from the 40
// set here.
HitRegion bar_at(float y, RegionKind kind = RegionKind::Bar) {
  HitRegion r;
  r.kind = kind;
  r.x = 10;
  r.y = y;
  r.width = 100;
  r.height = 40;
  return r;
}

// The stroke is left empty, so the box's bounds are exactly `top` to `bottom` and its centre is
// their mean. Row expectations can then be worked out by hand: box(180, 210) has centre 195 and
// bottom 210.
paint::ClippedShape box(float top, float bottom, Rect clip = kEverywhere) {
  return {clip, paint::RectShape{{{20, top}, {200, bottom}}, 0, kBlack, {}}};
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

model::Chart chart_titled(std::string title, bool score = false) {
  model::Chart c;
  c.title = std::move(title);
  c.notation.visible = score;
  return c;
}

// --- A small reader of what the writer wrote --------------------------------------------

struct ParsedPdf {
  std::map<std::size_t, std::string> objects;   // number to body
  std::vector<std::string> pages;               // content streams, in page order
};

// Parsing stops at the first character that is not a digit, so callers only need to point at the
// start of a number inside a longer line. The explicit base 10 matters for cross-reference
// offsets, whose leading zeros would otherwise be read as octal.
std::size_t number_at(const std::string& text, std::size_t at) { return std::strtoul(text.c_str() + at, nullptr, 10); }

// Checks the cross-reference table and the trailer and reads the objects.
ParsedPdf read_pdf(const std::string& pdf) {
  ParsedPdf out;
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(pdf.ends_with("\n%%EOF\n"));
  // The search runs from the end because the file is entered through its tail: `startxref` gives
  // the offset of the table, and the table gives the offset of each object. The 10 added below is
  // the length of "startxref\n".
  const std::size_t sx = pdf.rfind("startxref\n");
  const std::size_t xref = number_at(pdf, sx + 10);
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // Seven characters are skipped: "xref\n" and the "0 " that opens the subsection line. The number
  // read counts the free entry 0 as well, so the real objects are 1 to count - 1.
  const std::size_t count = number_at(pdf, xref + 7);
  std::size_t entry = pdf.find('\n', xref + 5) + 1;
  // Entries are exactly 20 bytes, trailing space and newline included, which is what lets entry i
  // be found at entry + 20 * i. Entry 0 is the head of the free list and names no object.
  EXPECT_EQ(pdf.substr(entry, 20), "0000000000 65535 f \n");
  for (std::size_t i = 1; i < count; ++i) {
    const std::string line = pdf.substr(entry + 20 * i, 20);
    EXPECT_EQ(line.size(), 20u);
    EXPECT_EQ(line.substr(10), " 00000 n \n") << line;
    const std::size_t offset = number_at(line, 0);
    const std::string head = std::to_string(i) + " 0 obj\n";
    // Proves that the recorded offset lands on the object's own header, so any byte the writer
    // adds without counting it shows up here for the objects after it.
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << i << " at " << offset;
    const std::size_t body = offset + head.size();
    const std::size_t end = pdf.find("\nendobj\n", body);
    out.objects[i] = pdf.substr(body, end - body);
  }
  // The trailer has to follow the last 20-byte entry directly, so a wrong entry count fails here
  // too.
  const std::size_t trailer = entry + 20 * count;
  EXPECT_EQ(pdf.compare(trailer, 8, "trailer\n"), 0);
  EXPECT_EQ(pdf.substr(trailer + 8, pdf.find('\n', trailer + 8) - trailer - 8),
            "<< /Size " + std::to_string(count) + " /Root 1 0 R >>");
  // Pages in the order of the kids, each with its content stream.
  const std::string& tree = out.objects[2];
  // Walks "[5 0 R 7 0 R ]": each step reads a page number, then jumps past its "0 R " to the next
  // number or to the closing bracket. The space the writer leaves before "]" is what makes the
  // loop end there.
  for (std::size_t at = tree.find('[') + 1; tree[at] != ']';) {
    const std::size_t page = number_at(tree, at);
    const std::string& body = out.objects[page];
    const std::size_t contents = number_at(body, body.find("/Contents ") + 10);
    const std::string& stream = out.objects[contents];
    const std::size_t length = number_at(stream, stream.find("/Length ") + 8);
    const std::size_t data = stream.find(">>\nstream\n") + 10;
    // The declared length must end exactly where "\nendstream" begins. This checks /Length against
    // the real data instead of trusting it.
    EXPECT_EQ(stream.compare(data + length, 10, "\nendstream"), 0);
    out.pages.push_back(stream.substr(data, length));
    at = tree.find("0 R ", at) + 4;
  }
  return out;
}

// The transforms that place the rows: lines "q s 0 0 s x y cm".
std::vector<std::string> cm_lines(const std::string& page) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t end = page.find('\n', at);
    const std::string line = page.substr(at, end - at);
    // "q 0." picks out rows because their scale is below 1. The page's own opening line starts
    // with "q 1", and glyph placements end in "Do Q" rather than "cm", so neither is collected.
    if (line.starts_with("q 0.") && line.ends_with(" cm")) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// --- Rows ------------------------------------------------------------------------------

TEST(PdfRowsTest, RowTopsDropNearDuplicatesOfTheLastKept) {
  struct Case {
    std::vector<float> ys;
    std::vector<float> tops;
  };
  // In the first case 100.4 is dropped against 100, then 100.8 is compared with 100, the last top
  // kept, and stays although it is only 0.4 from the dropped one. The second case shows that the
  // input is sorted first. In the third a gap of exactly 0.5, which float holds exactly, is enough
  // to keep both.
  const Case cases[] = {
      {{100.0f, 100.4f, 100.8f, 101.2f}, {100.0f, 100.8f}},
      {{200, 100.3f, 100}, {100, 200}},
      {{100, 100.5f}, {100, 100.5f}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<HitRegion> regions;
    for (float y : c.ys) regions.push_back(bar_at(y));
    EXPECT_EQ(exporting::pdf::row_tops(regions), c.tops);
  }
  // Only "bar" regions make rows.
  const std::vector<HitRegion> others = {bar_at(5, RegionKind::Chord), bar_at(50), bar_at(70, RegionKind::Section)};
  EXPECT_EQ(exporting::pdf::row_tops(others), std::vector<float>{50});
}

TEST(PdfRowsTest, ShapesGoToTheLastRowAtOrAboveTheirCentre) {
  const std::vector<float> tops = {100, 200};
  paint::ShapeList shapes = {
      box(0, 20),        // above the first row: first row
      box(150, 260),     // centre 205: second row, bottom 260
      box(180, 210),     // centre 195: first row, bottom 210
      box(190, 210),     // centre exactly 200: second row
      {kEverywhere, paint::RectShape{{{0, 0}, {10, 6000}}, 0, kBlack, {}}},  // taller than 5000
      {kEverywhere, paint::Path{}},                                         // paints nothing: not finite
      box(100, 120, Rect{{0, 0}, {300, 90}}),                               // outside its clip
      box(100, 120, Rect{{0, 0}, {300, 100}}),                              // touching counts
      {kEverywhere, paint::LineSegment{{Vec2{0, 120}, Vec2{50, 120}}, {4, kBlack}}},
  };
  // Of the nine shapes six survive: four in the first row and two in the second. The 6000-point
  // rectangle, the empty path and the box below its clip disappear without an error.
  const std::vector<exporting::pdf::ShapeRow> rows = exporting::pdf::assign_rows(shapes, tops);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].top, 100);
  // 210 comes from the box with centre 195, which stays whole in the first row although it reaches
  // past the second row's top at 200. Rows may overlap vertically; a shape is not split between
  // them.
  EXPECT_EQ(rows[0].bottom, 210);
  EXPECT_EQ(rows[0].shapes.size(), 4u);
  EXPECT_EQ(rows[1].top, 200);
  EXPECT_EQ(rows[1].bottom, 260);
  EXPECT_EQ(rows[1].shapes.size(), 2u);
  EXPECT_EQ(rows[0].shapes[0], shapes[0].shape);
  EXPECT_EQ(rows[0].shapes[3], shapes[8].shape);  // painting order kept

  // A row's bottom takes stroke widths in: the 4-point line reaches 122.
  const std::vector<exporting::pdf::ShapeRow> one =
      exporting::pdf::assign_rows({shapes[8]}, std::vector<float>{100});
  // The line is centred on y = 120, so half of its 4-point width lies below: 120 + 4 / 2 = 122.
  EXPECT_EQ(one[0].bottom, 122);
}

TEST(PdfWriteTest, NoBarRegionIsALayoutFailure) {
  // A drawable shape is passed along with the chord region, so the failure comes from having no
  // row to put it in and not from an empty drawing.
  const std::vector<HitRegion> regions = {bar_at(10, RegionKind::Chord)};
  auto pdf = exporting::pdf::write_pdf({box(10, 20)}, regions, chart_titled("T"));
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error(), "No se pudo maquetar la partitura.");
}

// --- Pages -----------------------------------------------------------------------------

// One row per bar region, each as tall as `heights` says.
ParsedPdf write_rows(const std::vector<float>& heights, bool score = false, std::string title = "Rows") {
  std::vector<HitRegion> regions;
  paint::ShapeList shapes;
  // The expected transforms in the tests below rest on this start of 40 and on the gap of 30. For
  // heights {100, 100} the tops are 40 and 40 + 130 = 170.
  float top = 40;
  for (float h : heights) {
    regions.push_back(bar_at(top));
    shapes.push_back(box(top, top + h));
    // The 30 points separate the rows only in the chart's own coordinates. The writer places each
    // row afresh, so this gap must not show up in the page positions.
    top += h + 30;
  }
  auto pdf = exporting::pdf::write_pdf(shapes, regions, chart_titled(std::move(title), score));
  EXPECT_TRUE(pdf) << pdf.error();
  return read_pdf(text_of(*pdf));
}

TEST(PdfWriteTest, AOneRowChartIsOnePageWithItsRowTopAt86) {
  const ParsedPdf pdf = write_rows({100});
  ASSERT_EQ(pdf.pages.size(), 1u);
  const std::string& page = pdf.pages[0];
  // The first transform flips the y axis over the page height of 841.89, so that y grows downwards
  // as in the chart. The row transform then puts chart y = 40 at 86: 86 - 0.491926 * 40 = 66.323.
  // The 32.00 centres a 1080-wide drawing: (595.28 - 1080 * 0.491926) / 2.
  EXPECT_TRUE(page.starts_with("q 1 0 0 -1 0 841.89 cm 0 g 0 G 1 J 1 j\nq 0.4919260 0 0 0.4919260 32.00 66.323 cm\n"))
      << page.substr(0, 120);
  EXPECT_TRUE(page.ends_with("Q\n"));
  // The map is ordered by object number, and page objects are written last, so with a single page
  // the highest number is that page.
  const std::size_t last = pdf.objects.rbegin()->first;
  EXPECT_EQ(pdf.objects.at(2), "<< /Type /Pages /Count 1 /Kids [" + std::to_string(last) + " 0 R ] >>");
}

TEST(PdfWriteTest, RowsThatDoNotFitStartANewPage) {
  const float s = exporting::pdf::kLargestScale;
  // Scaled heights: the first row fills 86 to 86 + h1 s, then 9 points of gap.
  const float h1 = 1000;
  const float room = exporting::pdf::kRowsBottom - (86 + h1 * s + 9);
  // The second row is 0.01 points shorter than the room left, and in the next case 0.01 points
  // taller. The margin brackets the limit closely without leaving the result to float rounding at
  // exact equality.
  const ParsedPdf fits = write_rows({h1, (room - 0.01f) / s});
  EXPECT_EQ(fits.pages.size(), 1u);
  const ParsedPdf spills = write_rows({h1, (room + 0.01f) / s});
  ASSERT_EQ(spills.pages.size(), 2u);
  // A row that starts a page starts at 86.
  ASSERT_EQ(cm_lines(spills.pages[1]).size(), 1u);
  // The second row's top in chart coordinates is 40 + 1000 + 30 = 1070. Its translation is
  // negative, about -440.361, because that much of the chart lies above the page it starts.
  const float top2 = 40 + h1 + 30;
  char expected[96];
  std::snprintf(expected, sizeof expected, "q 0.4919260 0 0 0.4919260 32.00 %.3f cm", 86 - s * top2);
  EXPECT_EQ(cm_lines(spills.pages[1])[0], expected);
}

TEST(PdfWriteTest, ScoreRowsAreSixteenPointsApartChartRowsNine) {
  const float s = exporting::pdf::kLargestScale;
  for (bool score : {false, true}) {
    const ParsedPdf pdf = write_rows({100, 100}, score);
    ASSERT_EQ(pdf.pages.size(), 1u);
    const std::vector<std::string> cms = cm_lines(pdf.pages[0]);
    ASSERT_EQ(cms.size(), 2u);
    // The second row starts below the first row's 100 scaled points plus the gap. For a chart that
    // is 86 + 49.193 + 9 = 144.193, and taking off s * 170 gives a translation of 60.565; for a
    // score the 16-point gap gives 67.565.
    const float y = 86 + 100 * s + (score ? 16 : 9);
    char expected[96];
    std::snprintf(expected, sizeof expected, "q 0.4919260 0 0 0.4919260 32.00 %.3f cm", y - s * (40 + 130));
    EXPECT_EQ(cms[1], expected) << (score ? "score" : "chart");
  }
}

TEST(PdfWriteTest, ARowTallerThanAPageIsShrunkToFillOneAlone) {
  const ParsedPdf pdf = write_rows({50, 2000, 50});
  // The tall row shares its page with neither neighbour, so the small third row also has to open a
  // new page.
  ASSERT_EQ(pdf.pages.size(), 3u);
  const std::vector<std::string> cms = cm_lines(pdf.pages[1]);
  ASSERT_EQ(cms.size(), 1u);
  // 710.89 is the height a page offers to rows, so a 2000-high row gets the scale 0.355445. At
  // that scale the drawing is only 383.88 wide, and centring moves its left edge from 32 to
  // 105.70.
  const float s = 710.89f / 2000;
  char expected[96];
  std::snprintf(expected, sizeof expected, "q %.7f 0 0 %.7f %.2f %.3f cm", s, s, (595.28f - 1080 * s) / 2,
                86 - s * (40 + 80));
  EXPECT_EQ(cms[0], expected);
  // A literal check beside the computed one, so that a slip in the test's own formula cannot hide
  // a wrong scale.
  EXPECT_EQ(cms[0].substr(0, 11), "q 0.3554450");
}

TEST(PdfWriteTest, TheTallestShapesAreNeverWritten) {
  std::vector<HitRegion> regions = {bar_at(10)};
  paint::ShapeList shapes = {{kEverywhere, paint::RectShape{{{0, 0}, {1080, 2000000}}, 0, kBlack, {}}}, box(10, 50)};
  auto pdf = exporting::pdf::write_pdf(shapes, regions, chart_titled("T"));
  ASSERT_TRUE(pdf);
  const ParsedPdf parsed = read_pdf(text_of(*pdf));
  EXPECT_EQ(parsed.pages[0].find("2000000"), std::string::npos);
  // The numbers are x, y, width and height of box(10, 50) in chart coordinates, since the row's
  // transform does the scaling. Finding them shows that dropping the huge shape left the rest of
  // the row in place.
  EXPECT_NE(parsed.pages[0].find("20.00 10.00 180.00 40.00 re\nf\n"), std::string::npos);
}

// --- Page furniture --------------------------------------------------------------------

// The glyph outlines a fresh document draws for the text in the face, in order.
std::vector<std::string> glyph_paths(const std::string& text, std::size_t face) {
  auto doc = PdfDocument::make();
  std::vector<std::string> out;
  for (char32_t c : paint::decode_utf8(text)) {
    // White space has no glyph object on the page, so it must not add an entry here either. "Blue
    // Bossa" gives nine paths, with the repeated "s" listed twice because the list follows draws
    // and not distinct glyphs.
    if (exporting::pdf::is_white_space(c)) continue;
    exporting::pdf::Outline o;
    EXPECT_TRUE(doc->outline(face, *doc->glyph_id(face, c), o));
    // A glyph object's stream is its outline followed by the fill operator, so adding "f" makes
    // the two lists comparable as plain strings.
    out.push_back(o.path + "f");
  }
  return out;
}

// The outlines of the glyph objects drawn by the page's furniture (after its
// last row).
std::vector<std::string> furniture_paths(const ParsedPdf& pdf, const std::string& page) {
  std::vector<std::string> out;
  // The page's last three bytes are the "\nQ\n" that closes the whole page. Starting the search
  // one byte earlier skips it and finds the previous lone Q, the one that ends the last row. Glyph
  // draws end in "Do Q" and so do not match.
  std::size_t at = page.rfind("\nQ\n", page.size() - 4);
  while ((at = page.find("cm /G", at)) != std::string::npos) {
    // A glyph's resource name carries its object number, so the digits after "/G" lead straight to
    // the object without going through the resource dictionary.
    const std::string& body = pdf.objects.at(number_at(page, at + 5));
    const std::size_t data = body.find(">>\nstream\n") + 10;
    // Cuts off the 10 characters of "\nendstream", leaving only the drawing operators.
    out.push_back(body.substr(data, body.size() - 10 - data));
    at += 5;
  }
  return out;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PdfWriteTest, EveryPageHasTheTitleAndItsNumber) {
  // Each row is 900 * 0.491926 = 442.7 points high on paper, so two never share a page and three
  // rows give three pages.
  const ParsedPdf pdf = write_rows({900, 900, 900}, false, "Blue Bossa");
  ASSERT_EQ(pdf.pages.size(), 3u);
  // The title is drawn first in face 1 and the page number after it in face 0. Comparing the whole
  // list checks order and faces and also that nothing else is drawn down there.
  for (std::size_t n = 1; n <= 3; ++n)
    EXPECT_EQ(furniture_paths(pdf, pdf.pages[n - 1]),
              concat(glyph_paths("Blue Bossa", 1), glyph_paths(std::to_string(n) + " / 3", 0)))
        << "page " << n;
  EXPECT_TRUE(pdf.pages[2].ends_with(" Do Q\nQ\n"));
}

TEST(PdfWriteTest, AnEmptyTitleReadsVarnok) {
  const ParsedPdf pdf = write_rows({100}, false, "");
  EXPECT_EQ(furniture_paths(pdf, pdf.pages[0]), concat(glyph_paths("Varnok", 1), glyph_paths("1 / 1", 0)));
}

TEST(PdfWriteTest, ResourcesListEveryGlyphInCacheOrder) {
  const ParsedPdf pdf = write_rows({600, 900});
  // Objects: catalog, pages, glyphs 3..R-1, resources R, then content and page pairs.
  const std::size_t last = pdf.objects.rbegin()->first;
  // Each page takes two objects at the end of the file, its content and then the page itself, so
  // the shared resource dictionary sits just before those pairs.
  const std::size_t resources = last - 2 * pdf.pages.size();
  const std::string& body = pdf.objects.at(resources);
  EXPECT_TRUE(body.starts_with("<< /XObject << /G")) << body;
  EXPECT_TRUE(body.ends_with(" 0 R >> >>")) << body;
  // Each glyph object appears once as "/Gn n 0 R ".
  std::size_t listed = 0;
  for (std::size_t n = 3; n < resources; ++n) {
    const std::string entry = "/G" + std::to_string(n) + " " + std::to_string(n) + " 0 R ";
    EXPECT_NE(body.find(entry), std::string::npos) << n;
    ++listed;
  }
  // An entry for n with d digits takes 2 * d + 8 characters: "/G12 12 0 R " is 12 long. The total
  // matching exactly rules out repeated or stray entries, which the searches above would not
  // notice.
  EXPECT_EQ(body.size(), std::string("<< /XObject << >> >>").size() + [&] {
    std::size_t len = 0;
    for (std::size_t n = 3; n < resources; ++n) len += 2 * std::to_string(n).size() + 8;
    return len;
  }());
  // Keeps the loop above from passing on an almost empty glyph list.
  EXPECT_GT(listed, 5u);
  for (std::size_t p = 0; p < pdf.pages.size(); ++p) {
    const std::string& page = pdf.objects.at(resources + 2 + 2 * p);
    EXPECT_EQ(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources " +
                        std::to_string(resources) + " 0 R /Contents " + std::to_string(resources + 1 + 2 * p) +
                        " 0 R >>");
    EXPECT_TRUE(pdf.objects.at(resources + 1 + 2 * p).starts_with("<<  /Length "));
  }
  EXPECT_EQ(pdf.objects.at(2), "<< /Type /Pages /Count 2 /Kids [" + std::to_string(resources + 2) + " 0 R " +
                                   std::to_string(resources + 4) + " 0 R ] >>");
}

// --- The file as a whole ---------------------------------------------------------------

std::vector<std::uint8_t> golden_fixture() {
  // 20.2 lies too close to 20 to make a row of its own, so these three regions give two rows. The
  // golden file depends on each number in this fixture, and changing one means regenerating it.
  const std::vector<HitRegion> regions = {bar_at(20), bar_at(20.2f), bar_at(120)};
  const paint::ShapeList shapes = {
      {kEverywhere, paint::RectShape{{{0, 0}, {1080, 2000000}}, 0, Color::rgb(250, 250, 250), {}}},
      {kEverywhere, paint::LineSegment{{Vec2{10, 20}, Vec2{10, 60}}, {1, kBlack}}},
      {kEverywhere, paint::Circle{{100, 40}, 6, kBlack, {}}},
      {kEverywhere, paint::RectShape{{{30, 130}, {90, 160}}, 3, Color::rgb(255, 255, 255), {1, kBlack}}},
  };
  auto pdf = exporting::pdf::write_pdf(shapes, regions, chart_titled("Ab"));
  EXPECT_TRUE(pdf) << pdf.error();
  // An empty result makes the comparison fail with a message, where dereferencing a failed result
  // would not.
  return pdf ? *pdf : std::vector<std::uint8_t>{};
}

TEST(PdfWriteTest, SmallChartMatchesTheGoldenFileByteForByte) {
  const std::vector<std::uint8_t> pdf = golden_fixture();
  const std::filesystem::path golden = VARNOK_SOURCE_DIR "/tests/export/golden/pdf_two_rows.pdf";
  // With the variable set the file is rewritten and then compared with itself, so that run proves
  // nothing about the content. The changed golden file has to be looked at before it is kept.
  if (std::getenv("VARNOK_UPDATE_GOLDEN")) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // same path is opened for reading below.
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                                  static_cast<std::streamsize>(pdf.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text_of(pdf), text_of(expected));
  // Byte equality alone would also accept a golden file with a broken table, so the structure is
  // read as well.
  read_pdf(text_of(pdf));
}

// qpdf reads the file back: structure, cross-reference table and streams.
TEST(PdfWriteTest, QpdfFindsNoFault) {
  test_support::ScratchDir dir;
  const std::vector<std::uint8_t> pdf = [] {
    std::vector<HitRegion> regions;
    paint::ShapeList shapes;
    // Each box is 360 high, 177.1 on paper. Three with two gaps of 9 take 549.3 points; a fourth
    // would need 735.4 and the page offers 710.89, hence the two pages expected at the end.
    for (int i = 0; i < 6; ++i) {
      regions.push_back(bar_at(40.0f + 400 * i));
      shapes.push_back(box(40.0f + 400 * i, 400.0f + 400 * i));
    }
    return *exporting::pdf::write_pdf(shapes, regions, chart_titled("Página ½ ♭"));
  }();
  const std::filesystem::path file = dir.path() / "out.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  // Both output streams go to one file, so a failing check can print what the tool said. The
  // single quotes protect spaces in the scratch path.
  const std::string command = "qpdf --check '" + file.string() + "' > '" + (dir.path() / "check.txt").string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream report(dir.path() / "check.txt");
  const std::string text{std::istreambuf_iterator<char>(report), {}};
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("No syntax or stream encoding errors found"), std::string::npos) << text;
  EXPECT_EQ(read_pdf(text_of(pdf)).pages.size(), 2u);  // three rows a page
}

}  // namespace
