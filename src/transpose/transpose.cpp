/*
 * Moves keys and note names by semitones with arithmetic on the circle of fifths. The new key is
 * found first, the letter distance between the two tonics follows from it, and a note name moves
 * by that distance while its sounding pitch moves by the exact semitones. No state is kept between
 * calls.
 */
#include "transpose/transpose.h"

#include <cstdlib>

#include "notation/spelling.h"

namespace notation::transpose {

namespace {

constexpr std::string_view kLetters = "CDEFGAB";

// n / 12 rounded to the nearest integer, halves away from zero.
int round_twelfths(int n) { return n >= 0 ? (n + 6) / 12 : -((-n + 6) / 12); }

}  // namespace

std::int8_t transposed_key(std::int8_t fifths, int semitones) {
  if (semitones % 12 == 0) return fifths;
  // C major up one semitone gives 7, which becomes 7 - 12 = -5, five flats; the added 12 brings
  // negative remainders into 0 to 11.
  const int r = ((fifths + 7 * semitones) % 12 + 12) % 12;
  if (r > 6) return static_cast<std::int8_t>(r - 12);
  if (r == 6) return static_cast<std::int8_t>(fifths < 0 ? -6 : 6);
  return static_cast<std::int8_t>(r);
}

int step_shift(int from, int to, int semitones) {
  const int d = round_twelfths(7 * semitones);
  // Each fifth up moves the tonic four letters up.
  const int x = 4 * (to - from);
  return x - 7 * floor_div(x - d + 3, 7);
}

NoteName respell_note_name(std::string_view letter, std::string_view accidental, std::int8_t fifths, int semitones) {
  const std::size_t index = letter.size() == 1 ? kLetters.find(letter[0]) : std::string_view::npos;
  const int step = 28 + (index == std::string_view::npos ? 0 : static_cast<int>(index));
  const int alteration = accidental == "b" ? -1 : accidental == "#" ? 1 : 0;
  const int pitch = natural_pitch(step) + alteration + semitones;

  const std::int8_t to = transposed_key(fifths, semitones);
  int new_step = step + step_shift(fifths, to, semitones);
  int new_alteration = pitch - natural_pitch(new_step);
  // F flat in C major, up one semitone, would become G with two flats; one accidental cannot say
  // that, so the new key spells the pitch.
  if (std::abs(new_alteration) > 1) {
    new_step = spell_pitch(static_cast<std::uint8_t>(pitch), to);
    new_alteration = pitch - natural_pitch(new_step);
  }
  NoteName out;
  out.letter = std::string(1, kLetters[static_cast<std::size_t>(step_letter(new_step))]);
  out.accidental = new_alteration < 0 ? "b" : new_alteration > 0 ? "#" : "";
  return out;
}

}  // namespace notation::transpose
