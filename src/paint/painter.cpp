/*
 * Turns drawing calls into Shape values and passes them through add(), which applies visibility
 * and opacity and then serves the painter's one target. A recording painter stores the shape with
 * its clip; a screen painter draws it at once and may keep it in the target's record as well.
 * Point lists of drawn paths return to the screen target's spares, from which the initializer-list
 * overloads take them again.
 */
#include "paint/painter.h"

#include <cassert>
#include <utility>

#include "paint/screen.h"

namespace paint {

// Only the address is kept, so the list must outlive the painter and its copies.
Painter Painter::recording(ShapeList& out, Rect clip) { return Painter(&out, nullptr, clip); }

Painter Painter::screen(ScreenTarget& target, Rect clip) { return Painter(nullptr, &target, clip); }

// The copy also carries visibility and opacity; later changes to either painter leave the other
// alone.
Painter Painter::with_clip_rect(Rect clip) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(clip);
  return p;
}

void Painter::add(Shape shape) {
  if (!visible_) return;
  assert((record_ != nullptr) != (screen_ != nullptr) && "a painter has exactly one target");
  if (opacity_ <= 0) return;
  // The qualifier is needed because the member multiply_opacity hides the free function.
  paint::multiply_opacity(shape, opacity_);
  if (record_) {
    record_->push_back({clip_, std::move(shape)});
  } else if (ShapeList* keep = screen_->record) {
    // Drawn, then kept as it is rather than copied.
    screen_->record = nullptr;
    // With record cleared, draw_shape does not push a copy of its own. Drawing comes before the
    // move below, which empties the shape.
    draw_shape(*screen_, clip_, shape);
    screen_->record = keep;
    keep->push_back({clip_, std::move(shape)});
  } else {
    draw_shape(*screen_, clip_, shape);
    // The point list goes back to the spares for the next path.
    if (auto* path = std::get_if<Path>(&shape); path && screen_->spare_points && path->points.capacity() > 0 &&
                                                screen_->spare_points->size() < kMaxSparePointLists) {
      screen_->spare_points->push_back(std::move(path->points));
    }
  }
}

void Painter::rect(Rect r, float rounding, Color fill, Stroke stroke, StrokeAlign align) {
  // The recorded stroke is always centred, so screen and export agree.
  const float h = stroke.is_visible() ? stroke.width / 2 : 0;
  if (align == StrokeAlign::Inside) {
    // The centred stroke's outer edge must land on the given edge: with width 2, a side from 0 to
    // 10 becomes 1 to 9 and a rounding of 4 becomes 3.
    r = r.shrink(h);
    rounding = std::max(rounding - h, 0.0f);
  } else if (align == StrokeAlign::Outside) {
    r = r.expand(h);
    // Square corners stay square; only an existing rounding grows with the rectangle.
    rounding = rounding > 0 ? rounding + h : 0;
  }
  add(RectShape{r, rounding, fill, stroke});
}

void Painter::rect_filled(Rect r, float rounding, Color fill) { add(RectShape{r, rounding, fill, {}}); }

void Painter::rect_stroke(Rect r, float rounding, Stroke stroke, StrokeAlign align) {
  rect(r, rounding, Color::transparent(), stroke, align);
}

void Painter::circle(Vec2 center, float radius, Color fill, Stroke stroke) {
  add(Circle{center, radius, fill, stroke});
}

void Painter::circle_filled(Vec2 center, float radius, Color fill) { add(Circle{center, radius, fill, {}}); }

void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) {
  add(Circle{center, radius, Color::transparent(), stroke});
}

void Painter::ellipse(Vec2 center, Vec2 radius, Color fill, Stroke stroke) {
  add(Ellipse{center, radius, fill, stroke});
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) { add(LineSegment{{a, b}, stroke}); }

void Painter::line(std::vector<Vec2> points, Stroke stroke) {
  add(Path{std::move(points), false, Color::transparent(), stroke});
}

void Painter::convex_polygon(std::vector<Vec2> points, Color fill, Stroke stroke) {
  add(Path{std::move(points), true, fill, stroke});
}

std::vector<Vec2> Painter::spare_points(std::initializer_list<Vec2> points) const {
  std::vector<Vec2> out;
  if (screen_ && screen_->spare_points && !screen_->spare_points->empty()) {
    out = std::move(screen_->spare_points->back());
    screen_->spare_points->pop_back();
  }
  // assign() reuses the capacity of a recycled list and replaces its old points. Without a spare
  // it fills a new vector.
  out.assign(points);
  return out;
}

// spare_points() returns a vector, which selects the vector overload rather than this one again.
void Painter::line(std::initializer_list<Vec2> points, Stroke stroke) { line(spare_points(points), stroke); }

void Painter::convex_polygon(std::initializer_list<Vec2> points, Color fill, Stroke stroke) {
  convex_polygon(spare_points(points), fill, stroke);
}

void Painter::quadratic_bezier(std::array<Vec2, 3> points, bool closed, Color fill, Stroke stroke) {
  add(QuadraticBezier{points, closed, fill, stroke});
}

void Painter::cubic_bezier(std::array<Vec2, 4> points, bool closed, Color fill, Stroke stroke) {
  add(CubicBezier{points, closed, fill, stroke});
}

void Painter::text(Vec2 pos, std::shared_ptr<const TextLayout> layout) {
  if (!layout) return;
  // Read before the layout is moved: inside the braces below, the move would come first and leave
  // the pointer null.
  const Color color = layout->format.color;
  add(Text{pos, std::move(layout), color});
}

void Painter::text(Vec2 pos, std::shared_ptr<const TextLayout> layout, Color color) {
  if (!layout) return;
  add(Text{pos, std::move(layout), color});
}

void Painter::mesh(Mesh m) { add(std::move(m)); }

}  // namespace paint
