// Painting on screen: shapes tessellated into a Dear ImGui draw list, text as
// quads of the font atlas's glyphs.
#pragma once

#include <vector>

#include "imgui.h"
#include "paint/font_set.h"
#include "paint/painter.h"
#include "paint/shape.h"

namespace paint {

// Where a screen painter draws. Long-lived, so its scratch buffers keep their
// capacity from frame to frame.
// At most this many spare point lists are kept.
inline constexpr std::size_t kMaxSparePointLists = 256;

struct ScreenTarget {
  ImDrawList* list = nullptr;
  const FontSet* fonts = nullptr;
  // When set, every shape drawn is also recorded here with its clip (the
  // headless pass reads back what a view painted on screen).
  ShapeList* record = nullptr;
  // Point lists of shapes let go, which painters fill again (their storage
  // kept), so a frame like the last one allocates nothing for its paths.
  std::vector<std::vector<Vec2>>* spare_points = nullptr;
  std::vector<Vec2> points;
  std::vector<ImVec2> im_points;
};

// The toolkit's straight-alpha colour; additive colours (alpha 0) do not
// exist there and become transparent.
ImU32 to_imgui(Color color);

void draw_shape(ScreenTarget& target, const Rect& clip, const Shape& shape);
void draw_shapes(ScreenTarget& target, const ShapeList& shapes);

}  // namespace paint
