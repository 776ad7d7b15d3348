// Transposition of whole charts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/chart.h"
#include "notation/spelling.h"
#include "support/chart_generator.h"
#include "transpose/transpose.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;
using notation::key_alteration;
using notation::KeySignature;
using notation::MidiNote;
using notation::natural_pitch;
using notation::step_letter;
using notation::transpose::transposed_key;

// Transposes charts and checks pitches, key signatures, note spellings and chord names, first on
// hand-written cases, then over every key and interval, then on generated charts. A spelling is a
// step number that counts letters, seven to the octave, with 28 for the C of pitch 60; the pitch
// minus the natural pitch of its step gives the accidental. The rule under test is that a note
// keeps its accidental relative to the key, unless that would take more than a double sharp or
// flat. Small builders make the charts, and the two messages here are compared whole.
const std::string kTooFar = "Elige hasta dos octavas por operación.";
const std::string kOutOfRange = "La transposición dejaría notas fuera del rango MIDI.";

Chart chart_of(std::size_t bars, std::size_t staves = 1) { return test_support::plain_chart(bars, staves); }

// Without a spelling, the note leaves its letter to be chosen from the key in force; start and
// duration keep their defaults.
MidiNote note(std::uint8_t pitch, std::optional<std::int16_t> spelling = std::nullopt, std::uint64_t staff = 0,
              std::uint8_t voice = 0) {
  MidiNote n;
  n.pitch = pitch;
  n.spelling = spelling;
  n.staff = staff;
  n.voice = voice;
  return n;
}

// The root's accidental is a field of its own, while the bass is one string holding letter and
// accidental, such as "Bb".
Chord chord(const char* root, const char* accidental, const char* quality, const char* bass = "") {
  Chord c = Chord::make(root, quality, 4);
  c.accidental = accidental;
  c.bass = bass;
  return c;
}

// The alteration of a written note, and how far it departs from the key.
int alteration(const MidiNote& n) { return n.pitch - natural_pitch(*n.spelling); }
// Zero means the note is written as the key signature has it. F natural in D major is pitch 65,
// step 31: its alteration is 0, the key's is 1, so the departure is -1. The spelling must be set,
// since it is read without a check.
int departure(const MidiNote& n, int key) { return alteration(n) - key_alteration(step_letter(*n.spelling), key); }

TEST(Transposed, Refusals) {
  Chart c = chart_of(2);
  c.bars[1].notation.notes = {note(120)};
  ASSERT_TRUE(Chart::normalize(c));
  // Pitch 120 up 25 would also leave the MIDI range, yet the distance error is expected, so
  // distance is judged first. Then come the exact edges: 120 + 8 is 128 and refused, 120 + 7 is
  // 127 and accepted.
  EXPECT_EQ(c.transposed(25).error(), kTooFar);
  EXPECT_EQ(c.transposed(-25).error(), kTooFar);
  EXPECT_EQ(c.transposed(127).error(), kTooFar);
  EXPECT_EQ(c.transposed(8).error(), kOutOfRange);
  EXPECT_TRUE(c.transposed(7));
  c.bars[0].notation.notes = {note(3)};
  EXPECT_EQ(c.transposed(-4).error(), kOutOfRange);
  EXPECT_TRUE(c.transposed(-3));

  // Zero gives the chart back as it is, unnormalised, even when it is invalid.
  Chart invalid = c;
  // The notes, 3 and 120, both fit after a move by 1, so the error expected below can only come
  // from normalisation.
  invalid.zoom = 1;
  invalid.bars[0].varovi[0].beats = 99;
  EXPECT_EQ(invalid.transposed(0).value(), invalid);
  // Anything else normalises.
  EXPECT_EQ(invalid.transposed(1).error(), "Zoom must be between 35 and 240.");
}

TEST(Transposed, KeySignatures) {
  struct Case {
    int key, semitones, result;
  };
  // A semitone adds 7 fifths, brought back into range by twelves: 0 up 1 gives 7, then -5. F sharp
  // and G flat major tie at 6 and -6: here a flat key stays flat (-1 up 1 gives -6) and a sharp
  // key stays sharp (1 down 1 gives 6). Whole octaves keep even 7 and -7, although -5 and 5 would
  // need fewer accidentals.
  const Case cases[] = {{0, 6, 6}, {-1, 1, -6}, {1, -1, 6}, {0, 1, -5}, {-3, 2, -1}, {7, 12, 7}, {-7, -12, -7}};
  for (const Case& k : cases) {
    Chart c = chart_of(1);
    c.notation.key = KeySignature{static_cast<std::int8_t>(k.key)};
    EXPECT_EQ(c.transposed(static_cast<std::int8_t>(k.semitones))->notation.key.fifths, k.result)
        << k.key << " by " << k.semitones;
  }

  // Key changes and staff keys move the same way.
  Chart c = chart_of(3, 2);
  c.bars[1].notation.signatures.key = KeySignature{-3};
  c.bars[2].notation.signatures.staffKeys = {{0, KeySignature{5}}, {1, KeySignature{-1}}};
  // The staff key of 5 could become 7 or -5 a tone higher; the form with fewer accidentals is
  // expected.
  const Chart t = *c.transposed(2);
  EXPECT_EQ(t.notation.key.fifths, 2);
  EXPECT_EQ(t.bars[1].notation.signatures.key, KeySignature{-1});
  EXPECT_EQ(t.bars[2].notation.signatures.staffKeys,
            (std::map<std::uint64_t, KeySignature>{{0, KeySignature{-5}}, {1, KeySignature{1}}}));
}

TEST(Transposed, NotesFollowTheKeyOfTheirStaff) {
  // Staff 1 is in E flat major, staff 0 in C major; both hold pitch 63.
  Chart c = chart_of(2, 2);
  // With different keys on the two staves, one pitch in one bar must get two spellings: D sharp on
  // staff 0 and E flat on staff 1, which then move to different letters.
  c.bars[0].notation.signatures.staffKeys[1] = KeySignature{-3};
  c.bars[0].notation.notes = {note(63, std::nullopt, 0), note(63, std::nullopt, 1)};
  // In bar 1 a key change for every staff replaces the staff key.
  c.bars[1].notation.signatures.key = KeySignature{2};
  c.bars[1].notation.notes = {note(66, std::nullopt, 0), note(66, std::nullopt, 1)};
  ASSERT_TRUE(Chart::normalize(c));

  const Chart t = *c.transposed(2);
  const auto& first = t.bars[0].notation.notes;
  EXPECT_EQ(first[0].pitch, 65);
  EXPECT_EQ(first[0].spelling, 30) << "D sharp in C becomes E sharp in D";
  EXPECT_EQ(first[1].spelling, 31) << "E flat in E flat becomes F in F";
  const auto& second = t.bars[1].notation.notes;
  EXPECT_EQ(second[0].spelling, 32) << "F sharp in D becomes G sharp in E";
  EXPECT_EQ(second[1].spelling, 32);
}

TEST(Transposed, WrittenSteps) {
  struct Case {
    const char* what;
    int key, pitch;
    std::optional<int> spelling;
    int semitones, new_pitch, new_step;
  };
  // In the second case C major becomes D major. E sharp is one above its key, and so is F double
  // sharp, since D major already has F sharp: step 30 moves to 31, and 67 - 65 is 2. In the third,
  // pitch 68 on step 31 would be 3 above its natural, so the note goes to step 32 instead.
  const Case cases[] = {
      {"C up a semitone is D flat", 0, 60, std::nullopt, 1, 61, 29},
      {"E sharp up a tone is F double sharp", 0, 65, 30, 2, 67, 31},
      {"E double sharp up a tone would be F triple sharp: G sharp", 0, 66, 30, 2, 68, 32},
      {"B double flat down a tone is A double flat", 0, 69, 34, -2, 67, 33},
      {"an octave keeps the letter", -4, 68, 33, 12, 80, 40},
      {"two octaves down", 7, 60, 27, -24, 36, 13},
      {"the spelling as stored, not as the key suggests", 0, 61, 29, 12, 73, 36},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart c = chart_of(1);
    c.notation.key = KeySignature{static_cast<std::int8_t>(k.key)};
    c.bars[0].notation.notes = {note(static_cast<std::uint8_t>(k.pitch),
                                     k.spelling ? std::optional<std::int16_t>(*k.spelling) : std::nullopt)};
    ASSERT_TRUE(Chart::normalize(c));
    const auto t = c.transposed(static_cast<std::int8_t>(k.semitones));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->bars[0].notation.notes[0].pitch, k.new_pitch);
    EXPECT_EQ(t->bars[0].notation.notes[0].spelling, k.new_step);
  }
}

TEST(Transposed, ChordNames) {
  struct Case {
    const char* what;
    int key, semitones;
    Chord from, to;
  };
  // Chord names follow the key as notes do. In the fourth case G major goes down to F sharp major,
  // whose signature has E sharp and G sharp, so F sharp over A becomes E sharp over G sharp, not F
  // over A flat.
  const Case cases[] = {
      {"N.C. stays N.C.", 0, 5, Chord::make("C", "none", 4), Chord::make("C", "none", 4)},
      {"the bass moves with the root", 0, 1, chord("C", "", "major", "E"), chord("D", "b", "major", "F")},
      {"bass B flat in B flat major up a tone", -2, 2, chord("B", "b", "7", "Bb"), chord("C", "", "7", "C")},
      {"F sharp minor over A in G major down a semitone", 1, -1, chord("F", "#", "minor7", "A"),
       chord("E", "#", "minor7", "G#")},
      {"an octave keeps every name", 3, 12, chord("G", "#", "dim7", "Db"), chord("G", "#", "dim7", "Db")},
      {"quality and tensions stay", -1, 3, [] {
         Chord c = chord("B", "b", "7", "D");
         c.tensions = {"b9", "#11"};
         return c;
       }(), [] {
         Chord c = chord("D", "b", "7", "F");
         c.tensions = {"b9", "#11"};
         return c;
       }()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chart c = chart_of(1);
    c.notation.key = KeySignature{static_cast<std::int8_t>(k.key)};
    c.bars[0].varovi = {k.from};
    const auto t = c.transposed(static_cast<std::int8_t>(k.semitones));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->bars[0].varovi[0], k.to);
    EXPECT_EQ(t->bars[0].varovi[0].label(), k.to.label());
  }

  // Chord names follow the key of staff 0 in force at their bar.
  Chart c = chart_of(2, 2);
  c.bars[1].notation.signatures.staffKeys = {{0, KeySignature{-3}}, {1, KeySignature{4}}};
  c.bars[0].varovi = {chord("G", "#", "major")};
  c.bars[1].varovi = {chord("G", "#", "major")};
  const Chart t = *c.transposed(1);
  // Bar 0 moves G sharp from C to D flat major: the letter becomes A, one above that key's A flat,
  // hence A natural. In bar 1, E flat goes to E major on the same letter, which would make G sharp
  // a G double sharp; the plain name A is expected instead.
  EXPECT_EQ(t.bars[0].varovi[0].label(), "A");   // against D flat major
  EXPECT_EQ(t.bars[1].varovi[0].label(), "A");   // against E major
  c.bars[1].varovi = {chord("A", "b", "major")};
  EXPECT_EQ(c.transposed(1)->bars[1].varovi[0].label(), "A");
  EXPECT_EQ(c.transposed(2)->bars[1].varovi[0].label(), "B\u266d");
}

// A chart in `key` with every pitch that stays in range under `semitones`:
// in voice 0 written as the key suggests, in voices 1 and 2 written one letter
// higher and lower where that takes at most a double flat or sharp. Then every
// root and bass name, sharp, flat and natural, under each other.
Chart every_pitch_and_name(int key, int semitones) {
  Chart c = chart_of(8);
  c.notation.key = KeySignature{static_cast<std::int8_t>(key)};
  auto& notes = c.bars[0].notation.notes;
  // The bounds keep both the pitch and its transposition within 0 to 127: 0 to 122 for 5 semitones
  // up, 24 to 127 for 24 down.
  for (int p = std::max(0, -semitones); p <= std::min(127, 127 - semitones); ++p) {
    const auto pitch = static_cast<std::uint8_t>(p);
    notes.push_back(note(pitch));
    const int step = notation::spell_pitch(pitch, static_cast<std::int8_t>(key));
    for (int other : {step + 1, step - 1}) {
      // In C major pitch 60 is step 28. Step 29 is D at 62, so D double flat is added in voice 1;
      // step 27 is B at 59, so B sharp is added in voice 2. The sweep relies on voice 0 holding
      // only notes spelled by the key.
      if (std::abs(p - natural_pitch(other)) <= 2) {
        notes.push_back(note(pitch, static_cast<std::int16_t>(other), 0, other > step ? 1 : 2));
      }
    }
  }
  const char* const letters[] = {"C", "D", "E", "F", "G", "A", "B"};
  const char* const accidentals[] = {"", "#", "b"};
  std::size_t bar = 1;
  for (const char* letter : letters) {
    auto& chords = c.bars[bar++].varovi;
    // Each letter's bar then holds exactly ten chords: three accidentals under three basses, and
    // one N.C.
    chords.clear();
    for (const char* accidental : accidentals) {
      for (const char* bass : {"E", "Bb", "F#"}) chords.push_back(chord(letter, accidental, "minor7", bass));
    }
    chords.push_back(Chord::make("C", "none", 4));
  }
  return *Chart::normalize(c);
}

// Reduces a name to 0 to 11, wrapping at both ends: C flat gives 11 and B sharp gives 0. The
// letter must be one of the seven, because its position indexes the offsets; an accidental other
// than # or b counts as none.
int pitch_class(std::string_view letter, std::string_view accidental) {
  constexpr int kOffsets[] = {0, 2, 4, 5, 7, 9, 11};
  const int alteration = accidental == "#" ? 1 : accidental == "b" ? -1 : 0;
  return ((kOffsets[std::string_view("CDEFGAB").find(letter)] + alteration) % 12 + 12) % 12;
}

TEST(Transposed, EveryPitchInEveryKeyByEveryInterval) {
  std::size_t kept = 0, respelled = 0;
  for (int key = -7; key <= 7; ++key) {
    for (int t = -24; t <= 24; ++t) {
      if (t == 0) continue;  // the chart as it is
      SCOPED_TRACE(testing::Message() << "key " << key << " by " << t);
      const Chart c = every_pitch_and_name(key, t);
      const auto moved = c.transposed(static_cast<std::int8_t>(t));
      ASSERT_TRUE(moved) << moved.error();
      const int new_key = transposed_key(static_cast<std::int8_t>(key), t);
      ASSERT_EQ(moved->notation.key.fifths, new_key);
      const auto& before = c.bars[0].notation.notes;
      const auto& after = moved->bars[0].notation.notes;
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t i = 0; i < before.size(); ++i) {
        const MidiNote& a = before[i];
        const MidiNote& b = after[i];
        MidiNote old = a;
        if (!old.spelling) old.spelling = notation::spell_pitch(a.pitch, static_cast<std::int8_t>(key));
        SCOPED_TRACE(testing::Message() << "pitch " << int(a.pitch) << " step " << *old.spelling);
        ASSERT_EQ(b.pitch, a.pitch + t);
        ASSERT_TRUE(b.spelling);
        ASSERT_LE(std::abs(alteration(b)), 2) << "the note check of the bar";
        // The note moves with the key, and what its accidental says against
        // the key stays the same, unless that takes a triple sharp or flat;
        // then the new key spells it.
        const int shifted = *old.spelling + notation::transpose::step_shift(key, new_key, t);
        // The expected step comes from the key's own letter shift, and this test decides which
        // rule applies: up to a double accidental the shifted step must be kept, beyond it the new
        // key chooses the spelling.
        if (std::abs(b.pitch - natural_pitch(shifted)) <= 2) {
          EXPECT_EQ(*b.spelling, shifted);
          EXPECT_EQ(departure(b, new_key), departure(old, key));
          ++kept;
        } else {
          ++respelled;
          EXPECT_NE(a.voice, 0) << "a note written as its key suggests always moves with the key";
          EXPECT_EQ(*b.spelling, notation::spell_pitch(b.pitch, static_cast<std::int8_t>(new_key)));
          EXPECT_LE(std::abs(alteration(b)), 1);
        }
        if (t % 12 == 0) {
          EXPECT_EQ(*b.spelling, *old.spelling + 7 * t / 12) << "whole octaves move by 7 steps";
        }
      }
      // And back: every pitch returns.
      const auto back = moved->transposed(static_cast<std::int8_t>(-t));
      // Only pitches are compared on the way back, because a respelled note need not regain its
      // letter: E double sharp up a tone becomes G sharp, which returns as F sharp.
      ASSERT_TRUE(back) << back.error();
      for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(back->bars[0].notation.notes[i].pitch, before[i].pitch);

      for (std::size_t bar = 1; bar < c.bars.size(); ++bar) {
        for (std::size_t j = 0; j < c.bars[bar].varovi.size(); ++j) {
          const Chord& from = c.bars[bar].varovi[j];
          const Chord& to = moved->bars[bar].varovi[j];
          SCOPED_TRACE(from.label() + " to " + to.label());
          if (from.quality == "none") {
            EXPECT_EQ(to.label(), "N.C.");
            continue;
          }
          EXPECT_EQ(to.quality, from.quality);
          // In C++ the remainder takes the sign of t, so 12 is added before the last reduction:
          // for t = -13 and C, 0 - 1 + 12 gives 11.
          EXPECT_EQ(pitch_class(to.root, to.accidental), (pitch_class(from.root, from.accidental) + t % 12 + 12) % 12);
          // Splits the bass into letter and accidental. The chords that reach this line were all
          // built with a bass; N.C. has left the loop body above.
          const int from_bass = pitch_class(from.bass.substr(0, 1), from.bass.substr(1));
          const int to_bass = pitch_class(to.bass.substr(0, 1), to.bass.substr(1));
          EXPECT_EQ(to_bass, (from_bass + t % 12 + 12) % 12) << "the bass moves with the root";
          if (t % 12 == 0) {
            EXPECT_EQ(to, from);
          }
        }
      }
    }
  }
  // Shows that both branches above were really taken, and that keeping the relative accidental is
  // the usual outcome.
  EXPECT_GT(respelled, 0u);
  EXPECT_GT(kept, respelled);
}

TEST(Transposed, GeneratedCharts) {
  int transposed = 0;
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    const Chart c = test_support::random_chart(seed, {.max_bars = 12});
    // Seeds step through the intervals from -24 to 24, so 300 seeds reach each at least six times,
    // zero included.
    const int t = static_cast<int>(seed % 49) - 24;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " by " << t);
    bool in_range = true;
    for (const Bar& b : c.bars) {
      for (const MidiNote& n : b.notation.notes) in_range = in_range && n.pitch + t >= 0 && n.pitch + t <= 127;
    }
    const auto moved = c.transposed(static_cast<std::int8_t>(t));
    if (!in_range) {
      EXPECT_EQ(moved.error(), kOutOfRange);
      continue;
    }
    ASSERT_TRUE(moved) << moved.error();
    ++transposed;
    const auto back = moved->transposed(static_cast<std::int8_t>(-t));
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(moved->bars.size(), c.bars.size());
    for (std::size_t b = 0; b < c.bars.size(); ++b) {
      const auto& notes = c.bars[b].notation.notes;
      for (std::size_t i = 0; i < notes.size(); ++i) {
        // Starts from the original note and replaces just pitch and spelling, so a change to its
        // start, duration, lyric or other compared field shows up as a mismatch.
        MidiNote expected = notes[i];
        expected.pitch = static_cast<std::uint8_t>(notes[i].pitch + t);
        expected.spelling = moved->bars[b].notation.notes[i].spelling;
        EXPECT_EQ(moved->bars[b].notation.notes[i], expected) << "only pitch and spelling change";
        EXPECT_EQ(back->bars[b].notation.notes[i].pitch, notes[i].pitch);
      }
      EXPECT_EQ(moved->bars[b].notation.rests, c.bars[b].notation.rests);
      EXPECT_EQ(moved->bars[b].notation.signatures.meter, c.bars[b].notation.signatures.meter);
      EXPECT_EQ(moved->bars[b].notation.signatures.clefs, c.bars[b].notation.signatures.clefs);
      for (std::size_t j = 0; j < c.bars[b].varovi.size(); ++j) {
        EXPECT_EQ(moved->bars[b].varovi[j].beats, c.bars[b].varovi[j].beats);
        EXPECT_EQ(moved->bars[b].varovi[j].tensions, c.bars[b].varovi[j].tensions);
      }
    }
  }
  // Charts with a note pushed out of range only test the refusal; more than 50 must get through to
  // the full comparison.
  EXPECT_GT(transposed, 50);
}

}  // namespace
