// Points and rectangles in points (window or layout coordinates, y downwards),
// shared by the painter and the UI layer (ui/geometry.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace paint {

// Equality compares the floats exactly, with no tolerance, so a vector holding a NaN is not even
// equal to itself.
struct Vec2 {
  float x = 0, y = 0;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
  // std::hypot avoids the overflow that squaring large coordinates could cause.
  float length() const { return std::hypot(x, y); }
};

// Corners are kept as given and never put in order, so min may exceed max and the sizes may be
// negative. Callers that need a real area test is_positive().
struct Rect {
  Vec2 min, max;

  static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect from_center_size(Vec2 c, Vec2 size) {
    return {{c.x - size.x / 2, c.y - size.y / 2}, {c.x + size.x / 2, c.y + size.y / 2}};
  }
  // The empty rectangle that every union starts from: it covers nothing,
  // intersects nothing and its corners are not finite.
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Reversed infinities lose every min and max in a union: joined with the point (3, 4), both
    // corners become (3, 4).
    return {{inf, inf}, {-inf, -inf}};
  }
  // The neutral value for intersect(), which returns the other rectangle. Its center() is NaN,
  // being the sum of opposite infinities.
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  // Strict, so a rectangle without width or height fails, and so does one with a NaN corner.
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  bool is_finite() const {
    return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y);
  }
  // Edges that touch count as intersecting.
  constexpr bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  constexpr Rect intersect(const Rect& o) const {
    // Disjoint rectangles give a reversed result: x from 0 to 10 against 20 to 30 yields min 20
    // and max 10, a width of -10.
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect union_with(Vec2 p) const {
    return {{std::min(min.x, p.x), std::min(min.y, p.y)}, {std::max(max.x, p.x), std::max(max.y, p.y)}};
  }
  constexpr Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  // Not clamped: a width of 10 shrunk by 6 becomes -2.
  constexpr Rect shrink(float d) const { return expand(-d); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  // Edges included.
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace paint
