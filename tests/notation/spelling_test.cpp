/*
 * Tests how pitches map to staff steps and back under a key signature. A step counts letters,
 * seven to the octave, and a pitch counts semitones. Spelling picks the step for a pitch, and the
 * reverse lookup applies the key's sharps or flats to a step. Known examples come first, then
 * sweeps over keys from seven flats to seven sharps check the general rules.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "notation/spelling.h"

namespace {

using notation::key_alteration;
using notation::natural_pitch;
using notation::pitch_at_step;
using notation::spell_pitch;
using notation::step_letter;

TEST(DiatonicStep, LettersAndNaturalPitches) {
  struct Case {
    int step;
    int letter;
    int pitch;
  };
  // Step 28 is pitch 60, and seven steps span twelve semitones. Step 67 is nine octaves and four
  // letters above step 0: 12 + 9 * 12 + 7 = 127. Results may fall outside 0 to 127, since no limit
  // is applied at this level.
  const Case cases[] = {
      {0, 0, 12}, {28, 0, 60}, {29, 1, 62}, {34, 6, 71}, {35, 0, 72},
      {-1, 6, 11},  // floor division: the B below step 0
      {-7, 0, 0}, {-8, 6, -1}, {-14, 0, -12}, {67, 4, 127}, {68, 5, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(step_letter(c.step), c.letter);
    EXPECT_EQ(natural_pitch(c.step), c.pitch);
  }
}

TEST(DiatonicStep, KeyAlterations) {
  // Sharps raise F C G D A E B in that order, flats lower B E A D G C F.
  const char* const sharps[] = {"", "F", "FC", "FCG", "FCGD", "FCGDA", "FCGDAE", "FCGDAEB"};
  const char* const flats[] = {"", "B", "BE", "BEA", "BEAD", "BEADG", "BEADGC", "BEADGCF"};
  // The position in this string is the letter number, so C is 0 and B is 6.
  const std::string_view letters = "CDEFGAB";
  for (int k = 0; k <= 7; ++k) {
    for (int letter = 0; letter < 7; ++letter) {
      SCOPED_TRACE(testing::Message() << "key " << k << " letter " << letters[letter]);
      const bool raised = std::string_view(sharps[k]).find(letters[letter]) != std::string_view::npos;
      const bool lowered = std::string_view(flats[k]).find(letters[letter]) != std::string_view::npos;
      EXPECT_EQ(key_alteration(letter, k), raised ? 1 : 0);
      EXPECT_EQ(key_alteration(letter, -k), lowered ? -1 : 0);
    }
  }
}

TEST(SpellPitch, Examples) {
  struct Case {
    int pitch;
    int key;
    int step;
    const char* what;
  };
  // The step names the letter, not the sound, so one pitch can land on different steps: 61 is step
  // 28 as C sharp but 29 as D flat. Around B and C the octave shifts too: 60 as B sharp is step
  // 27, whose natural pitch is 59.
  const Case cases[] = {
      {61, 0, 28, "C sharp in C major"},
      {63, 0, 29, "D sharp in C major"},
      {66, 0, 31, "F sharp in C major"},
      {68, 0, 32, "G sharp in C major"},
      {70, 0, 33, "A sharp in C major"},
      {61, -1, 29, "D flat in F major"},
      {70, -1, 34, "B flat in F major"},
      {60, 7, 27, "B sharp in C sharp major"},
      {65, 7, 30, "E sharp in C sharp major"},
      {64, -7, 31, "F flat in C flat major"},
      {71, -7, 35, "C flat in C flat major"},
      {60, -7, 28, "C natural in C flat major"},
      {65, 1, 31, "F natural in G major"},
      {63, 1, 29, "D sharp in G major"},
      {0, 0, -7, "the lowest pitch"},
      {0, -7, -7, "C natural in C flat major at the lowest pitch"},
      {127, 0, 67, "the highest pitch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spell_pitch(static_cast<std::uint8_t>(c.pitch), static_cast<std::int8_t>(c.key)), c.step);
  }
}

// Whether the pitch class belongs to the major scale of the key.
bool in_scale(int pitch, int key) {
  static constexpr int kOffsets[] = {0, 2, 4, 5, 7, 9, 11};
  for (int letter = 0; letter < 7; ++letter) {
    // Adding 12 before the second remainder keeps it non-negative: C flat gives -1, which becomes
    // 11. B sharp gives 12, which becomes 0.
    if (((kOffsets[letter] + key_alteration(letter, key)) % 12 + 12) % 12 == pitch % 12) return true;
  }
  return false;
}

TEST(SpellPitch, EveryPitchInEveryKey) {
  for (int key = -7; key <= 7; ++key) {
    for (int pitch = 0; pitch <= 127; ++pitch) {
      SCOPED_TRACE(testing::Message() << "pitch " << pitch << " key " << key);
      const int step = spell_pitch(static_cast<std::uint8_t>(pitch), static_cast<std::int8_t>(key));
      // Here a is the alteration the pitch needs from its natural letter, and c is what the key
      // already supplies. An accidental must be written when they differ: F natural in G major has
      // a = 0 and c = 1.
      const int a = pitch - natural_pitch(step);
      const int c = key_alteration(step_letter(step), key);
      EXPECT_LE(std::abs(a), 1) << "more than one sharp or flat";
      // Scale notes need no accidental; others depart from the key by one.
      EXPECT_EQ(std::abs(a - c), in_scale(pitch, key) ? 0 : 1);
      // Outside the key, sharp keys write sharps or naturals, flat keys flats or naturals.
      if (a != c && a != 0) {
        EXPECT_EQ(a > 0, key >= 0);
      }
      if (in_scale(pitch, key)) {
        // Only scale notes return to the same pitch, because the reverse lookup knows nothing of
        // accidentals: 63 in C major is spelled at step 29, which reads back as 62.
        EXPECT_EQ(pitch_at_step(static_cast<std::int16_t>(step), static_cast<std::int8_t>(key)), pitch);
      }
    }
  }
}

TEST(PitchAtStep, Examples) {
  struct Case {
    int step;
    int key;
    std::optional<int> pitch;
  };
  // The range check comes after the key is applied, so a key can move a step out of range or into
  // it. Step 67 is 127 but 128 with G sharpened, while step -8 is -1 but 0 with B sharpened.
  const Case cases[] = {
      {28, 0, 60}, {28, 2, 61}, {28, -7, 59}, {34, -1, 70}, {-1, 0, 11},
      {-7, 0, 0}, {-7, -7, std::nullopt},  // C flat below pitch 0
      {-8, 0, std::nullopt}, {-8, 7, 0},   // B sharp of pitch 0
      {67, 0, 127}, {67, 3, std::nullopt}, {67, -5, 126}, {68, -3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " key " << c.key);
    const auto p = pitch_at_step(static_cast<std::int16_t>(c.step), static_cast<std::int8_t>(c.key));
    // Stops here on a mismatch, so the expected pitch is not dereferenced when it is empty.
    ASSERT_EQ(p.has_value(), c.pitch.has_value());
    if (p) {
      EXPECT_EQ(*p, *c.pitch);
    }
  }
}

TEST(PitchAtStep, SpellingGivesTheStepBack) {
  for (int key = -7; key <= 7; ++key) {
    // Runs past both ends of the pitch range, so steps that become valid only through the key are
    // included; those without a pitch are skipped.
    for (int step = -10; step <= 70; ++step) {
      const auto p = pitch_at_step(static_cast<std::int16_t>(step), static_cast<std::int8_t>(key));
      if (!p) continue;
      // The seven notes of a key have distinct pitches, so spelling has just one scale step to
      // return.
      EXPECT_EQ(spell_pitch(*p, static_cast<std::int8_t>(key)), step) << "step " << step << " key " << key;
    }
  }
}

}  // namespace
