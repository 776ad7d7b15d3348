/*
 * Paints one fixed picture through whichever painter and text measurer the caller passes, so that
 * recorded and on-screen results can be compared. The basic shapes come first, then the four chord
 * symbols, each laid out, centred in its slot and clipped to it. Nothing is kept between calls, so
 * painting twice with the same measurer gives the same shapes in the same order, which the tests
 * rely on.
 */
#include "scene.h"

#include <algorithm>

namespace scene {

std::array<ChordCell, 4> chord_cells() {
  using chart_view::ChordSymbol;
  // The four slots are distinct and do not overlap, and the atlas test counts each as a clip
  // rectangle of its own. The last cell carries C, #, 9 and E although it reads N.C.; the
  // recording test expects a single run from it, so these must not be painted.
  return {{
      {"B\u266D7(\u266D9,\u266F11)/F", ChordSymbol{false, "B", "b", "7", {"b9", "#11"}, "F"}, {{20, 215}, {330, 300}}},
      {"D\u22127", ChordSymbol{false, "D", "", "\u22127", {}, std::nullopt}, {{340, 215}, {620, 300}}},
      {"C\u03947", ChordSymbol{false, "C", "", "\u03947", {}, std::nullopt}, {{20, 305}, {330, 390}}},
      {"N.C.", ChordSymbol{true, "C", "#", "", {"9"}, "E"}, {{340, 305}, {620, 390}}},
  }};
}

// Centres the layout by halving the space left over: a 110 x 45 layout in a 310 x 85 slot starts
// 100 right and 20 down. One larger than its slot starts at the slot's corner, so the clip cuts
// its right or bottom end and not its beginning.
paint::Vec2 chord_origin(const ChordCell& cell, const chart_view::ChordLayout& layout) {
  const paint::Vec2 slot = cell.slot.size();
  return cell.slot.min + paint::Vec2{std::max((slot.x - layout.size.x) / 2, 0.0f), std::max((slot.y - layout.size.y) / 2, 0.0f)};
}

void paint_scene(paint::Painter& painter, const paint::TextMeasurer& measurer) {
  using paint::Vec2;
  const paint::Stroke ink2{2, kInk};
  const paint::Stroke ink3{3, kInk};

  painter.rect(kRedRect, 6, kRed, ink2, paint::StrokeAlign::Inside);
  // The clip applies to this temporary painter only; the shapes after it use the full canvas
  // again.
  painter.with_clip_rect(kBlueClip).rect_filled(kBlueRect, 0, kBlue);
  painter.circle({340, 55}, 30, kGreen, ink3);
  painter.ellipse({470, 55}, {50, 25}, kOrange, {});
  painter.circle_stroke({580, 55}, 20, ink2);

  painter.line_segment({20, 120}, {200, 120}, {4, kInk});
  painter.line_segment({20, 140}, {200, 170}, {1.5f, kInk});
  painter.convex_polygon({{240, 110}, {300, 170}, {220, 170}}, kPurple, ink2);
  painter.line({{320, 110}, {360, 170}, {400, 110}}, ink3);
  painter.quadratic_bezier({Vec2{420, 170}, Vec2{470, 100}, Vec2{520, 170}}, false, paint::Color::transparent(), ink3);
  painter.quadratic_bezier({Vec2{420, 200}, Vec2{470, 150}, Vec2{520, 200}}, true, kOrange, {});
  painter.cubic_bezier({Vec2{540, 170}, Vec2{560, 100}, Vec2{600, 200}, Vec2{620, 110}}, false,
                       paint::Color::transparent(), ink2);

  paint::Mesh mesh;
  mesh.vertices = {{{20, 180}, {}, kRed}, {{120, 180}, {}, kGreen}, {{70, 210}, {}, kBlue}};
  mesh.indices = {0, 1, 2};
  painter.mesh(std::move(mesh));

  painter.text({150, 180}, paint::layout_shared(measurer, "Varnok paints", {paint::FontFamily::Proportional, 18, kInk}));

  for (const ChordCell& cell : chord_cells()) {
    const chart_view::ChordLayout layout = chart_view::chord_layout_job(measurer, cell.chord, kChordSize, kInk);
    const Vec2 origin = chord_origin(cell, layout);
    // Derived from the caller's painter for each cell. Narrowing the previous cell's clip instead
    // would leave an empty area, since the slots do not overlap.
    paint::Painter clipped = painter.with_clip_rect(cell.slot);
    for (const chart_view::ChordPiece& piece : layout.pieces) clipped.text(origin + piece.offset, piece.layout);
  }
}

}  // namespace scene
