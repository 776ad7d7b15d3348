// Points and rectangles in UI points (window coordinates, y downwards).
//
// The UI layer and the painter share one rectangle type. Its rule is the
// views' own: a rectangle holds the points of its edges (`contains` is closed
// on every side) and two rectangles whose edges touch intersect. A widget's
// visible part is `rect.intersect(clip)`; `is_positive` tells whether any of
// it is left.
#pragma once

#include "paint/geometry.h"

namespace ui {

using paint::Rect;
using paint::Vec2;

}  // namespace ui
