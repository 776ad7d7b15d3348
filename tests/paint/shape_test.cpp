#include "paint/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/fixed_measurer.h"

namespace {

using paint::Color;
using paint::Rect;
using paint::Stroke;
using paint::Vec2;

constexpr Color kInk = Color::hex(0x232725);
constexpr Stroke kNoStroke{};

TEST(VisualBounds, CoverFillAndHalfTheStroke) {
  struct Case {
    std::string name;
    paint::Shape shape;
    Rect want;
  };
  const Stroke two{2, kInk};
  const std::vector<Case> cases = {
      {"filled circle", paint::Circle{{10, 20}, 5, kInk, kNoStroke}, {{5, 15}, {15, 25}}},
      {"stroked circle", paint::Circle{{10, 20}, 5, Color::transparent(), two}, {{4, 14}, {16, 26}}},
      {"ellipse", paint::Ellipse{{0, 0}, {4, 2}, kInk, two}, {{-5, -3}, {5, 3}}},
      {"line", paint::LineSegment{{Vec2{0, 10}, Vec2{30, 0}}, two}, {{-1, -1}, {31, 11}}},
      {"rect", paint::RectShape{{{0, 0}, {10, 10}}, 3, kInk, {4, kInk}}, {{-2, -2}, {12, 12}}},
      {"open path", paint::Path{{{0, 0}, {10, 5}, {3, 8}}, false, Color::transparent(), two}, {{-1, -1}, {11, 9}}},
      // The curve's top is at y 5, halfway to its control point.
      {"quadratic", paint::QuadraticBezier{{Vec2{0, 0}, Vec2{10, 10}, Vec2{20, 0}}, false, Color::transparent(), two},
       {{-1, -1}, {21, 6}}},
      // An S-curve whose extremes lie well inside its control points' span.
      {"cubic", paint::CubicBezier{{Vec2{0, 0}, Vec2{0, 30}, Vec2{30, -30}, Vec2{30, 0}}, false, Color::transparent(),
                                   kNoStroke},
       {{0, 0}, {0, 0}}},  // filled in below
      {"mesh", paint::Mesh{{0, 1, 2}, {{{1, 2}, {}, kInk}, {{5, -1}, {}, kInk}, {{3, 7}, {}, kInk}, {{99, 99}, {}, kInk}}, 0},
       {{1, -1}, {5, 7}}},  // the unused vertex does not count
  };
  for (const Case& c : cases) {
    if (c.name == "cubic") continue;
    EXPECT_EQ(paint::visual_bounds(c.shape), c.want) << c.name;
  }
  // The cubic paints nothing without fill or stroke; with a stroke its box is
  // the curve's, tighter than its control points'.
  paint::CubicBezier s = std::get<paint::CubicBezier>(cases[7].shape);
  EXPECT_FALSE(paint::visual_bounds(s).is_finite());
  s.stroke = {1, kInk};
  const Rect b = paint::visual_bounds(s);
  // y(t) = 90 t (1-t)^2 - 90 t^2 (1-t) = 90 t (1-t)(1-2t); extreme at t = (3 - sqrt 3) / 6.
  const float t = (3 - std::sqrt(3.0f)) / 6;
  const float top = 90 * t * (1 - t) * (1 - 2 * t);
  EXPECT_NEAR(b.max.y, top + 0.5f, 1e-3);
  EXPECT_NEAR(b.min.y, -top - 0.5f, 1e-3);
  EXPECT_NEAR(b.min.x, -0.5f, 1e-4);
  EXPECT_NEAR(b.max.x, 30.5f, 1e-4);
}

TEST(VisualBounds, ShapesThatPaintNothingCoverNothing) {
  const std::vector<paint::Shape> shapes = {
      paint::Circle{{1, 1}, 4, Color::transparent(), kNoStroke},
      paint::RectShape{{{0, 0}, {5, 5}}, 0, Color::transparent(), {0, kInk}},
      paint::LineSegment{{Vec2{0, 0}, Vec2{4, 4}}, {2, Color::transparent()}},
      paint::Path{{}, true, kInk, {1, kInk}},
      paint::Path{{{0, 0}, {4, 4}}, true, kInk, kNoStroke},  // two points cannot be filled
      paint::Mesh{{0, 1, 7}, {{{1, 2}, {}, kInk}, {{5, -1}, {}, kInk}}, 0},  // an index past the vertices
      paint::Text{{0, 0}, nullptr, kInk},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Rect b = paint::visual_bounds(shapes[i]);
    EXPECT_FALSE(b.is_finite()) << i;
    EXPECT_FALSE(b.intersects({{-1e30f, -1e30f}, {1e30f, 1e30f}})) << i;
  }
}

TEST(VisualBounds, TextCoversItsLineBoxesAndItsInk) {
  const test_support::FixedMeasurer m;
  auto layout = paint::layout_shared(m, "ab", {paint::FontFamily::Jazz, 10, kInk});
  EXPECT_EQ(paint::visual_bounds(paint::Text{{100, 50}, layout, kInk}), (Rect{{100, 50}, {110, 62.5f}}));
  // A glyph reaching below its line box widens the box.
  auto triangle = paint::layout_shared(m, "\xEE\xA1\xB3", {paint::FontFamily::Jazz, 10, kInk});
  EXPECT_EQ(paint::visual_bounds(paint::Text{{0, 0}, triangle, kInk}), (Rect{{0, 0}, {5, 12.5f}}));
  auto spaces = paint::layout_shared(m, "  ", {paint::FontFamily::Jazz, 10, kInk});
  EXPECT_FALSE(paint::visual_bounds(paint::Text{{0, 0}, spaces, kInk}).is_finite());
  EXPECT_FALSE(paint::visual_bounds(paint::Text{{0, 0}, layout, Color::transparent()}).is_finite());
}

float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a, ap = p - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y;
  const float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0;
  const Vec2 q = a + ab * t;
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Every point of the curve lies within the tolerance of the polyline.
template <class Curve, class Eval>
void expect_within(const Curve& c, float tolerance, Eval eval) {
  const std::vector<Vec2> line = paint::flatten(c, tolerance);
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.front(), c.points.front());
  EXPECT_EQ(line.back(), c.points.back());
  for (int i = 0; i <= 1000; ++i) {
    const Vec2 p = eval(i / 1000.0f);
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k + 1 < line.size(); ++k) best = std::min(best, distance_to_segment(p, line[k], line[k + 1]));
    ASSERT_LE(best, tolerance * 1.01f) << "t " << i / 1000.0f;
  }
}

TEST(Flatten, StaysWithinTheTolerance) {
  const paint::QuadraticBezier q{{Vec2{0, 0}, Vec2{200, 300}, Vec2{400, 0}}, false, {}, {}};
  expect_within(q, 0.1f, [&](float t) {
    const float u = 1 - t;
    return q.points[0] * (u * u) + q.points[1] * (2 * u * t) + q.points[2] * (t * t);
  });
  const paint::CubicBezier c{{Vec2{0, 0}, Vec2{0, 300}, Vec2{400, -300}, Vec2{400, 0}}, false, {}, {}};
  expect_within(c, 0.1f, [&](float t) {
    const float u = 1 - t;
    return c.points[0] * (u * u * u) + c.points[1] * (3 * u * u * t) + c.points[2] * (3 * u * t * t) +
           c.points[3] * (t * t * t);
  });
  // A straight "curve" needs a single segment; a curve with a non-finite point does not loop forever.
  EXPECT_EQ(paint::flatten(paint::QuadraticBezier{{Vec2{0, 0}, Vec2{1, 1}, Vec2{2, 2}}, false, {}, {}}, 0.1f).size(), 2u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(paint::flatten(paint::CubicBezier{{Vec2{0, 0}, Vec2{nan, 1}, Vec2{2, 2}, Vec2{3, 3}}, false, {}, {}}, 0.1f).size(),
            2u);
}

}  // namespace
