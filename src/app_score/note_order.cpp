/*
 * One helper consumes a Tab press, one flattens the chart's nested note lists into a sorted list
 * of positions, and one moves a written step by octaves; none of them keeps state between calls.
 */
#include "app_score/note_order.h"

#include <algorithm>
#include <tuple>

#include "notation/spelling.h"

namespace app_score {

bool tab_pressed(ui::Context& ctx) {
  // The empty pattern takes Shift+Tab too; the caller reads the direction
  // from the modifiers held.
  return ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Tab) ||
         ctx.input().consume_key(ui::Modifiers::shift_only(), ui::Key::Tab);
}

std::vector<NotePosition> collect_note_positions(const model::Chart& chart) {
  std::vector<NotePosition> out;
  for (std::size_t bar = 0; bar < chart.bars.size(); ++bar) {
    const auto& notes = chart.bars[bar].notation.notes;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      // The index i is taken before the sort, so it still leads back to the note in its bar's list
      // afterwards.
      out.push_back({bar, notes[i].staff, notes[i].start, notes[i].pitch, i});
    }
  }
  std::ranges::stable_sort(out, {}, [](const NotePosition& p) { return std::tuple{p.bar, p.staff, p.start, p.pitch}; });
  return out;
}

std::int16_t note_step_octave(const notation::MidiNote& note, std::int8_t fifths, int octaves) {
  const std::int16_t step = note.spelling ? *note.spelling : notation::spell_pitch(note.pitch, fifths);
  // Seven written steps make an octave: step 30 with octaves -1 gives 23.
  return static_cast<std::int16_t>(step + 7 * octaves);
}

}  // namespace app_score
