// What the score keys need beyond the editor: the Tab key, the notes of a
// chart in reading order and the written step of an octave move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/chart.h"
#include "ui/context.h"

namespace app_score {

// Consumes Tab without modifiers, else Shift+Tab; true when one was pressed.
bool tab_pressed(ui::Context& ctx);

// One note of the chart with the keys it is ordered by.
struct NotePosition {
  std::size_t bar = 0;
  std::uint64_t staff = 0;
  std::uint32_t start = 0;
  std::uint8_t pitch = 0;
  std::size_t note = 0;  // index in the bar's notes
  friend bool operator==(const NotePosition&, const NotePosition&) = default;
};

// Every note of the chart, sorted by bar, staff, start and pitch; notes equal
// in all four keep the order of their bar's note list.
std::vector<NotePosition> collect_note_positions(const model::Chart& chart);

// The note's written step (its spelling, else the default spelling of its
// pitch in `fifths`) moved by `octaves` octaves.
std::int16_t note_step_octave(const notation::MidiNote& note, std::int8_t fifths, int octaves);

}  // namespace app_score
