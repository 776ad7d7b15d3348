/*
 * Looks up a note value's music-font character in a table by its base duration and paints it in a
 * fixed box around a point.
 */
#include "score_controls/note_glyph.h"

#include <array>

#include "score_view/music_glyph.h"

namespace score_controls {

namespace {

// U+E1D2 whole, U+E1D3 half, U+E1D5 quarter, U+E1D7 eighth, U+E1D9
// sixteenth, U+E1DB thirty-second.
constexpr std::array<std::string_view, 6> kNoteGlyphs = {
    "\xEE\x87\x92", "\xEE\x87\x93", "\xEE\x87\x95", "\xEE\x87\x97", "\xEE\x87\x99", "\xEE\x87\x9B",
};
// Half of the box's width and height, taken off and added around the centre.
constexpr paint::Vec2 kHalfBox{9.5f, 11.5f};

}  // namespace

// The base's code must be 0 to 5, in the table's order.
std::string_view note_glyph(notation::NoteDuration value) { return kNoteGlyphs[value.base().code()]; }

void paint_note_glyph(paint::Painter& painter, const paint::TextMeasurer& fonts, notation::NoteDuration value,
                      paint::Color color, paint::Vec2 center) {
  score_view::paint_music_glyph(painter, fonts, note_glyph(value), {center - kHalfBox, center + kHalfBox}, color);
}

}  // namespace score_controls
