/*
 * Measures, fades and flattens recorded shapes. Bounding and fading each visit the shape variant
 * with a function object, so the alternative it holds picks the work. A curve's box comes from its
 * end points plus the points where a derivative vanishes, while flattening takes a segment count
 * from the second derivative and evaluates the same curve formulas at even steps. No state is kept
 * between calls: boxes and polylines are computed afresh, and the fade changes the shape it is
 * given in place.
 */
#include "paint/shape.h"

#include <algorithm>

#include <cmath>

namespace paint {

namespace {

float half_stroke(const Stroke& s) { return s.is_visible() ? s.width / 2 : 0; }

// The union starts from Rect::nothing(), so an n of 0 returns that.
Rect points_bounds(const Vec2* p, std::size_t n) {
  Rect r = Rect::nothing();
  for (std::size_t i = 0; i < n; ++i) r = r.union_with(p[i]);
  return r;
}

// Adds the curve's points at the parameter values in (0, 1) where one
// coordinate of its derivative a t^2 + b t + c vanishes.
template <class Eval>
Rect add_extrema(Rect r, float a, float b, float c, Eval eval) {
  // The ends t = 0 and t = 1 are left out because the callers have already put those points in r.
  auto add = [&](float t) {
    if (t > 0 && t < 1) r = r.union_with(eval(t));
  };
  // With a near 0 the quadratic formula would divide by almost nothing, so b t + c = 0 is solved
  // instead. If b vanishes too, there is no single turning point to add.
  if (std::fabs(a) < 1e-12f) {
    if (std::fabs(b) > 1e-12f) add(-c / b);
    return r;
  }
  const float disc = b * b - 4 * a * c;
  // Without a real root the coordinate runs one way along the whole curve, so its end points
  // already bound it.
  if (disc < 0) return r;
  const float s = std::sqrt(disc);
  add((-b + s) / (2 * a));
  add((-b - s) / (2 * a));
  return r;
}

Vec2 eval_quadratic(const std::array<Vec2, 3>& p, float t) {
  const float u = 1 - t;
  return p[0] * (u * u) + p[1] * (2 * u * t) + p[2] * (t * t);
}

Vec2 eval_cubic(const std::array<Vec2, 4>& p, float t) {
  const float u = 1 - t;
  return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}

// The box hugs the curve, not its control points: y values 0, 10, 0 give b = -20 and c = 10, so t
// = 0.5 and an extreme of 5, not 10.
Rect curve_bounds(const QuadraticBezier& q) {
  const auto& p = q.points;
  Rect r = Rect::nothing().union_with(p[0]).union_with(p[2]);
  auto eval = [&](float t) { return eval_quadratic(p, t); };
  // B'(t) / 2 = (p0 - 2 p1 + p2) t + (p1 - p0)
  r = add_extrema(r, 0, p[0].x - 2 * p[1].x + p[2].x, p[1].x - p[0].x, eval);
  r = add_extrema(r, 0, p[0].y - 2 * p[1].y + p[2].y, p[1].y - p[0].y, eval);
  return r;
}

// Four control points can still lead to the linear branch of add_extrema: x values 0, 10, 10, 0
// give a = 0, b = -20 and k = 10, so t = 0.5 and an extreme of 7.5.
Rect curve_bounds(const CubicBezier& c) {
  const auto& p = c.points;
  Rect r = Rect::nothing().union_with(p[0]).union_with(p[3]);
  auto eval = [&](float t) { return eval_cubic(p, t); };
  // B'(t) / 3 = a t^2 + b t + c
  auto coeffs = [&](float p0, float p1, float p2, float p3, float& a, float& b, float& k) {
    a = p3 - 3 * p2 + 3 * p1 - p0;
    b = 2 * (p2 - 2 * p1 + p0);
    k = p1 - p0;
  };
  float a, b, k;
  coeffs(p[0].x, p[1].x, p[2].x, p[3].x, a, b, k);
  r = add_extrema(r, a, b, k, eval);
  coeffs(p[0].y, p[1].y, p[2].y, p[3].y, a, b, k);
  r = add_extrema(r, a, b, k, eval);
  return r;
}

bool filled(Color fill) { return !fill.is_transparent(); }

// Needs an overload for each alternative of Shape; std::visit does not compile if one is lacking.
// Since half_stroke is 0 for an invisible stroke, a shape with only a fill is not widened.
struct Bounds {
  Rect operator()(const Circle& s) const {
    if (!filled(s.fill) && !s.stroke.is_visible()) return Rect::nothing();
    const float r = s.radius + half_stroke(s.stroke);
    return Rect::from_center_size(s.center, {2 * r, 2 * r});
  }
  Rect operator()(const Ellipse& s) const {
    if (!filled(s.fill) && !s.stroke.is_visible()) return Rect::nothing();
    const float h = half_stroke(s.stroke);
    return Rect::from_center_size(s.center, {2 * (s.radius.x + h), 2 * (s.radius.y + h)});
  }
  Rect operator()(const LineSegment& s) const {
    if (!s.stroke.is_visible()) return Rect::nothing();
    return points_bounds(s.points.data(), 2).expand(half_stroke(s.stroke));
  }
  Rect operator()(const Path& s) const {
    // Fewer than three points enclose no area, so such a path counts only through its stroke.
    const bool fill = filled(s.fill) && s.points.size() >= 3;
    if (s.points.empty() || (!fill && !s.stroke.is_visible())) return Rect::nothing();
    return points_bounds(s.points.data(), s.points.size()).expand(half_stroke(s.stroke));
  }
  Rect operator()(const RectShape& s) const {
    if (!filled(s.fill) && !s.stroke.is_visible()) return Rect::nothing();
    return s.rect.expand(half_stroke(s.stroke));
  }
  Rect operator()(const Text& s) const {
    if (!s.layout || !s.layout->ink.is_finite() || s.color.is_transparent()) return Rect::nothing();
    // Ink may reach outside the line boxes, so the two are joined first, both in layout
    // coordinates, and then moved to the text's position.
    return s.layout->rect().union_with(s.layout->ink).translate(s.pos);
  }
  Rect operator()(const QuadraticBezier& s) const {
    if (!filled(s.fill) && !s.stroke.is_visible()) return Rect::nothing();
    return curve_bounds(s).expand(half_stroke(s.stroke));
  }
  Rect operator()(const CubicBezier& s) const {
    if (!filled(s.fill) && !s.stroke.is_visible()) return Rect::nothing();
    return curve_bounds(s).expand(half_stroke(s.stroke));
  }
  Rect operator()(const Mesh& s) const {
    // Triangles with an index past the vertices are not drawn.
    Rect r = Rect::nothing();
    const std::size_t n = s.vertices.size();
    // Adding to t, rather than subtracting from size(), avoids unsigned wrap-around on a short
    // list; an incomplete triple at the end is left out.
    for (std::size_t t = 0; t + 3 <= s.indices.size(); t += 3) {
      const std::uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
      if (a >= n || b >= n || c >= n) continue;
      r = r.union_with(s.vertices[a].pos).union_with(s.vertices[b].pos).union_with(s.vertices[c].pos);
    }
    return r;
  }
};

// Segment count that keeps a uniform subdivision within the tolerance, given
// the largest magnitude of the curve's second derivative.
std::size_t segments_for(float second_derivative, float divisor, float tolerance) {
  constexpr std::size_t kMax = 1024;
  // The negated test also catches a NaN tolerance, which then yields a single segment.
  if (!(tolerance > 0) || !std::isfinite(second_derivative)) return 1;
  // A chord over 1/n of the range strays by at most M / (divisor n^2). Solved for n, M = 40,
  // divisor 8 and tolerance 0.1 give sqrt(50) = 7.07, hence 8 segments.
  const float n = std::ceil(std::sqrt(second_derivative / (divisor * tolerance)));
  // A second derivative of 0 gives n = 0, but a straight curve still needs one segment.
  if (!(n >= 1)) return 1;
  // The cap comes before the cast because converting a float too large for the integer type is
  // undefined.
  return n > kMax ? kMax : static_cast<std::size_t>(n);
}

float length(Vec2 v) { return std::hypot(v.x, v.y); }

}  // namespace

Rect visual_bounds(const Shape& shape) { return std::visit(Bounds{}, shape); }

Color multiply_opacity(Color c, float opacity) {
  const float f = std::clamp(opacity, 0.0f, 1.0f);
  // Adding 0.5 before the truncation rounds to nearest: 255 at 0.5 is 127.5 and becomes 128. With
  // f clamped to 1 the result cannot pass 255.
  auto scale = [f](std::uint8_t v) { return static_cast<std::uint8_t>(v * f + 0.5f); };
  return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

namespace {

// The template serves the alternatives that have both a fill and a stroke; for the others the
// plain overloads are the better match.
struct Fade {
  float f;
  void colour(Color& c) const { c = multiply_opacity(c, f); }
  template <class S>
  void operator()(S& s) const {
    colour(s.fill);
    colour(s.stroke.color);
  }
  void operator()(LineSegment& s) const { colour(s.stroke.color); }
  // Only the shape's own colour changes; the layout is const and may be shared with other texts.
  void operator()(Text& s) const { colour(s.color); }
  void operator()(Mesh& m) const {
    for (Vertex& v : m.vertices) colour(v.color);
  }
};

}  // namespace

void multiply_opacity(Shape& shape, float opacity) {
  // Full opacity would round each channel back to itself, so the visit is skipped.
  if (opacity >= 1) return;
  std::visit(Fade{opacity}, shape);
}

// Appends without clearing out, so callers can reuse storage or gather several curves. The n
// segments add n + 1 points, and the ends are copied rather than evaluated, so curves that share
// an end point meet exactly.
void flatten_into(const QuadraticBezier& curve, float tolerance, std::vector<Vec2>& out) {
  const auto& p = curve.points;
  // |B''| = 2 |p0 - 2 p1 + p2|; a chord of parameter span h strays |B''| h^2 / 8.
  const std::size_t n = segments_for(2 * length(p[0] - p[1] * 2 + p[2]), 8, tolerance);
  out.push_back(p[0]);
  for (std::size_t i = 1; i < n; ++i) out.push_back(eval_quadratic(p, static_cast<float>(i) / n));
  out.push_back(p[2]);
}

// A cubic's second derivative runs linearly between its two end values, so the larger of them
// holds for the whole curve and one even step suffices.
void flatten_into(const CubicBezier& curve, float tolerance, std::vector<Vec2>& out) {
  const auto& p = curve.points;
  // |B''| is at most 6 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|).
  const float m = 6 * std::max(length(p[0] - p[1] * 2 + p[2]), length(p[1] - p[2] * 2 + p[3]));
  const std::size_t n = segments_for(m, 8, tolerance);
  out.push_back(p[0]);
  for (std::size_t i = 1; i < n; ++i) out.push_back(eval_cubic(p, static_cast<float>(i) / n));
  out.push_back(p[3]);
}

std::vector<Vec2> flatten(const QuadraticBezier& curve, float tolerance) {
  std::vector<Vec2> out;
  flatten_into(curve, tolerance, out);
  return out;
}

std::vector<Vec2> flatten(const CubicBezier& curve, float tolerance) {
  std::vector<Vec2> out;
  flatten_into(curve, tolerance, out);
  return out;
}

}  // namespace paint
