// The shapes a painter records: what the views painted, kept as geometry so
// that the screen tessellates them and the PDF writer turns them into
// operators. Every recorded shape carries the clip rectangle it was painted
// with; visual_bounds tells what it covers, stroke widths included.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "paint/color.h"
#include "paint/geometry.h"
#include "paint/text.h"

namespace paint {

struct Circle {
  Vec2 center;
  float radius = 0;
  Color fill;
  Stroke stroke;
  friend bool operator==(const Circle&, const Circle&) = default;
};

struct Ellipse {
  Vec2 center;
  Vec2 radius;
  Color fill;
  Stroke stroke;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};

struct LineSegment {
  std::array<Vec2, 2> points;
  Stroke stroke;
  friend bool operator==(const LineSegment&, const LineSegment&) = default;
};

// A polyline, or a polygon when closed. A fill needs a convex polygon.
struct Path {
  std::vector<Vec2> points;
  bool closed = false;
  Color fill;
  Stroke stroke;
  friend bool operator==(const Path&, const Path&) = default;
};

// The stroke is centred on the rectangle's edge.
struct RectShape {
  Rect rect;
  float rounding = 0;
  Color fill;
  Stroke stroke;
  friend bool operator==(const RectShape&, const RectShape&) = default;
};

// A laid-out text with its top-left corner at pos, drawn in color.
struct Text {
  Vec2 pos;
  std::shared_ptr<const TextLayout> layout;
  Color color;
  friend bool operator==(const Text& a, const Text& b) {
    if (a.pos != b.pos || a.color != b.color) return false;
    if (a.layout == b.layout) return true;
    return a.layout && b.layout && *a.layout == *b.layout;
  }
};

struct QuadraticBezier {
  std::array<Vec2, 3> points;
  bool closed = false;
  Color fill;
  Stroke stroke;
  friend bool operator==(const QuadraticBezier&, const QuadraticBezier&) = default;
};

struct CubicBezier {
  std::array<Vec2, 4> points;
  bool closed = false;
  Color fill;
  Stroke stroke;
  friend bool operator==(const CubicBezier&, const CubicBezier&) = default;
};

// 0 is no texture: the triangles are drawn in their vertex colours.
using TextureId = std::uint64_t;

struct Vertex {
  Vec2 pos;
  Vec2 uv;
  Color color;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

struct Mesh {
  std::vector<std::uint32_t> indices;  // three per triangle
  std::vector<Vertex> vertices;
  TextureId texture = 0;
  friend bool operator==(const Mesh&, const Mesh&) = default;
};

using Shape = std::variant<Circle, Ellipse, LineSegment, Path, RectShape, Text, QuadraticBezier, CubicBezier, Mesh>;

struct ClippedShape {
  Rect clip;
  Shape shape;
  friend bool operator==(const ClippedShape&, const ClippedShape&) = default;
};

using ShapeList = std::vector<ClippedShape>;

// What the shape covers when painted, stroke widths included; Rect::nothing()
// for a shape that paints nothing (no visible fill, stroke, ink or triangle).
Rect visual_bounds(const Shape& shape);

// Every colour of the shape (fills, strokes, text, vertices) at `opacity`
// (0 to 1) of itself: the premultiplied channels scaled alike.
void multiply_opacity(Shape& shape, float opacity);
Color multiply_opacity(Color color, float opacity);

// Polylines through the curves, within `tolerance` points of them, first and
// last control points included.
std::vector<Vec2> flatten(const QuadraticBezier& curve, float tolerance);
std::vector<Vec2> flatten(const CubicBezier& curve, float tolerance);
void flatten_into(const QuadraticBezier& curve, float tolerance, std::vector<Vec2>& out);
void flatten_into(const CubicBezier& curve, float tolerance, std::vector<Vec2>& out);

}  // namespace paint
