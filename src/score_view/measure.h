// The element model of one measure on one staff: voices, chord groups, stems,
// beams, seconds and accidentals, as `paint_measure` builds it every frame.
// Each step is a function returning plain records, so the rules can be read
// (and tested) without painting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chart.h"
#include "notation/measure.h"
#include "notation/note_value.h"
#include "paint/color.h"
#include "score_view/score_edit.h"
#include "score_view/tick_map.h"

namespace score_view {

// A beamed run of consecutive chord groups of one voice.
struct Beam {
  std::vector<std::size_t> groups;  // indices into the voice's groups
  float start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  bool stem_up = true;

  // The beam line's y at x.
  float y_at(float x) const;
};

// One voice's groups and beams, after the stem and beam rules ran.
struct VoiceModel {
  std::uint8_t voice = 0;
  std::vector<ChordGroup> groups;
  std::vector<Beam> beams;
};

// The beat in ticks: 1920/D, times three for compound meters (N a multiple
// of 3 above 3); 480 without a time signature.
std::uint32_t measure_beat(const model::Chart& chart, std::size_t measure);

// The voices of the staff's notes and rests, ascending; {0} when none.
std::vector<std::uint8_t> measure_voices(const notation::MeasureNotation& notation, std::size_t staff);

// Steps and alterations (C0 = 0, seven per octave).
int natural_pitch(int step);
std::int8_t key_alteration(int step, std::int8_t fifths);
std::int16_t note_step(const notation::MidiNote& note, std::int8_t fifths);

// Chord groups of one voice (notes of one start), ordered by tick, with their
// stem directions and the shift of a group that shares a pitch with a lower
// voice at another length. `drag` draws its note at the dragged step.
std::vector<ChordGroup> chord_groups(const notation::MeasureNotation& notation, std::size_t measure,
                                     std::size_t staff, std::uint8_t voice, const MeasureFrame& frame,
                                     std::int8_t fifths, const std::optional<NoteDrag>& drag, bool several_voices);

// Beams over runs of eighths and shorter inside one beat; the groups of a run
// take its index and direction.
std::vector<Beam> beam_groups(std::vector<ChordGroup>& groups, const MeasureFrame& frame, std::uint32_t beat,
                              bool several_voices);

// Everything above for one voice.
VoiceModel voice_model(const model::Chart& chart, std::size_t measure, std::size_t staff, std::uint8_t voice,
                       const MeasureFrame& frame, const std::optional<NoteDrag>& drag, bool several_voices);

// A group's notes in drawing order (by step, ascending for stem up), each
// with its horizontal offset: seconds go to the other side of the stem.
struct PlacedNote {
  std::size_t note = 0;
  std::int16_t step = 0;
  float offset = 0;
};
std::vector<PlacedNote> place_notes(const ChordGroup& group, float u);

// The accidentals one voice has written so far in the measure.
class AccidentalMemory {
 public:
  // The alteration to show for a note of `alteration` at `step` (none when
  // the key or an earlier accidental already says so); remembers it.
  std::optional<std::int8_t> write(std::int16_t step, std::int8_t alteration, std::int8_t fifths);

 private:
  std::vector<std::pair<std::int16_t, std::int8_t>> seen_;
};

// A colour at n % opacity: linear RGB with alpha 1, all four times n/100.
paint::Color at_opacity(paint::Color color, float percent);

// "F♯4": the letter, the accidental of the alteration, the octave.
std::string pitch_name(int step, int alteration);
// "Dotted quarter note" and the rest, in note-value order.
std::string_view value_name(notation::NoteDuration value);

}  // namespace score_view
