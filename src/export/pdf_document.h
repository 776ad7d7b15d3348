// Painting into a PDF: the state of one PDF being written (the five font
// faces, the object bodies, the glyph objects) and the operators that draw
// the painter's shapes into a content stream.
//
// Text is never PDF text: each glyph becomes a Form XObject holding its
// outline as a filled path, drawn with a scale and a position, so the file
// needs no embedded font program and shows exactly the screen's fonts.
// Colour is reduced to black ink on white: strokes and fills are black,
// light fills white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paint/color.h"
#include "paint/shape.h"
#include "paint/text.h"

namespace exporting::pdf {

inline constexpr std::string_view kFontFailed = "No se pudo abrir la tipografía.";

// The faces by index: 0 "Ubuntu-Light", 1 "MuseJazz", 2 "Petaluma",
// 3 "PetalumaMusic", 4 "UISymbols".
inline constexpr std::size_t kFaceCount = 5;
inline constexpr std::size_t kFaceUbuntuLight = 0;
inline constexpr std::size_t kFaceMuseJazz = 1;

// Shapes taller than this (a panel behind the whole pass) are never written.
inline constexpr float kTallestShape = 5000;

// The middle of an A4 page, where text runs are centred.
inline constexpr float kPageCenterX = 297.64f;

// The face a text shape of the family is drawn in: "Jazz" 1,
// "JazzSymbols" 2, "Music" 3, every other family 0.
std::size_t face_for_family(paint::FontFamily family);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

class PdfDocument {
 public:
  // Parses the five faces in index order; the first that fails answers
  // kFontFailed. The object list starts with the catalog (object 1) and an
  // empty placeholder for the page tree (object 2).
  static std::expected<PdfDocument, std::string> make();
  // The same from these font files, one a face index.
  static std::expected<PdfDocument, std::string> make(std::span<const std::span<const std::uint8_t>, kFaceCount> fonts);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  // The object bodies in order: an object's number is its position + 1.
  std::vector<std::string> objects;
  // (face index, glyph id) to the number of the glyph's object.
  std::map<std::pair<std::size_t, std::uint32_t>, std::size_t> glyphs;

  // Appends an object and answers its number.
  std::size_t add_object(std::string body);

  // What the font parser says of a face: the glyph id of a character through
  // the character map (nothing when unmapped), a glyph's horizontal advance
  // and the units per em, all in font units.
  std::optional<std::uint32_t> glyph_id(std::size_t face, char32_t c) const;
  std::optional<float> advance(std::size_t face, std::uint32_t glyph) const;
  float units_per_em(std::size_t face) const;

  // The glyph's outline (to the outline builder) and its bounding box (x min,
  // y min, x max, y max); nothing when the glyph has no outline.
  struct BoundingBox {
    std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  };
  class OutlineBuilder;
  std::optional<BoundingBox> outline(std::size_t face, std::uint32_t glyph, OutlineBuilder& builder) const;

 private:
  struct Faces;
  explicit PdfDocument(std::unique_ptr<Faces> faces);
  std::unique_ptr<Faces> faces_;
};

// What receives a glyph outline from the font parser, in this order of
// operations per contour: move_to, then line_to / quad_to / curve_to, close.
class PdfDocument::OutlineBuilder {
 public:
  virtual ~OutlineBuilder() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float x1, float y1, float x, float y) = 0;
  virtual void curve_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
  virtual void close() = 0;
};

// A glyph outline as path operators, in font units.
class Outline final : public PdfDocument::OutlineBuilder {
 public:
  std::string path;
  float x = 0, y = 0;  // the current point

  void move_to(float x, float y) override;
  void line_to(float x, float y) override;
  void quad_to(float x1, float y1, float x, float y) override;
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override;
  void close() override;
};

// Appends one painted shape (layout points) to the content text.
void write_shape(PdfDocument& doc, std::string& content, const paint::Shape& shape);

// Appends one line of text centred on kPageCenterX with its baseline at
// `baseline_y`, shrunk to fit `max_width`. The text is UTF-8.
void write_text_run(PdfDocument& doc, std::string& content, std::string_view text, std::size_t face, float size,
                    float baseline_y, float max_width);

// Draws one character with its origin at (x, y) on the baseline, creating
// its glyph object on first use; white space and unmapped characters draw
// nothing.
void write_glyph_xobject(PdfDocument& doc, std::string& content, std::size_t face, char32_t c, float x, float y,
                         float size);

// Paints the current path, which begins at `path_start` in the content:
// black strokes, fills black or, when light (red above 220), white. A white
// fill is set before the path and back to black after it.
void write_paint(std::string& content, paint::Color fill, float stroke_width, std::size_t path_start);

void write_ellipse(std::string& content, paint::Color fill, float cx, float cy, float rx, float ry,
                   float stroke_width);

}  // namespace exporting::pdf
