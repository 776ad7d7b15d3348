// A glyph of the music font fitted into a box: the score's marks and the
// note and rest glyphs of the tool buttons and keys.
#pragma once

#include <string_view>

#include "paint/geometry.h"
#include "paint/painter.h"
#include "paint/text.h"
#include "notation/note_value.h"
#include "score_view/tick_map.h"

namespace score_view {

// Lays the text out in the family "Music", scaled so that its ink keeps its
// proportions and is no larger than the box either way, and paints it with
// the ink centred in the box. An empty text paints nothing.
void paint_music_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, std::string_view text,
                       paint::Rect box, paint::Color color);

// The rest of a note value centred at `centre`, `d` its size (2.5u in the
// score): the SMuFL rest of the base value for quarters and shorter, a block
// on (half) or under (whole) a short line otherwise; a dot for dotted values,
// a "3" above for triplets.
void draw_rest_symbol(paint::Painter& painter, const paint::TextMeasurer& fonts, notation::NoteDuration value,
                      paint::Color color, paint::Vec2 centre, float d);

// A notehead: a tilted filled ellipse of 24 points, hollow (filled inside
// with `paper`) for the whole and half classes, flat for the whole class.
void paint_notehead(paint::Painter& painter, notation::NoteDuration value, paint::Color color, paint::Vec2 centre,
                    float u, paint::Color paper);

// The ledger lines a note at diatonic `step` needs on the frame's staff,
// centred at x: every even offset from 10 up, or from -2 down, to the note.
void ledger_lines(paint::Painter& painter, const MeasureFrame& frame, int step, paint::Color color, float x);

}  // namespace score_view
