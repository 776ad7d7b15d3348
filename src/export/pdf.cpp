// Sections: rows · pages · objects and file.
#include "export/pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/pdf_document.h"
#include "export/pdf_numbers.h"

namespace exporting::pdf {

namespace {

// Turns a painted layout into the bytes of a PDF: write_pdf finds the row tops, hands the shapes
// to their rows and writes the rows into one content string per page. A single PdfDocument passes
// through these steps and gathers glyph objects as text is drawn. The order matters: paint_pages
// leaves a q open on each page that add_furniture closes, and add_objects lists the glyphs, so it
// must follow all drawing. assemble comes last, because its byte offsets hold only for finished
// objects.
constexpr float kRowGapChart = 9;
constexpr float kRowGapScore = 16;
constexpr float kTitleSize = 27;
constexpr float kPageNumberSize = 9;
constexpr float kPageNumberWidth = 90;

}  // namespace

// --- Rows ------------------------------------------------------------------------------

std::vector<float> row_tops(std::span<const chart_view::HitRegion> regions) {
  std::vector<float> ys;
  for (const chart_view::HitRegion& r : regions)
    if (r.kind == chart_view::RegionKind::Bar) ys.push_back(r.y);
  std::sort(ys.begin(), ys.end());
  std::vector<float> tops;
  // Each value is compared with the last kept top, not with its neighbour: 10, 10.3 and 10.6 give
  // rows at 10 and 10.6.
  for (float y : ys)
    if (tops.empty() || std::abs(y - tops.back()) >= 0.5f) tops.push_back(y);
  return tops;
}

std::vector<ShapeRow> assign_rows(const paint::ShapeList& shapes, std::span<const float> tops) {
  std::vector<ShapeRow> rows;
  rows.reserve(tops.size());
  for (float top : tops) rows.push_back(ShapeRow{top, top, {}});
  // Without tops there is no row 0 for the lookup below to fall back on.
  if (rows.empty()) return rows;
  for (const paint::ClippedShape& clipped : shapes) {
    const paint::Rect bounds = paint::visual_bounds(clipped.shape);
    // An infinite bound would make its row infinitely tall and the scale in paint_pages zero; a
    // 6000-point panel would likewise shrink the row it landed in.
    if (!bounds.is_finite() || bounds.height() > kTallestShape || !bounds.intersects(clipped.clip)) continue;
    const float centre = (bounds.min.y + bounds.max.y) / 2;
    // The last row whose top is at or above the centre, else the first.
    const auto after = std::upper_bound(tops.begin(), tops.end(), centre);
    // The search needs ascending tops. With tops 100, 300 and 500, a centre of 320 finds index 2
    // and takes row 1; a centre of 80 finds index 0 and stays in row 0.
    ShapeRow& row = rows[after == tops.begin() ? 0 : static_cast<std::size_t>(after - tops.begin()) - 1];
    row.bottom = std::max(row.bottom, bounds.max.y);
    row.shapes.push_back(clipped.shape);
  }
  return rows;
}

// --- Pages -----------------------------------------------------------------------------

namespace {

std::vector<std::string> paint_pages(PdfDocument& doc, const std::vector<ShapeRow>& rows, float gap) {
  std::vector<std::string> pages;
  float y = kRowsTop;
  for (const ShapeRow& row : rows) {
    const float h = row.bottom - row.top;
    // The floor of 1 keeps a row without shapes, whose height is 0, from dividing by zero. Rows up
    // to about 1445 layout points get the largest scale; one of 2000 shrinks to 710.89 / 2000 =
    // 0.355.
    const float s = std::min(kRowsHeight / std::max(h, 1.0f), kLargestScale);
    // Rows are never split: the scale already limits a row to the height of a fresh page. The gap
    // is left out of the test, so a last row may end right at the bottom.
    if (pages.empty() || y + h * s > kRowsBottom) {
      // Top-left origin with y downwards, black ink, round caps and joins.
      std::string& page = pages.emplace_back("q 1 0 0 -1 0 ");
      put_shortest(page, kPageHeight);
      page += " cm 0 g 0 G 1 J 1 j\n";
      y = kRowsTop;
    }
    std::string& page = pages.back();
    page += "q ";
    put_fixed(page, s, 7);
    page += " 0 0 ";
    put_fixed(page, s, 7);
    page += ' ';
    // Centres the row: the left margin is 32 points at the largest scale and about 106 at 0.355.
    put_fixed(page, (kPageWidth - kLayoutWidth * s) / 2, 2);
    page += ' ';
    // Shifts the row's layout top to y: for top 200, y 86 and scale 0.49192595 the shift is
    // -12.385, and 200 scaled to 98.385 lands on 86.
    put_fixed(page, y - s * row.top, 3);
    page += " cm\n";
    for (const paint::Shape& shape : row.shapes) write_shape(doc, page, shape);
    page += "Q\n";
    y += h * s + gap;
  }
  return pages;
}

void add_furniture(PdfDocument& doc, std::vector<std::string>& pages, std::string_view title) {
  const std::size_t count = pages.size();
  for (std::size_t n = 1; n <= count; ++n) {
    std::string& page = pages[n - 1];
    write_text_run(doc, page, title.empty() ? std::string_view("Varnok") : title, kFaceMuseJazz, kTitleSize,
                   kTitleBaseline, kPrintableWidth);
    std::string number;
    put_integer(number, n);
    number += " / ";
    put_integer(number, count);
    write_text_run(doc, page, number, kFaceUbuntuLight, kPageNumberSize, kPageNumberBaseline, kPageNumberWidth);
    page += "Q\n";
  }
}

// --- Objects and file ------------------------------------------------------------------

void add_objects(PdfDocument& doc, const std::vector<std::string>& pages) {
  // One resource dictionary serves all pages. Glyph object 7 is listed as "/G7 7 0 R", the name
  // under which write_glyph_xobject draws it.
  std::string resources = "<< /XObject << ";
  for (const auto& [key, number] : doc.glyphs) {
    resources += "/G";
    put_integer(resources, number);
    resources += ' ';
    put_integer(resources, number);
    resources += " 0 R ";
  }
  resources += ">> >>";
  const std::size_t resources_number = doc.add_object(std::move(resources));

  std::string kids;
  for (const std::string& content : pages) {
    std::string stream = "<<  /Length ";
    // The length covers the content alone, not the line break added before endstream.
    put_integer(stream, content.size());
    stream += " >>\nstream\n";
    stream += content;
    stream += "\nendstream";
    const std::size_t content_number = doc.add_object(std::move(stream));
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    put_shortest(page, kPageWidth);
    page += ' ';
    put_shortest(page, kPageHeight);
    page += "] /Resources ";
    put_integer(page, resources_number);
    page += " 0 R /Contents ";
    put_integer(page, content_number);
    page += " 0 R >>";
    put_integer(kids, doc.add_object(std::move(page)));
    kids += " 0 R ";
  }
  std::string tree = "<< /Type /Pages /Count ";
  put_integer(tree, pages.size());
  tree += " /Kids [";
  tree += kids;
  tree += "] >>";
  // Fills the slot reserved as object 2, which the catalog and each page's /Parent already name by
  // number.
  doc.objects[1] = std::move(tree);
}

std::vector<std::uint8_t> assemble(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::string xref = "xref\n0 ";
  put_integer(xref, objects.size() + 1);
  xref += "\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char offset[32];
    // An entry must be exactly 20 bytes, trailing space and newline included. The offset is read
    // before the object is appended: the first object follows the 9-byte header and gets
    // 0000000009.
    std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", out.size());
    xref += offset;
    put_integer(out, i + 1);
    out += " 0 obj\n";
    out += objects[i];
    out += "\nendobj\n";
  }
  const std::size_t start = out.size();
  out += xref;
  out += "trailer\n<< /Size ";
  // The size counts the free entry 0 as well as the objects.
  put_integer(out, objects.size() + 1);
  out += " /Root 1 0 R >>\nstartxref\n";
  put_integer(out, start);
  out += "\n%%EOF\n";
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_pdf(const paint::ShapeList& shapes,
                                                                std::span<const chart_view::HitRegion> regions,
                                                                const model::Chart& chart) {
  const std::vector<float> tops = row_tops(regions);
  // Past this check there is at least one row, and so at least one page.
  if (tops.empty()) return std::unexpected(std::string(kLayoutFailed));
  const std::vector<ShapeRow> rows = assign_rows(shapes, tops);
  auto doc = PdfDocument::make();
  if (!doc) return std::unexpected(doc.error());
  std::vector<std::string> pages = paint_pages(*doc, rows, chart.notation.visible ? kRowGapScore : kRowGapChart);
  add_furniture(*doc, pages, chart.title);
  add_objects(*doc, pages);
  return assemble(doc->objects);
}

}  // namespace exporting::pdf
