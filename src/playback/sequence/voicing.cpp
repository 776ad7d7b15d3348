// Chord voicing: a bass in the octave from MIDI 36, and the chord tones from
// MIDI 60 (roots C to E) or 53 (F to B). Intervals are kept as a set of
// semitones above the root, so a tension that adds a tone twice or removes
// every copy of one needs no list handling.
#include <string_view>

#include "playback/sequence/sequence.h"
#include "playback/sequence/voicing.h"

namespace playback::sequence {

namespace {

using Intervals = std::uint32_t;  // bit i: i semitones above the root

constexpr Intervals tones(std::initializer_list<int> semitones) {
  Intervals set = 0;
  for (int s : semitones) set |= Intervals{1} << s;
  return set;
}

struct QualityRow {
  std::string_view quality;
  Intervals intervals;
};

constexpr QualityRow kQualities[] = {
    {"major", tones({0, 4, 7})},      {"minor", tones({0, 3, 7})},      {"maj7", tones({0, 4, 7, 11})},
    {"minor7", tones({0, 3, 7, 10})}, {"7", tones({0, 4, 7, 10})},      {"halfDim7", tones({0, 3, 6, 10})},
    {"dim", tones({0, 3, 6})},        {"minorMaj7", tones({0, 3, 7, 11})}, {"dim7", tones({0, 3, 6, 9})},
    {"aug", tones({0, 4, 8})},        {"aug7", tones({0, 4, 8, 10})},   {"augMaj7", tones({0, 4, 8, 11})},
    {"sus2", tones({0, 2, 7})},       {"sus4", tones({0, 5, 7})},       {"7sus4", tones({0, 5, 7, 10})},
    {"6", tones({0, 4, 7, 9})},       {"minor6", tones({0, 3, 7, 9})},
};

// A tension takes `removed` away, then adds `added`.
struct TensionRow {
  std::string_view tension;
  Intervals removed;
  Intervals added;
};

constexpr Intervals kThirdsAndFourths = tones({2, 3, 4, 5});

constexpr TensionRow kTensions[] = {
    {"6", 0, tones({9})},
    {"7", 0, tones({10})},
    {"9", 0, tones({14})},
    {"b5", tones({7, 8}), tones({6})},
    {"b9", 0, tones({13})},
    {"#9", 0, tones({15})},
    {"11", 0, tones({17})},
    {"b11", 0, tones({16})},
    {"#11", 0, tones({18})},
    {"13", 0, tones({21})},
    {"b13", 0, tones({20})},
    {"#13", 0, tones({22})},
    {"sus2", kThirdsAndFourths, tones({2})},
    {"sus4", kThirdsAndFourths, tones({5})},
    {"add2", 0, tones({2})},
    {"add4", 0, tones({5})},
};

int letter_class(std::string_view name) {
  if (name.empty()) return 0;
  switch (name[0]) {
    case 'A': return 9;
    case 'B': return 11;
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    default: return 0;
  }
}

int accidental_shift(std::string_view accidental) {
  if (accidental == "b") return 11;
  if (accidental == "#") return 1;
  return 0;
}

Intervals quality_intervals(std::string_view quality) {
  for (const QualityRow& row : kQualities) {
    if (row.quality == quality) return row.intervals;
  }
  return kQualities[0].intervals;  // any other text sounds as major
}

Intervals with_tensions(Intervals intervals, const std::vector<std::string>& tensions) {
  for (const std::string& tension : tensions) {
    for (const TensionRow& row : kTensions) {
      if (row.tension == tension) {
        intervals = (intervals & ~row.removed) | row.added;
        break;
      }
    }
  }
  return intervals;
}

int bass_class(const model::Chord& chord, int root) {
  const std::string_view bass = chord.bass;
  if (bass.empty()) return root;
  const int shift = bass.size() == 2 ? accidental_shift(bass.substr(1)) : 0;
  return (letter_class(bass) + shift) % 12;
}

}  // namespace

Voicing voice_chord(const model::Chord& chord) {
  Voicing v;
  if (chord.quality == "none") return v;
  const int root = (letter_class(chord.root) + accidental_shift(chord.accidental)) % 12;
  v.pitches[v.count++] = static_cast<std::uint8_t>(36 + bass_class(chord, root));
  const int base = root + (root < 5 ? 60 : 48);
  const Intervals intervals = with_tensions(quality_intervals(chord.quality), chord.tensions);
  // The bass lies below MIDI 48 and every chord tone above 52: ascending
  // semitones give the sorted, repeat-free list at once.
  for (int s = 0; s < 32; ++s) {
    if (intervals & (Intervals{1} << s)) v.pitches[v.count++] = static_cast<std::uint8_t>(base + s);
  }
  return v;
}

std::vector<std::uint8_t> chord_pitches(const model::Chord& chord) {
  const Voicing v = voice_chord(chord);
  return {v.begin(), v.end()};
}

}  // namespace playback::sequence
