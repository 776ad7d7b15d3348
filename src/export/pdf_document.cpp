// Sections: number formats · faces (FreeType) · outlines · glyphs and text ·
// paint, ellipses and shapes.
#include "export/pdf_document.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <variant>

#include "export/pdf_numbers.h"
#include "paint/fonts.h"

namespace exporting::pdf {

// --- Number formats --------------------------------------------------------------------

namespace {

// "x y " with two decimals each.
void put_point(std::string& out, float x, float y) {
  put_fixed(out, x, 2);
  out += ' ';
  put_fixed(out, y, 2);
  out += ' ';
}

}  // namespace

// --- Faces -----------------------------------------------------------------------------

struct PdfDocument::Faces {
  FT_Library library = nullptr;
  // Entries stay null until their face is opened, so a half-filled set can be destroyed.
  std::array<FT_Face, kFaceCount> faces{};

  // Faces go before the library that owns them; FT_Done_FreeType would release them itself, and a
  // later FT_Done_Face would then touch freed memory.
  ~Faces() {
    for (FT_Face face : faces)
      if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// These two objects must come first: the catalog refers to the page tree by the literal number 2,
// and the tree's body is written only when the pages are known.
PdfDocument::PdfDocument(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {
  objects.emplace_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.emplace_back();
}
// The special members are defined here, where Faces is a complete type, because unique_ptr needs
// that to delete it. A moved-from document has no faces and must not be asked about glyphs.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, std::string> PdfDocument::make() {
  // The face indices are the first five faces of the embedded font list.
  std::array<std::span<const std::uint8_t>, kFaceCount> fonts;
  // The cast ties the face indices to the order of the FontFace values; reordering those would
  // swap fonts without a compile error.
  for (std::size_t i = 0; i < kFaceCount; ++i) fonts[i] = paint::font_data(static_cast<paint::FontFace::Value>(i));
  return make(fonts);
}

// FreeType reads a memory face from the caller's buffer without copying it, so the font bytes must
// outlive the returned document.
std::expected<PdfDocument, std::string> PdfDocument::make(
    std::span<const std::span<const std::uint8_t>, kFaceCount> fonts) {
  // Owns the library and the faces from the start, so each early return below releases whatever
  // was already opened.
  auto faces = std::make_unique<Faces>();
  if (FT_Init_FreeType(&faces->library) != 0) return std::unexpected(std::string(kFontFailed));
  for (std::size_t i = 0; i < kFaceCount; ++i) {
    FT_Face& face = faces->faces[i];
    if (fonts[i].empty() ||
        FT_New_Memory_Face(faces->library, fonts[i].data(), static_cast<FT_Long>(fonts[i].size()), 0, &face) != 0) {
      // Leaves nothing for the destructor to release for a face that did not open.
      face = nullptr;
      return std::unexpected(std::string(kFontFailed));
    }
    // The units per em are a divisor when text is scaled, so zero is refused once here instead of
    // at each use. Faces that are not scalable have no outlines to draw.
    if (face->units_per_EM == 0 || !(face->face_flags & FT_FACE_FLAG_SCALABLE))
      return std::unexpected(std::string(kFontFailed));
  }
  return PdfDocument(std::move(faces));
}

// The size after the append is the object's number: the constructor has already stored two
// objects, so the first call answers 3.
std::size_t PdfDocument::add_object(std::string body) {
  objects.push_back(std::move(body));
  return objects.size();
}

std::optional<std::uint32_t> PdfDocument::glyph_id(std::size_t face, char32_t c) const {
  assert(face < kFaceCount && "face index out of range");
  const FT_UInt id = FT_Get_Char_Index(faces_->faces[face], c);
  // FreeType answers 0 for an unmapped character, the index of the missing-glyph box. Turning it
  // into nothing lets write_glyph_xobject try the other faces.
  if (id == 0) return std::nullopt;
  return id;
}

std::optional<float> PdfDocument::advance(std::size_t face, std::uint32_t glyph) const {
  assert(face < kFaceCount && "face index out of range");
  FT_Fixed value = 0;
  // FT_LOAD_NO_SCALE gives the advance in font units, so no pixel size has to be set on the face.
  if (FT_Get_Advance(faces_->faces[face], glyph, FT_LOAD_NO_SCALE, &value) != 0) return std::nullopt;
  return static_cast<float>(value);
}

float PdfDocument::units_per_em(std::size_t face) const {
  assert(face < kFaceCount && "face index out of range");
  return faces_->faces[face]->units_per_EM;
}

namespace {

// FreeType's outline walk, handed on to an outline builder. FreeType closes
// each contour with a segment back to its start; the builder's close comes
// before the next contour's move and after the last contour.
struct Walk {
  PdfDocument::OutlineBuilder* builder;
  // True once a contour has begun, so the first move does not emit a close.
  bool open = false;
};

float units(FT_Pos v) { return static_cast<float>(v); }

// Two contours come out as move, segments, close, move, segments; the final close is left to
// outline(). These callbacks return 0 because any other value makes FreeType stop the walk.
int walk_move(const FT_Vector* to, void* user) {
  auto* w = static_cast<Walk*>(user);
  if (w->open) w->builder->close();
  w->builder->move_to(units(to->x), units(to->y));
  w->open = true;
  return 0;
}

int walk_line(const FT_Vector* to, void* user) {
  static_cast<Walk*>(user)->builder->line_to(units(to->x), units(to->y));
  return 0;
}

int walk_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<Walk*>(user)->builder->quad_to(units(c->x), units(c->y), units(to->x), units(to->y));
  return 0;
}

int walk_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Walk*>(user)->builder->curve_to(units(c1->x), units(c1->y), units(c2->x), units(c2->y), units(to->x),
                                              units(to->y));
  return 0;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t clamp16(FT_Pos v) {
  return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

std::optional<PdfDocument::BoundingBox> PdfDocument::outline(std::size_t face, std::uint32_t glyph,
                                                              OutlineBuilder& builder) const {
  assert(face < kFaceCount && "face index out of range");
  FT_Face f = faces_->faces[face];
  // The glyph slot belongs to the face and is overwritten by the next load, so everything is read
  // from it before this method returns.
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  FT_GlyphSlot slot = f->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0 || slot->outline.n_points <= 0)
    return std::nullopt;
  // The two zeros are FreeType's shift and delta, which leave the coordinates unchanged.
  static const FT_Outline_Funcs funcs = {walk_move, walk_line, walk_conic, walk_cubic, 0, 0};
  Walk walk{&builder};
  // The builder may already hold part of the glyph when this fails, so a caller must discard it on
  // an empty result, as glyph_object does.
  if (FT_Outline_Decompose(&slot->outline, &funcs, &walk) != 0) return std::nullopt;
  if (walk.open) builder.close();
  FT_BBox box;
  // The control box spans all points, off-curve ones included, so it may exceed the ink but does
  // not cut into it when used as the form's /BBox.
  FT_Outline_Get_CBox(&slot->outline, &box);
  return BoundingBox{clamp16(box.xMin), clamp16(box.yMin), clamp16(box.xMax), clamp16(box.yMax)};
}

// --- Outlines --------------------------------------------------------------------------

void Outline::move_to(float px, float py) {
  put_point(path, px, py);
  path += "m ";
  x = px;
  y = py;
}

void Outline::line_to(float px, float py) {
  put_point(path, px, py);
  path += "l ";
  x = px;
  y = py;
}

// The curve starts at the current point, so x and y must be up to date. From (0, 0) with control
// (30, 60) to (60, 0), the cubic controls become (20, 40) and (40, 40).
void Outline::quad_to(float x1, float y1, float px, float py) {
  // The cubic curve that traces the same quadratic one.
  put_point(path, x * 0.3333333f + x1 * 0.6666667f, y * 0.3333333f + y1 * 0.6666667f);
  put_point(path, x1 * 0.6666667f + px * 0.3333333f, y1 * 0.6666667f + py * 0.3333333f);
  put_point(path, px, py);
  path += "c ";
  x = px;
  y = py;
}

void Outline::curve_to(float x1, float y1, float x2, float y2, float px, float py) {
  put_point(path, x1, y1);
  put_point(path, x2, y2);
  put_point(path, px, py);
  path += "c ";
  x = px;
  y = py;
}

// The current point is not reset to the contour's start, since the next contour begins with its
// own move_to.
void Outline::close() { path += "h "; }

// --- Glyphs and text -------------------------------------------------------------------

std::size_t face_for_family(paint::FontFamily family) {
  switch (family.value) {
    case paint::FontFamily::Jazz: return 1;
    case paint::FontFamily::JazzSymbols: return 2;
    case paint::FontFamily::Music: return 3;
    default: return 0;
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The glyph object of (face, glyph), made on first use; nothing for a glyph
// without an outline.
std::optional<std::size_t> glyph_object(PdfDocument& doc, std::size_t face, std::uint32_t glyph) {
  const auto key = std::make_pair(face, glyph);
  // A glyph used many times, in shapes, titles or page numbers, is stored once and shared by
  // number.
  if (auto it = doc.glyphs.find(key); it != doc.glyphs.end()) return it->second;
  Outline outline;
  const auto box = doc.outline(face, glyph, outline);
  // Failures are not remembered, so a glyph without an outline is looked up again at each use.
  if (!box) return std::nullopt;
  // The form sets no colour of its own and is filled with the one current where it is drawn.
  outline.path += 'f';
  std::string body = "<< /Type /XObject /Subtype /Form /BBox [";
  put_integer(body, box->x_min);
  body += ' ';
  put_integer(body, box->y_min);
  body += ' ';
  put_integer(body, box->x_max);
  body += ' ';
  put_integer(body, box->y_max);
  body += "] /Resources << >> /Length ";
  put_integer(body, static_cast<std::int64_t>(outline.path.size()));
  body += " >>\nstream\n";
  body += outline.path;
  body += "\nendstream";
  const std::size_t number = doc.add_object(std::move(body));
  // The map entry is also what puts the glyph into the page resources later; without it the /G
  // name would not resolve.
  doc.glyphs.emplace(key, number);
  return number;
}

}  // namespace

void write_glyph_xobject(PdfDocument& doc, std::string& content, std::size_t face, char32_t c, float x, float y,
                         float size) {
  if (is_white_space(c)) return;
  std::optional<std::uint32_t> glyph = doc.glyph_id(face, c);
  // Tries all faces in index order when the requested one lacks the character. The face index
  // changes with the glyph, because the id, the outline and the units per em must come from the
  // same font.
  for (std::size_t f = 0; !glyph && f < kFaceCount; ++f) {
    glyph = doc.glyph_id(f, c);
    if (glyph) face = f;
  }
  if (!glyph) return;
  // Font units to points: size 27 in a face of 1000 units per em gives 0.027. Eight decimals are
  // written because the factor is multiplied by coordinates in the hundreds or thousands.
  const float scale = size / doc.units_per_em(face);
  const std::optional<std::size_t> object = glyph_object(doc, face, *glyph);
  if (!object) return;
  content += "q ";
  put_fixed(content, scale, 8);
  // Outlines have y upwards while the page content runs downwards, so the vertical factor is
  // negated to keep glyphs upright. The sign is written literally, which requires a size that is
  // not negative.
  content += " 0 0 -";
  put_fixed(content, scale, 8);
  content += ' ';
  put_fixed(content, x, 3);
  content += ' ';
  put_fixed(content, y, 3);
  content += " cm /G";
  put_integer(content, static_cast<std::int64_t>(*object));
  content += " Do Q\n";
}

void write_text_run(PdfDocument& doc, std::string& content, std::string_view text, std::size_t face, float size,
                    float baseline_y, float max_width) {
  const std::u32string chars = paint::decode_utf8(text);
  const float em = doc.units_per_em(face);
  // Advances are kept in ems, so they can be summed before the final size is known.
  std::vector<float> advances;
  advances.reserve(chars.size());
  float total = 0;
  for (char32_t c : chars) {
    float a = 0.55f;
    if (auto glyph = doc.glyph_id(face, c))
      if (auto units = doc.advance(face, *glyph)) a = *units / em;
    advances.push_back(a);
    total += a;
  }
  total = std::max(total, 1.0f);
  // Shrinks but never enlarges. With a width of 531.28 and size 27, a run of 10 ems stays at 27,
  // while one of 40 ems drops to 13.282 and starts at x = 297.64 - 265.64 = 32.
  const float drawn = std::min(size, max_width / total);
  float x = kPageCenterX - total * drawn / 2;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    write_glyph_xobject(doc, content, face, chars[i], x, baseline_y, drawn);
    x += drawn * advances[i];
  }
}

// --- Paint, ellipses and shapes --------------------------------------------------------

void write_paint(std::string& content, paint::Color fill, float stroke_width, std::size_t path_start) {
  const bool present = fill.a != 0;
  // Only the red channel is tested, so a strong red counts as light too. A fill with zero alpha is
  // not painted at all.
  const bool light = present && fill.r > 220;
  // A colour operator may not stand between a path and its painting
  // operator, so the white fill is set before the path.
  if (light) content.insert(std::min(path_start, content.size()), "1 g ");
  // Fill and stroke choose the operator: B for both, S for stroke alone, f for fill alone, and n
  // to end the path unpainted, so that it does not run on into the next shape.
  if (stroke_width > 0) {
    put_fixed(content, stroke_width, 3);
    content += present ? " w B\n" : " w S\n";
  } else {
    content += present ? "f\n" : "n\n";
  }
  // Later shapes and glyphs rely on black being the current fill colour.
  if (light) content += "0 g ";
}

void write_ellipse(std::string& content, paint::Color fill, float cx, float cy, float rx, float ry,
                   float stroke_width) {
  // Fraction of the radius by which each control point lies along the tangent from its arc's end;
  // a radius of 10 gives 5.52.
  constexpr float k = 0.5522848f;
  // Taken before the first point is written, since write_paint inserts the white fill at this
  // position.
  const std::size_t start = content.size();
  put_point(content, cx + rx, cy);
  content += "m ";
  // Four quarter arcs, each two control points and an end point. They run from the right end
  // through (cx, cy + ry), the left end and (cx, cy - ry) back to the start.
  const float arcs[4][6] = {
      {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry},
      {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy},
      {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry},
      {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy},
  };
  for (const auto& a : arcs) {
    put_point(content, a[0], a[1]);
    put_point(content, a[2], a[3]);
    put_point(content, a[4], a[5]);
    content += "c ";
  }
  content += "h ";
  write_paint(content, fill, stroke_width, start);
}

namespace {

void write_path(std::string& content, std::span<const paint::Vec2> points, bool closed, paint::Color fill,
                float stroke_width) {
  if (points.empty()) return;
  const std::size_t start = content.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    put_point(content, points[i].x, points[i].y);
    content += i == 0 ? "m " : "l ";
  }
  // An open path gets no closing edge in its stroke, but PDF still closes it implicitly when
  // filling.
  if (closed) content += "h ";
  write_paint(content, fill, stroke_width, start);
}

// Visitor over the shape variant: std::visit must find a callable overload for each alternative.
// It holds only references and lives for a single write_shape call.
struct ShapeWriter {
  PdfDocument& doc;
  std::string& content;

  void operator()(const paint::Circle& s) const {
    write_ellipse(content, s.fill, s.center.x, s.center.y, s.radius, s.radius, s.stroke.width);
  }
  void operator()(const paint::Ellipse& s) const {
    write_ellipse(content, s.fill, s.center.x, s.center.y, s.radius.x, s.radius.y, s.stroke.width);
  }
  void operator()(const paint::LineSegment& s) const {
    // A width of 0 must be skipped rather than written, since PDF takes it as the thinnest line a
    // device can draw. The negated test also rejects NaN.
    if (!(s.stroke.width > 0) || s.stroke.color.is_transparent()) return;
    put_fixed(content, s.stroke.width, 2);
    content += " w ";
    put_point(content, s.points[0].x, s.points[0].y);
    content += "m ";
    put_point(content, s.points[1].x, s.points[1].y);
    content += "l S\n";
  }
  void operator()(const paint::Path& s) const { write_path(content, s.points, s.closed, s.fill, s.stroke.width); }
  void operator()(const paint::RectShape& s) const {
    // Applies to the bare rectangle the limit that assign_rows applies to the visual bounds.
    if (s.rect.height() > kTallestShape) return;
    const std::size_t start = content.size();
    put_point(content, s.rect.min.x, s.rect.min.y);
    // The re operator takes a corner followed by width and height, not two corners.
    put_point(content, s.rect.width(), s.rect.height());
    content += "re\n";
    write_paint(content, s.fill, s.stroke.width, start);
  }
  void operator()(const paint::Text& s) const {
    if (!s.layout) return;
    // One face and one size serve the whole text; a glyph leaves that face only through the
    // fallback in write_glyph_xobject.
    const std::size_t face = face_for_family(s.layout->format.family);
    const float size = s.layout->format.size;
    // Glyph positions are already relative to the layout's top-left corner,
    // their rows included.
    for (const paint::TextRow& row : s.layout->rows)
      for (const paint::Glyph& g : row.glyphs)
        write_glyph_xobject(doc, content, face, g.ch, s.pos.x + g.pos.x, s.pos.y + g.pos.y, size);
  }
  void operator()(const paint::QuadraticBezier& s) const {
    // The curve is turned into points first, so it shares write_path with ordinary paths.
    const std::vector<paint::Vec2> points = paint::flatten(s, 0.1f);
    write_path(content, points, s.closed, s.fill, s.stroke.width);
  }
  void operator()(const paint::CubicBezier& s) const {
    const auto& p = s.points;
    const std::size_t start = content.size();
    put_point(content, p[0].x, p[0].y);
    content += "m ";
    put_point(content, p[1].x, p[1].y);
    put_point(content, p[2].x, p[2].y);
    put_point(content, p[3].x, p[3].y);
    content += "c ";
    write_paint(content, s.fill, s.stroke.width, start);
  }
  // Meshes draw nothing, but the overload must exist for std::visit to compile.
  void operator()(const paint::Mesh&) const {}
};

}  // namespace

void write_shape(PdfDocument& doc, std::string& content, const paint::Shape& shape) {
  std::visit(ShapeWriter{doc, content}, shape);
}

}  // namespace exporting::pdf
