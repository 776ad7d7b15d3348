/*
 * Checks which MIDI pitches a chord sounds: one bass note first, then the chord tones in rising
 * order without doubles. A table of chords, changed where needed through with(), is compared with
 * exact pitch lists. In these cases the bass lies from 36 to 47 and the root of the upper tones
 * from 53 to 64.
 */
#include <gtest/gtest.h>

#include "playback/charts.h"
#include "playback/sequence/sequence.h"

namespace {

using playback::sequence::chord_pitches;
using playback_test::chord;
using Pitches = std::vector<std::uint8_t>;

// Overwrites all three fields, so an empty string or list clears what the chord had.
model::Chord with(model::Chord c, std::string accidental, std::vector<std::string> tensions, std::string bass) {
  c.accidental = std::move(accidental);
  c.tensions = std::move(tensions);
  c.bass = std::move(bass);
  return c;
}

struct VoicingCase {
  const char* name;
  model::Chord chord;
  Pitches pitches;
};

// A sus tension takes the place of the third (64 becomes 65, or 63 becomes 62), while add4 only
// adds. A repeated \"9\" sounds once. In the last case \"7\" falls on the 70 the chord already
// has, so eleven tensions add ten pitches.
TEST(ChordPitches, BassThenChordTonesAscending) {
  const VoicingCase cases[] = {
      {"C", chord("C"), {36, 60, 64, 67}},
      {"G7", chord("G", "7"), {43, 55, 59, 62, 65}},
      {"F/A", with(chord("F"), "", {}, "A"), {45, 53, 57, 60}},
      {"E sounds from 60, F from 53", chord("E"), {40, 64, 68, 71}},
      {"none", chord("C", "none"), {}},
      {"b5 on 7 replaces the fifth", with(chord("C", "7"), "", {"b5"}, ""), {36, 60, 64, 66, 70}},
      {"sus4 as a tension", with(chord("C"), "", {"sus4"}, ""), {36, 60, 65, 67}},
      {"sus2 then add4", with(chord("C", "minor"), "", {"sus2", "add4"}, ""), {36, 60, 62, 65, 67}},
      {"an unknown quality sounds major", chord("D", "lydian"), {38, 62, 66, 69}},
      {"unknown tensions are ignored", with(chord("C"), "", {"zz", "9", "9"}, ""), {36, 60, 64, 67, 74}},
      {"Db", with(chord("D"), "b", {}, ""), {37, 61, 65, 68}},
      {"C# minor 7", with(chord("C", "minor7"), "#", {}, ""), {37, 61, 64, 68, 71}},
      {"bass Bb", with(chord("C"), "", {}, "Bb"), {46, 60, 64, 67}},
      {"a three-character bass keeps only its letter", with(chord("C"), "", {}, "Bbb"), {47, 60, 64, 67}},
      {"an empty bass follows the root's accidental", with(chord("B"), "b", {}, ""), {46, 58, 62, 65}},
      {"a bass equal to a chord tone's class stays below", with(chord("C"), "", {}, "E"), {40, 60, 64, 67}},
      {"an unknown root counts as C", chord("H"), {36, 60, 64, 67}},
      {"every tension at once", with(chord("C", "7"), "",
                                     {"6", "7", "9", "b9", "#9", "11", "b11", "#11", "13", "b13", "#13"}, ""),
       {36, 60, 64, 67, 69, 70, 73, 74, 75, 76, 77, 78, 80, 81, 82}},
  };
  for (const VoicingCase& c : cases) EXPECT_EQ(chord_pitches(c.chord), c.pitches) << c.name;
}

}  // namespace
