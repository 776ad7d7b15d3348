// Moving keys, written steps and note names by a number of semitones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace notation::transpose {

// The key a key of `fifths` becomes: its tonic moved by `semitones`, on the
// side of the circle of fifths with at most six sharps or flats (six sharps
// from a sharp or natural key, six flats from a flat one). A whole number of
// octaves keeps the key.
std::int8_t transposed_key(std::int8_t fifths, int semitones);

// How many diatonic steps a written note moves when the key changes from
// `from` to `to` by `semitones`: the letter distance between the two tonics,
// taken in the octave nearest to 7/12 of a step per semitone.
int step_shift(int from, int to, int semitones);

struct NoteName {
  std::string letter;      // "A" to "G"
  std::string accidental;  // "", "#" or "b"

  friend bool operator==(const NoteName&, const NoteName&) = default;
};

// A chord root or bass, written in a key of `fifths`, after transposition by
// `semitones`: the letter moved with the key where that needs at most one
// sharp or flat, else the new pitch as the new key spells it.
NoteName respell_note_name(std::string_view letter, std::string_view accidental, std::int8_t fifths, int semitones);

}  // namespace notation::transpose
