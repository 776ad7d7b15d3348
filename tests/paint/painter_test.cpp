/*
 * Paints into a ShapeList instead of onto a screen and compares the recorded shapes with expected
 * ones, without creating an ImGui context. The first test runs the shared scene and checks order,
 * clip and geometry of the whole list. The other two paint small cases directly, to pin down how
 * stroke alignment changes a rectangle and how clips and visibility pass between painters that
 * write to one list.
 */
#include "paint/painter.h"

#include <gtest/gtest.h>

#include <variant>

#include "scene.h"
#include "support/fixed_measurer.h"

namespace {

using paint::ClippedShape;
using paint::Color;
using paint::Rect;
using paint::Vec2;

const Rect kCanvas{{0, 0}, {scene::kWidth, scene::kHeight}};

// The headless pass: the painter hands back exactly what was painted, in
// order, each shape with the clip it was painted under.
TEST(RecordingPainter, ReturnsEveryPaintedShapeWithItsClip) {
  const test_support::FixedMeasurer m;
  paint::ShapeList shapes;
  paint::Painter painter = paint::Painter::recording(shapes, kCanvas);
  scene::paint_scene(painter, m);

  const paint::Stroke ink2{2, scene::kInk}, ink3{3, scene::kInk};
  const Color none = Color::transparent();
  // Written in the order in which scene::paint_scene paints, so a shape added there needs its
  // entry here at the same position. The red rectangle's corner radius shrinks along with its
  // sides: 6 less half the stroke of 2 gives 5. Outline-only calls are recorded with a transparent
  // fill, fill-only ones with an empty stroke, and a convex polygon as a closed path.
  paint::ShapeList want = {
      // The inside stroke is recorded centred: the rectangle shrinks by half its width.
      {kCanvas, paint::RectShape{{{21, 21}, {139, 89}}, 5, scene::kRed, ink2}},
      {scene::kBlueClip, paint::RectShape{scene::kBlueRect, 0, scene::kBlue, {}}},
      {kCanvas, paint::Circle{{340, 55}, 30, scene::kGreen, ink3}},
      {kCanvas, paint::Ellipse{{470, 55}, {50, 25}, scene::kOrange, {}}},
      {kCanvas, paint::Circle{{580, 55}, 20, none, ink2}},
      {kCanvas, paint::LineSegment{{Vec2{20, 120}, Vec2{200, 120}}, {4, scene::kInk}}},
      {kCanvas, paint::LineSegment{{Vec2{20, 140}, Vec2{200, 170}}, {1.5f, scene::kInk}}},
      {kCanvas, paint::Path{{{240, 110}, {300, 170}, {220, 170}}, true, scene::kPurple, ink2}},
      {kCanvas, paint::Path{{{320, 110}, {360, 170}, {400, 110}}, false, none, ink3}},
      {kCanvas, paint::QuadraticBezier{{Vec2{420, 170}, Vec2{470, 100}, Vec2{520, 170}}, false, none, ink3}},
      {kCanvas, paint::QuadraticBezier{{Vec2{420, 200}, Vec2{470, 150}, Vec2{520, 200}}, true, scene::kOrange, {}}},
      {kCanvas, paint::CubicBezier{{Vec2{540, 170}, Vec2{560, 100}, Vec2{600, 200}, Vec2{620, 110}}, false, none, ink2}},
      {kCanvas, paint::Mesh{{0, 1, 2},
                            {{{20, 180}, {}, scene::kRed}, {{120, 180}, {}, scene::kGreen}, {{70, 210}, {}, scene::kBlue}},
                            0}},
      {kCanvas, paint::Text{{150, 180}, paint::layout_shared(m, "Varnok paints", {paint::FontFamily::Proportional, 18, scene::kInk}),
                            scene::kInk}},
  };
  // The chord texts are built with the same layout and origin functions as the scene uses. This
  // part therefore checks that the pieces arrive in order under their slot's clip, not that the
  // chord layout itself is right.
  for (const scene::ChordCell& cell : scene::chord_cells()) {
    const auto layout = chart_view::chord_layout_job(m, cell.chord, scene::kChordSize, scene::kInk);
    for (const auto& piece : layout.pieces) {
      want.push_back({cell.slot, paint::Text{scene::chord_origin(cell, layout) + piece.offset, piece.layout, scene::kInk}});
    }
  }
  // Five runs for B♭7(♭9,♯11)/F, two for D−7, two for CΔ7 (the triangle and 7), one for N.C.
  ASSERT_EQ(want.size(), 14u + 5 + 2 + 3 + 1);
  // Fatal, because the loop below indexes both lists by the same i.
  ASSERT_EQ(shapes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(shapes[i].clip, want[i].clip) << "shape " << i;
    // Compares the kind of shape separately, so that a failure tells a wrong kind from wrong
    // values within the right kind.
    EXPECT_EQ(shapes[i].shape.index(), want[i].shape.index()) << "shape " << i;
    EXPECT_TRUE(shapes[i].shape == want[i].shape) << "shape " << i;
  }
  // Every shape paints something inside its clip.
  for (const ClippedShape& s : shapes) EXPECT_TRUE(paint::visual_bounds(s.shape).intersects(s.clip));
}

// The recorded stroke is always centred on the rectangle's edge, so Inside and Outside are
// expressed by moving the edge half a stroke width, here 1, and adjusting the corner radius to
// match.
TEST(RecordingPainter, StrokeAlignmentMovesTheCentredStroke) {
  paint::ShapeList shapes;
  paint::Painter p = paint::Painter::recording(shapes);
  const Rect r{{10, 10}, {30, 20}};
  const paint::Stroke s{2, scene::kInk};
  p.rect(r, 3, scene::kRed, s, paint::StrokeAlign::Middle);
  p.rect(r, 3, scene::kRed, s, paint::StrokeAlign::Inside);
  // The radius would become 0.5 - 1, so it stops at 0 instead of going negative.
  p.rect(r, 0.5f, scene::kRed, s, paint::StrokeAlign::Inside);
  // Growing outwards by 1 turns (10, 10)-(30, 20) into (9, 9)-(31, 21) and the radius 3 into 4.
  p.rect_stroke(r, 3, s, paint::StrokeAlign::Outside);
  // A square corner stays square: radius 0 is not raised to 1 as the rule for rounded corners
  // would have it.
  p.rect_stroke(r, 0, s, paint::StrokeAlign::Outside);
  p.rect(r, 3, scene::kRed, {0, scene::kInk}, paint::StrokeAlign::Inside);  // no stroke: nothing moves
  const std::vector<paint::RectShape> want = {
      {r, 3, scene::kRed, s},
      {{{11, 11}, {29, 19}}, 2, scene::kRed, s},
      {{{11, 11}, {29, 19}}, 0, scene::kRed, s},
      {{{9, 9}, {31, 21}}, 4, Color::transparent(), s},
      {{{9, 9}, {31, 21}}, 0, Color::transparent(), s},
      {r, 3, scene::kRed, {0, scene::kInk}},
  };
  ASSERT_EQ(shapes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::get<paint::RectShape>(shapes[i].shape), want[i]) << i;
  // The outside stroke's outer edge and the inside stroke's inner edge are where they should be.
  EXPECT_EQ(paint::visual_bounds(shapes[3].shape), r.expand(2));
  // The bounds add half the stroke back to the recorded rectangle: 11 - 1 = 10 and 29 + 1 = 30, so
  // the inside stroke ends exactly at the requested edge.
  EXPECT_EQ(paint::visual_bounds(shapes[1].shape), r);
}

TEST(RecordingPainter, ClipsNestAndAnInvisiblePainterDropsShapes) {
  paint::ShapeList shapes;
  paint::Painter outer = paint::Painter::recording(shapes, {{0, 0}, {100, 100}});
  // Each new clip is intersected with the current one, so nesting can only shrink it. (0, 0)-(100,
  // 100) becomes (50, 0)-(100, 60) and then (50, 10)-(90, 60).
  paint::Painter inner = outer.with_clip_rect({{50, -20}, {150, 60}}).with_clip_rect({{40, 10}, {90, 200}});
  EXPECT_EQ(inner.clip_rect(), (Rect{{50, 10}, {90, 60}}));
  // with_clip_rect returns a new painter and leaves the one it was called on unchanged.
  EXPECT_EQ(outer.clip_rect(), (Rect{{0, 0}, {100, 100}}));
  inner.circle_filled({70, 30}, 5, scene::kGreen);
  // Visibility belongs to the copy, not to the shared list: hiding this one leaves outer visible,
  // as checked at the end.
  paint::Painter hidden = outer;
  hidden.set_invisible();
  hidden.rect_filled({{0, 0}, {10, 10}}, 0, scene::kRed);
  outer.text({0, 0}, nullptr);  // no layout, nothing to paint
  // Only the inner painter's circle arrives; the hidden rectangle and the null text add no entry,
  // not even an empty one.
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].clip, (Rect{{50, 10}, {90, 60}}));
  EXPECT_TRUE(outer.is_visible());
  EXPECT_FALSE(hidden.is_visible());
}

}  // namespace
