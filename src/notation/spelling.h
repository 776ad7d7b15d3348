// Diatonic steps: where a pitch is written on the staff.
//
// Step s has the letter s mod 7 (0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B) in the
// octave floor(s / 7); step 0 is the C of MIDI pitch 12 and step 28 middle C.
// A key of k fifths raises the first k letters of F C G D A E B (k > 0) or
// lowers the first -k letters of B E A D G C F (k < 0) by one semitone.
#pragma once

#include <cstdint>
#include <optional>

namespace notation {

// a / b rounded towards minus infinity, for b > 0.
constexpr int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The letter of a step, 0 (C) to 6 (B), also for negative steps.
constexpr int step_letter(int step) { return step - 7 * floor_div(step, 7); }

// The pitch of the step without accidental: 12 + 12 x floor(s / 7) + the
// letter's offset. Computed in int, so it may lie outside the MIDI range.
constexpr int natural_pitch(int step) {
  constexpr int kOffsets[] = {0, 2, 4, 5, 7, 9, 11};
  return 12 + 12 * floor_div(step, 7) + kOffsets[step_letter(step)];
}

// +1, -1 or 0: what the key signature of `fifths` does to `letter` (0-6).
// Fifths beyond seven alter every letter.
int key_alteration(int letter, int fifths);

// The step on which `pitch` is written in the key: the one whose accidental
// departs least from the key signature, then the smallest accidental, then
// one that follows the key's direction, then the lowest. Never more than one
// sharp or flat for a key from -7 to 7.
std::int16_t spell_pitch(std::uint8_t pitch, std::int8_t fifths);

// The pitch written on `step` in the key: its natural pitch plus the key's
// alteration of its letter; nothing outside 0 to 127.
std::optional<std::uint8_t> pitch_at_step(std::int16_t step, std::int8_t fifths);

}  // namespace notation
