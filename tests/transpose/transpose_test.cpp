/*
 * Checks transposition from the key outwards: a new key signature is chosen for an interval, the
 * two keys and the interval give a move in staff steps, and a written note name is respelled to
 * match. Keys are counted in fifths, negative for flats and positive for sharps. Tables pin chosen
 * spellings, and loops over keys -7 to 7 and intervals of up to two octaves either way compare the
 * results with plain semitone arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "notation/spelling.h"
#include "transpose/transpose.h"

namespace {

using notation::key_alteration;
using notation::natural_pitch;
using notation::step_letter;
using notation::transpose::NoteName;
using notation::transpose::respell_note_name;
using notation::transpose::step_shift;
using notation::transpose::transposed_key;

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 11.
int mod12(int n) { return (n % 12 + 12) % 12; }

// The pitch a step stands for under a key signature.
int in_key(int step, int key) { return natural_pitch(step) + key_alteration(step_letter(step), key); }

TEST(TransposedKey, Examples) {
  struct Case {
    int key, semitones, result;
    const char* what;
  };
  // F up a semitone and G down a semitone reach the same sounding tonic, yet one is written with
  // six flats and the other with six sharps. Pitch alone therefore does not settle the result, and
  // these rows pin the choice.
  const Case cases[] = {
      {0, 6, 6, "C up a tritone: F sharp major"},
      {-1, 1, -6, "F up a semitone: G flat major"},
      {1, -1, 6, "G down a semitone: F sharp major"},
      {0, 1, -5, "C up a semitone: D flat major"},
      {-3, 2, -1, "E flat up a tone: F major"},
      {5, 1, 0, "B up a semitone: C major"},
      {0, 2, 2, "C up a tone: D major"},
      {0, -2, -2, "C down a tone: B flat major"},
      {7, 1, 2, "C sharp up a semitone: D major"},
      {-7, -1, -2, "C flat down a semitone: B flat major"},
      {7, 12, 7, "an octave keeps seven sharps"},
      {-7, -24, -7, "two octaves keep seven flats"},
      {3, 24, 3, "two octaves keep the key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(transposed_key(static_cast<std::int8_t>(c.key), c.semitones), c.result);
  }
}

TEST(TransposedKey, MovesTheTonicBySemitones) {
  for (int key = -7; key <= 7; ++key) {
    for (int t = -24; t <= 24; ++t) {
      SCOPED_TRACE(testing::Message() << "key " << key << " by " << t);
      const int to = transposed_key(static_cast<std::int8_t>(key), t);
      // Whole octaves return the key itself, even with seven sharps or flats, so they must skip
      // the range check below.
      if (t % 12 == 0) {
        EXPECT_EQ(to, key);
        continue;
      }
      EXPECT_GE(to, -6);
      EXPECT_LE(to, 6);
      // Each fifth moves the major tonic by 7 semitones. For key -3 up 2 the right side is -19,
      // which is 5 modulo 12, and the result -1 gives -7, also 5.
      EXPECT_EQ(mod12(7 * to), mod12(7 * key + t)) << "the major tonic moves by t";
    }
  }
}

TEST(StepShift, MapsTheScaleOfTheOldKeyOntoTheNewOne) {
  // Every note written without accidental in the old key lands on a step that
  // the new key, again without accidental, makes exactly t semitones higher.
  for (int key = -7; key <= 7; ++key) {
    for (int t = -24; t <= 24; ++t) {
      const int to = transposed_key(static_cast<std::int8_t>(key), t);
      const int shift = step_shift(key, to, t);
      SCOPED_TRACE(testing::Message() << "key " << key << " by " << t << " shift " << shift);
      // An octave is 7 steps and 12 semitones, so 7 * t / 12 is the proportional move, and the
      // key's spelling may pull the shift only a little away from it. For whole octaves the
      // division is exact: -24 gives -14.
      EXPECT_LE(std::abs(shift - 7 * t / 12), 4);
      if (t % 12 == 0) {
        EXPECT_EQ(shift, 7 * t / 12);
      }
      // Pitches are compared without reducing them to one octave, so a shift that is wrong by
      // seven steps fails too.
      for (int step = 0; step < 7; ++step) EXPECT_EQ(in_key(step + shift, to), in_key(step, key) + t);
    }
  }
}

// The way back uses the original key instead of asking transposed_key again, which may choose
// another spelling: key 7 up a semitone is 2, but 2 down a semitone is -5.
TEST(StepShift, Symmetric) {
  for (int key = -7; key <= 7; ++key) {
    for (int t = -24; t <= 24; ++t) {
      const int to = transposed_key(static_cast<std::int8_t>(key), t);
      EXPECT_EQ(step_shift(to, key, -t), -step_shift(key, to, t)) << "key " << key << " by " << t;
    }
  }
}

TEST(RespellNoteName, Examples) {
  struct Case {
    const char* letter;
    const char* accidental;
    int key, semitones;
    NoteName result;
  };
  // Accidentals in the result are written out in full, not relative to the new key. In the G sharp
  // row a plain G would become A flat, and the sharp lifts it to A natural.
  const Case cases[] = {
      {"C", "", 0, 1, {"D", "b"}},   // into D flat major
      {"E", "b", -3, 2, {"F", ""}},  // E flat major into F major
      {"F", "#", 1, -1, {"E", "#"}}, // G major into F sharp major
      {"B", "", 5, 1, {"C", ""}},    // B major into C major
      {"B", "b", -2, 2, {"C", ""}},  // B flat major into C major
      {"F", "#", 1, 12, {"F", "#"}}, // an octave keeps the name
      {"G", "#", 0, 1, {"A", ""}},   // a raised note stays raised against D flat major
      {"H", "", 0, 2, {"D", ""}},    // an unknown letter counts as C
      {"C", "x", 0, 0, {"C", ""}},   // an unknown accidental counts as natural
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.letter << c.accidental << " in " << c.key << " by " << c.semitones);
    EXPECT_EQ(respell_note_name(c.letter, c.accidental, static_cast<std::int8_t>(c.key), c.semitones), c.result);
  }
}

TEST(RespellNoteName, EveryNameKeyAndInterval) {
  const char* const letters[] = {"C", "D", "E", "F", "G", "A", "B"};
  // Semitones above C, in the same order as the letters.
  const int offsets[] = {0, 2, 4, 5, 7, 9, 11};
  const char* const accidentals[] = {"", "#", "b"};
  const int alterations[] = {0, 1, -1};
  for (int l = 0; l < 7; ++l) {
    for (int a = 0; a < 3; ++a) {
      for (int key = -7; key <= 7; ++key) {
        for (int t = -24; t <= 24; ++t) {
          SCOPED_TRACE(testing::Message() << letters[l] << accidentals[a] << " in " << key << " by " << t);
          const NoteName name = respell_note_name(letters[l], accidentals[a], static_cast<std::int8_t>(key), t);
          const std::size_t letter = std::string_view("CDEFGAB").find(name.letter);
          ASSERT_NE(letter, std::string_view::npos);
          // Double accidentals are never produced. G flat up a semitone in C has to become G,
          // since keeping to the letter A would need two flats.
          ASSERT_TRUE(name.accidental.empty() || name.accidental == "#" || name.accidental == "b");
          const int alteration = name.accidental == "#" ? 1 : name.accidental == "b" ? -1 : 0;
          // A name carries no octave, so only the pitch class can be compared.
          EXPECT_EQ(mod12(offsets[letter] + alteration), mod12(offsets[l] + alterations[a] + t));
          if (t % 12 == 0) {
            EXPECT_EQ(name, (NoteName{letters[l], accidentals[a]}));
          }
        }
      }
    }
  }
}

}  // namespace
