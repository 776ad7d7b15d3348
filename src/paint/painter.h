// The painter every view paints through. It either records each shape with
// its clip rectangle (the pass without a window, read back by export) or
// tessellates it at once into the screen's draw list (paint/screen.h).
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

#include "paint/shape.h"

namespace paint {

struct ScreenTarget;

enum class StrokeAlign {
  Middle,   // centred on the edge
  Inside,   // within the rectangle
  Outside,  // around it
};

class Painter {
 public:
  static Painter recording(ShapeList& out, Rect clip = Rect::everything());
  static Painter screen(ScreenTarget& target, Rect clip);

  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  // A painter for the same target whose clip is this clip intersected with `clip`.
  Painter with_clip_rect(Rect clip) const;

  // An invisible painter drops every shape.
  bool is_visible() const { return visible_; }
  void set_invisible() { visible_ = false; }

  // Every shape is painted at this opacity (0 to 1) of its colours.
  float opacity() const { return opacity_; }
  void set_opacity(float opacity) { opacity_ = std::clamp(opacity, 0.0f, 1.0f); }
  void multiply_opacity(float opacity) { set_opacity(opacity_ * opacity); }

  void add(Shape shape);

  void rect(Rect rect, float rounding, Color fill, Stroke stroke, StrokeAlign align = StrokeAlign::Middle);
  void rect_filled(Rect rect, float rounding, Color fill);
  void rect_stroke(Rect rect, float rounding, Stroke stroke, StrokeAlign align = StrokeAlign::Middle);
  void circle(Vec2 center, float radius, Color fill, Stroke stroke);
  void circle_filled(Vec2 center, float radius, Color fill);
  void circle_stroke(Vec2 center, float radius, Stroke stroke);
  void ellipse(Vec2 center, Vec2 radius, Color fill, Stroke stroke);
  void line_segment(Vec2 a, Vec2 b, Stroke stroke);
  void line(std::vector<Vec2> points, Stroke stroke);
  // The same from a list written in place: the points go into a spare list
  // of the screen target when it has one.
  void line(std::initializer_list<Vec2> points, Stroke stroke);
  void convex_polygon(std::initializer_list<Vec2> points, Color fill, Stroke stroke);
  void convex_polygon(std::vector<Vec2> points, Color fill, Stroke stroke);
  void quadratic_bezier(std::array<Vec2, 3> points, bool closed, Color fill, Stroke stroke);
  void cubic_bezier(std::array<Vec2, 4> points, bool closed, Color fill, Stroke stroke);
  // The text in the colour it was laid out with, or in `color`.
  void text(Vec2 pos, std::shared_ptr<const TextLayout> layout);
  void text(Vec2 pos, std::shared_ptr<const TextLayout> layout, Color color);
  void mesh(Mesh mesh);

 private:
  Painter(ShapeList* record, ScreenTarget* screen, Rect clip) : record_(record), screen_(screen), clip_(clip) {}
  std::vector<Vec2> spare_points(std::initializer_list<Vec2> points) const;

  ShapeList* record_ = nullptr;
  ScreenTarget* screen_ = nullptr;
  Rect clip_;
  bool visible_ = true;
  float opacity_ = 1;
};

}  // namespace paint
