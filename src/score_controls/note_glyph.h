// The note-value glyph painted on buttons and keys.
#pragma once

#include "notation/note_value.h"
#include "paint/geometry.h"
#include "paint/painter.h"
#include "paint/text.h"

namespace score_controls {

// The SMuFL single note with stem up of the value's base duration (dotted
// and triplet values show their base), as UTF-8.
std::string_view note_glyph(notation::NoteDuration value);

// The glyph in the music font, fitted into the 19 × 23 box around `center`.
void paint_note_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, notation::NoteDuration value,
                      paint::Color color, paint::Vec2 center);

}  // namespace score_controls
