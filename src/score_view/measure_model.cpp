/*
 * Turns the notes of one measure into chord groups with stems and beams, and holds the pitch, key
 * and accidental arithmetic for drawing them. Notes of one voice are gathered by start tick and
 * sorted, then runs of short groups are joined under beams, which may overwrite the stem
 * directions chosen before. Note placement reads the stem direction, so it belongs after beaming.
 * Apart from the accidental memory, the functions keep no state between calls.
 */
#include "score_view/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "notation/spelling.h"
#include "score_view/rests.h"

namespace score_view {

namespace {

// Semitones above C, indexed by letter with C = 0.
constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F

// C++ division truncates toward zero, which would put steps below C0 in the wrong octave. Step -1
// gives octave -1 and letter 6 (B) here, where plain `/` and `%` would give 0 and -1.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int floor_mod(int a, int b) { return a - floor_div(a, b) * b; }

// Base classes from 3 (eighth) on carry beams: 3 gives one, 5 gives three. Zero marks a group that
// cannot join a beam.
int beam_count(notation::NoteDuration v) {
  const int cls = v.base().value;
  return cls >= 3 ? cls - 2 : 0;
}

// Stem up when the middle of the chord lies below the middle line.
bool stem_up_for(int lowest, int highest, const MeasureFrame& frame) {
  // `clef_offset` is the step of the bottom line, so the middle line is 4 steps up. Comparing the
  // sum with twice that avoids halves. With offset 30, a chord from 32 to 36 gives 68 < 68, which
  // is false: a balanced chord gets its stem down.
  return lowest + highest < 2 * (frame.clef_offset + 4);
}

// One step is half a staff space, and y grows downward, so higher steps give smaller values.
float step_y(const MeasureFrame& f, int step) {
  return f.bottom - static_cast<float>(step - f.clef_offset) * f.u / 2;
}

// Both helpers dereference the result, so a group must have at least one step; `chord_groups` adds
// one as soon as it creates a group.
std::int16_t smallest(const ChordGroup& g) { return *std::min_element(g.steps.begin(), g.steps.end()); }
std::int16_t largest(const ChordGroup& g) { return *std::max_element(g.steps.begin(), g.steps.end()); }

}  // namespace

float Beam::y_at(float x) const {
  // The floor of 1 avoids a division by zero when both ends share an x.
  const float run = std::max(end_x - start_x, 1.0f);
  return start_y + (end_y - start_y) * (x - start_x) / run;
}

std::uint32_t measure_beat(const model::Chart& chart, std::size_t measure) {
  const auto time = time_in_force(chart, measure);
  if (!time || time->denominator == 0) return 480;
  // A whole note is 1920 ticks. In 6/8 the beat is 240 * 3 = 720; 3/4 keeps 480 because the
  // numerator must exceed 3.
  std::uint32_t beat = 1920u / time->denominator;
  if (time->numerator % 3 == 0 && time->numerator > 3) beat *= 3;
  return beat;
}

std::vector<std::uint8_t> measure_voices(const notation::MeasureNotation& notation, std::size_t staff) {
  std::vector<std::uint8_t> voices;
  for (const auto& n : notation.notes) {
    if (n.staff == staff) voices.push_back(n.voice);
  }
  for (const auto& r : notation.rests) {
    if (r.staff == staff) voices.push_back(r.voice);
  }
  // `unique` drops only adjacent duplicates, so the sort has to come first.
  std::sort(voices.begin(), voices.end());
  voices.erase(std::unique(voices.begin(), voices.end()), voices.end());
  if (voices.empty()) voices.push_back(0);
  return voices;
}

// Step 30 is octave 4, letter 2 (E): 12 * 5 + 4 = 64. The added octave makes step 28 (C4) pitch
// 60.
int natural_pitch(int step) { return 12 * (floor_div(step, 7) + 1) + kLetterSemitones[floor_mod(step, 7)]; }

std::int8_t key_alteration(int step, std::int8_t fifths) {
  const int letter = floor_mod(step, 7);
  // Capped at 7, the length of the order tables. The first `count` letters in the order are the
  // altered ones: with two sharps F and C match, and with `fifths` 0 the loop does not run.
  const int count = std::min(std::abs(static_cast<int>(fifths)), 7);
  const int* order = fifths > 0 ? kSharpOrder : kFlatOrder;
  for (int i = 0; i < count; ++i) {
    if (order[i] == letter) return fifths > 0 ? 1 : -1;
  }
  return 0;
}

std::int16_t note_step(const notation::MidiNote& note, std::int8_t fifths) {
  // A stored spelling wins over the one derived from pitch and key.
  return note.spelling ? *note.spelling : notation::spell_pitch(note.pitch, fifths);
}

std::vector<ChordGroup> chord_groups(const notation::MeasureNotation& notation, std::size_t measure,
                                     std::size_t staff, std::uint8_t voice, const MeasureFrame& frame,
                                     std::int8_t fifths, const std::optional<NoteDrag>& drag, bool several_voices) {
  std::vector<ChordGroup> groups;
  const auto& notes = notation.notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    if (n.staff != staff || n.voice != voice) continue;
    // A drag replaces just the step; the start tick is unchanged, so the note stays in its chord.
    const std::int16_t step = drag && drag->bar == measure && drag->note == i ? drag->step : note_step(n, fifths);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const ChordGroup& g) { return g.start == n.start; });
    if (it == groups.end()) {
      ChordGroup g;
      g.start = n.start;
      // The first note found at a start sets the value for the whole group.
      g.value = n.duration;
      g.staff = staff;
      g.voice = voice;
      g.x = tick_to_x(frame, n.start);
      groups.push_back(std::move(g));
      // `push_back` invalidates the iterator, so it is taken anew.
      it = groups.end() - 1;
    }
    // `notes` and `steps` run in parallel; `place_notes` pairs them by index.
    it->notes.push_back(i);
    it->steps.push_back(step);
  }
  // `beam_groups` compares neighbours, so it relies on this order.
  std::stable_sort(groups.begin(), groups.end(), [](const ChordGroup& a, const ChordGroup& b) { return a.start < b.start; });
  for (ChordGroup& g : groups) {
    // With several voices the even ones point up and the odd ones down, whatever their pitch.
    g.stem_up = several_voices ? voice % 2 == 0 : stem_up_for(smallest(g), largest(g), frame);
    if (!several_voices || voice == 0) continue;
    // A unison with a lower voice at another length stands beside it.
    const bool partner = std::any_of(g.notes.begin(), g.notes.end(), [&](std::size_t i) {
      const auto& n = notes[i];
      return std::any_of(notes.begin(), notes.end(), [&](const notation::MidiNote& o) {
        return o.staff == staff && o.voice < voice && o.start == n.start && o.pitch == n.pitch &&
               o.duration != n.duration;
      });
    });
    if (partner) g.x += 1.15f * frame.u;
  }
  return groups;
}

std::vector<Beam> beam_groups(std::vector<ChordGroup>& groups, const MeasureFrame& frame, std::uint32_t beat,
                              bool several_voices) {
  std::vector<Beam> beams;
  // Zero would divide by zero in the beat test below.
  if (beat == 0) beat = 480;
  const float u = frame.u;
  std::size_t i = 0;
  while (i < groups.size()) {
    if (beam_count(groups[i].value) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // A run goes on while each group starts exactly where the previous one ends and lies in the
    // same beat as the first. With beat 480, groups of 240 ticks at 0, 240, 480 and 720 form two
    // runs of two.
    while (j < groups.size() && beam_count(groups[j].value) > 0 &&
           groups[j].start == groups[j - 1].start + groups[j - 1].value.ticks() &&
           groups[j].start / beat == groups[i].start / beat) {
      ++j;
    }
    if (j - i >= 2) {
      bool up = groups[i].stem_up;
      // A single voice takes one direction from the extremes of the whole run, so its stems agree.
      if (!several_voices) {
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (std::size_t k = i; k < j; ++k) {
          lo = std::min<int>(lo, smallest(groups[k]));
          hi = std::max<int>(hi, largest(groups[k]));
        }
        up = stem_up_for(lo, hi, frame);
      }
      const float dir = up ? 1.0f : -1.0f;
      // Where a free stem would end: 3.3 spaces past the note nearest the beam.
      auto natural_end = [&](const ChordGroup& g) { return step_y(frame, up ? largest(g) : smallest(g)) - dir * 3.3f * u; };
      auto stem_x = [&](const ChordGroup& g) { return g.x + dir * 0.53f * u; };
      Beam b;
      b.stem_up = up;
      b.start_x = stem_x(groups[i]);
      b.end_x = stem_x(groups[j - 1]);
      const float y0 = natural_end(groups[i]);
      // Limits the slope to three quarters of a space over the whole beam.
      const float rise = std::clamp(natural_end(groups[j - 1]) - y0, -0.75f * u, 0.75f * u);
      b.start_y = y0;
      b.end_y = y0 + rise;
      // Finds how far the beam must move away from the notes so that no stem gets shorter than its
      // natural length. For stems up with natural ends at y 50, 40, 50, the flat beam at 50 is 10
      // too low in the middle and moves to 40.
      float shift = 0;
      for (std::size_t k = i; k < j; ++k) {
        const float gap = b.y_at(stem_x(groups[k])) - natural_end(groups[k]);
        shift = std::max(shift, up ? gap : -gap);
      }
      b.start_y += up ? -shift : shift;
      b.end_y = b.start_y + rise;
      for (std::size_t k = i; k < j; ++k) {
        b.groups.push_back(k);
        // The beam is pushed after this loop, so the current size is its index.
        groups[k].beam = beams.size();
        groups[k].stem_up = up;
      }
      beams.push_back(std::move(b));
    }
    i = j;
  }
  return beams;
}

VoiceModel voice_model(const model::Chart& chart, std::size_t measure, std::size_t staff, std::uint8_t voice,
                       const MeasureFrame& frame, const std::optional<NoteDrag>& drag, bool several_voices) {
  VoiceModel vm;
  vm.voice = voice;
  const auto& notation = chart.bars[measure].notation;
  // Groups must exist before beams, since beaming writes the beam index and final stem direction
  // back into them.
  vm.groups = chord_groups(notation, measure, staff, voice, frame, chart.key_at(measure, staff), drag, several_voices);
  vm.beams = beam_groups(vm.groups, frame, measure_beat(chart, measure), several_voices);
  return vm;
}

std::vector<PlacedNote> place_notes(const ChordGroup& group, float u) {
  std::vector<PlacedNote> placed;
  placed.reserve(group.notes.size());
  for (std::size_t k = 0; k < group.notes.size(); ++k) placed.push_back({group.notes[k], group.steps[k], 0});
  std::stable_sort(placed.begin(), placed.end(), [&](const PlacedNote& a, const PlacedNote& b) {
    return group.stem_up ? a.step < b.step : a.step > b.step;
  });
  // A displaced note clears the way for the next one, so clusters alternate: steps 30, 31, 32 with
  // stem up get offsets 0, 1.08u, 0. A difference of 0 counts too, which separates two notes on
  // one step.
  bool displaced = false;
  for (std::size_t k = 1; k < placed.size(); ++k) {
    const bool second = !displaced && std::abs(placed[k].step - placed[k - 1].step) <= 1;
    placed[k].offset = second ? (group.stem_up ? 1.08f : -1.08f) * u : 0;
    displaced = second;
  }
  return placed;
}

// Call in reading order, as each call changes what the next expects. Memory is per step, so F4
// does not affect F5. In G major, F4 sharp shows nothing, a following F4 natural returns 0, a
// repeat of it shows nothing, and F4 sharp then returns 1.
std::optional<std::int8_t> AccidentalMemory::write(std::int16_t step, std::int8_t alteration, std::int8_t fifths) {
  auto it = std::find_if(seen_.begin(), seen_.end(), [&](const auto& e) { return e.first == step; });
  const std::int8_t expected = it != seen_.end() ? it->second : key_alteration(step, fifths);
  if (it != seen_.end()) {
    it->second = alteration;
  } else {
    seen_.emplace_back(step, alteration);
  }
  if (alteration == expected) return std::nullopt;
  return alteration;
}

paint::Color at_opacity(paint::Color c, float percent) {
  const float f = std::clamp(percent / 100.0f, 0.0f, 1.0f);
  // Scaling happens in linear light and the result is encoded again: white at 50 percent gives
  // channels of 188 with alpha 128. The colour is already multiplied by its opacity, hence
  // `premultiplied`.
  auto channel = [f](std::uint8_t v) {
    const float s = static_cast<float>(v) / 255.0f;
    const float lin = (s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f)) * f;
    const float e = lin <= 0.0031308f ? lin * 12.92f : 1.055f * std::pow(lin, 1 / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
  };
  return paint::Color::premultiplied(channel(c.r), channel(c.g), channel(c.b),
                                     static_cast<std::uint8_t>(std::lround(f * 255.0f)));
}

std::string pitch_name(int step, int alteration) {
  static constexpr std::string_view kLetters[7] = {"C", "D", "E", "F", "G", "A", "B"};
  // Step 31 gives letter 3 (F) and octave 4. Alterations beyond two either way add no sign.
  std::string out(kLetters[floor_mod(step, 7)]);
  switch (alteration) {
    case -2: out += "\u266D\u266D"; break;
    case -1: out += "\u266D"; break;
    case 1: out += "\u266F"; break;
    case 2: out += "\U0001D12A"; break;
    default: break;
  }
  out += std::to_string(floor_div(step, 7));
  return out;
}

std::string_view value_name(notation::NoteDuration value) {
  static constexpr std::string_view kNames[18] = {
      "Whole note",         "Half note",          "Quarter note",          "Eighth note",
      "Sixteenth note",     "Thirty-second note", "Dotted whole note",     "Dotted half note",
      "Dotted quarter note", "Dotted eighth note", "Dotted sixteenth note", "Dotted thirty-second note",
      "Whole-note triplet", "Half-note triplet",  "Quarter-note triplet",  "Eighth-note triplet",
      "Sixteenth-note triplet", "Thirty-second-note triplet"};
  // The table holds six plain, six dotted and six triplet names in value order; the modulo wraps
  // 18 and above back to the start.
  return kNames[value.value % 18];
}

}  // namespace score_view
