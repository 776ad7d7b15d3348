// Transposition of a whole chart: key signatures, notes with their written
// steps, and chord roots and basses.
#include <cstdlib>

#include "model/chart.h"
#include "notation/spelling.h"
#include "transpose/transpose.h"

namespace model {

namespace {

using notation::transpose::transposed_key;

// The key in force on every staff, as the bars are walked, before
// transposition. A staff the chart does not have (only in a chart that will
// fail normalisation) follows the key changes for all staves.
class KeysInForce {
 public:
  KeysInForce(std::size_t staves, std::int8_t start) : all_(start), staves_(staves, start) {}

  void set_all(std::int8_t fifths) {
    all_ = fifths;
    for (std::int8_t& k : staves_) k = fifths;
  }
  void set(std::uint64_t staff, std::int8_t fifths) {
    if (staff < staves_.size()) staves_[staff] = fifths;
  }
  std::int8_t of(std::uint64_t staff) const { return staff < staves_.size() ? staves_[staff] : all_; }

 private:
  std::int8_t all_;
  std::vector<std::int8_t> staves_;
};

// Moves the note and keeps it on the step it moves to with the key, unless
// that would take more than a double sharp or flat.
bool transpose_note(notation::MidiNote& note, std::int8_t key, int semitones) {
  const int pitch = note.pitch + semitones;
  if (pitch < 0 || pitch > 127) return false;
  const std::int8_t new_key = transposed_key(key, semitones);
  const int old_step = note.spelling ? *note.spelling : notation::spell_pitch(note.pitch, key);
  int step = old_step + notation::transpose::step_shift(key, new_key, semitones);
  if (std::abs(pitch - notation::natural_pitch(step)) > 2) {
    step = notation::spell_pitch(static_cast<std::uint8_t>(pitch), new_key);
  }
  note.pitch = static_cast<std::uint8_t>(pitch);
  note.spelling = static_cast<std::int16_t>(step);
  return true;
}

void transpose_chord(Chord& chord, std::int8_t key, int semitones) {
  if (chord.quality == "none") return;
  auto root = notation::transpose::respell_note_name(chord.root, chord.accidental, key, semitones);
  chord.root = std::move(root.letter);
  chord.accidental = std::move(root.accidental);
  if (chord.bass.empty()) return;
  const std::string_view bass = chord.bass;
  auto moved = notation::transpose::respell_note_name(bass.substr(0, 1), bass.substr(1), key, semitones);
  chord.bass = moved.letter + moved.accidental;
}

}  // namespace

std::expected<Chart, std::string> Chart::transposed(std::int8_t semitones) const {
  if (semitones < -24 || semitones > 24) return std::unexpected("Elige hasta dos octavas por operación.");
  if (semitones == 0) return *this;
  Chart copy = *this;
  KeysInForce keys(copy.notation.staves.size(), copy.notation.key.fifths);
  copy.notation.key.fifths = transposed_key(copy.notation.key.fifths, semitones);
  for (Bar& bar : copy.bars) {
    notation::SignatureChanges& changes = bar.notation.signatures;
    if (changes.key) {
      keys.set_all(changes.key->fifths);
      changes.key->fifths = transposed_key(changes.key->fifths, semitones);
    }
    for (auto& [staff, key] : changes.staffKeys) {
      keys.set(staff, key.fifths);
      key.fifths = transposed_key(key.fifths, semitones);
    }
    for (notation::MidiNote& note : bar.notation.notes) {
      if (!transpose_note(note, keys.of(note.staff), semitones)) {
        return std::unexpected("La transposición dejaría notas fuera del rango MIDI.");
      }
    }
    for (Chord& chord : bar.varovi) transpose_chord(chord, keys.of(0), semitones);
  }
  return Chart::normalize(std::move(copy));
}

}  // namespace model
