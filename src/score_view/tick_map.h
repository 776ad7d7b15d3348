// Ticks of a measure to x positions and back, rest placement, pointer
// snapping and hit tests.
//
// A measure is spaced by events, not by time: its anchor ticks spread evenly
// across the usable width and ticks between two anchors sit proportionally
// inside their interval. All staves of a measure share the anchors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "notation/measure.h"
#include "notation/note_value.h"
#include "ui/geometry.h"

namespace ui {
class Context;
}

namespace score_view {

// One measure of one staff on its system, in points: where its content
// lies, built by the systems painter and read by the measure painter and
// the tick mapping.
struct MeasureFrame {
  std::vector<std::uint32_t> anchors;  // the measure's anchors, ascending, distinct
  float left = 0;    // slot left + repeat-start room + change room
  float top = 0;     // the staff's top line
  float right = 0;   // slot right - repeat-end room
  float bottom = 0;  // top + 4u, the bottom line
  float u = 10;                 // staff space
  std::uint32_t ticks = 1920;   // measure length
  float above = 0;              // the system's room above this staff
  float below = 0;              // and below it
  std::uint16_t clef_offset = 30;  // bottom-line step of the clef in force
};

// Notes of one staff and voice sharing a start and value, drawn as one chord.
struct ChordGroup {
  std::uint32_t start = 0;
  notation::NoteDuration value;
  std::size_t staff = 0;
  std::uint8_t voice = 0;
  float x = 0;
  std::vector<std::size_t> notes;  // indices into the measure's notes
  std::vector<ui::Rect> rects;     // the heads, for hit tests
  // The measure painter's element model: each note's diatonic step (beside
  // `notes`), the stem direction and the group's beam in its voice.
  std::vector<std::int16_t> steps;
  bool stem_up = true;
  std::optional<std::size_t> beam;
};

float tick_to_x(const MeasureFrame& f, std::uint32_t tick);
ui::Vec2 rest_position(const MeasureFrame& f, std::uint32_t tick, notation::NoteDuration value);
std::uint32_t x_to_tick(const MeasureFrame& f, notation::NoteDuration value, float x);

std::optional<std::uint32_t> nearer_end_tick(const MeasureFrame& f, float pointer_x,
                                             std::optional<std::uint32_t> best, std::uint32_t candidate);
std::optional<std::uint32_t> end_tick_near_x(const MeasureFrame& f, ui::Vec2 pointer,
                                             std::span<const notation::MidiNote> notes,
                                             std::span<const notation::Rest> rests, std::size_t staff,
                                             std::uint8_t voice);

const ChordGroup* nearest_chord(std::span<const ChordGroup> groups, float x);
bool item_hit(std::span<const ui::Rect> rects, ui::Vec2 p);

bool primary_clicked(const ui::Context& ctx);
bool primary_down(const ui::Context& ctx);

}  // namespace score_view
