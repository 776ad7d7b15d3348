// A glyph of the music font fitted into a box: the score's marks and the
// note and rest glyphs of the tool buttons and keys.
#pragma once

#include <string_view>

#include "paint/geometry.h"
#include "paint/painter.h"
#include "paint/text.h"

namespace score_view {

// Lays the text out in the family "Music", scaled so that it keeps its
// proportions and is no larger than the box either way, and paints it
// centred in the box. An empty text paints nothing.
void paint_music_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, std::string_view text,
                       paint::Rect box, paint::Color color);

}  // namespace score_view
