/*
 * Covers the chord rules: the quality table, labels, validation, durations, tension order and
 * where chords start within a bar. chord() builds inputs for the label and validation cases, and
 * bar_with() and onsets() do the same for timing. validate_chord edits the chord it is given into
 * a normal form, so its tests look at the chord after the call as well as at the result. Start
 * ticks are either stored on a chord or worked out from its neighbours, and set_chord_start turns
 * the second kind into the first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/chart.h"

namespace {

using model::Bar;
using model::Chord;

// The length is fixed at 4 beats, which is within the allowed range, so a validation case fails
// because of the field it sets and not because of its duration.
Chord chord(const char* root, const char* quality, std::vector<std::string> tensions = {}, const char* accidental = "",
            const char* bass = "") {
  Chord c = Chord::make(root, quality, 4.0);
  c.tensions = std::move(tensions);
  c.accidental = accidental;
  c.bass = bass;
  return c;
}

TEST(ChordQuality, TableInOrder) {
  const char* rows[][3] = {
      {"major", "Major", ""},
      {"minor", "Minor", "−"},
      {"maj7", "Major Δ7", "Δ7"},
      {"minor7", "Minor 7", "−7"},
      {"7", "Dominant 7", "7"},
      {"halfDim7", "Half-diminished", "ø7"},
      {"dim", "Diminished", "°"},
      {"minorMaj7", "Minor Δ7", "−Δ7"},
      {"dim7", "Diminished 7", "°7"},
      {"aug", "Augmented", "+"},
      {"aug7", "Augmented 7", "+7"},
      {"augMaj7", "Augmented major seventh · +Δ7", "+Δ7"},
      {"sus2", "Sus 2", "sus2"},
      {"sus4", "Sus 4", "sus4"},
      {"7sus4", "7 sus 4", "7sus4"},
      {"6", "Major 6", "6"},
      {"minor6", "Minor 6", "−6"},
      {"none", "No chord", "N.C."},
  };
  // Stops the test on a different size, since the loop below would otherwise index past the end of
  // the table.
  ASSERT_EQ(model::kChordQualities.size(), 18u);
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(model::kChordQualities[i].id, rows[i][0]);
    EXPECT_EQ(model::kChordQualities[i].name, rows[i][1]);
    EXPECT_EQ(model::kChordQualities[i].symbol, rows[i][2]);
    EXPECT_EQ(model::quality(rows[i][0])->name, rows[i][1]);
  }
  // Lookup matches the id exactly, including case: "Major" is a display name, not an id.
  EXPECT_FALSE(model::quality("Major"));
  EXPECT_FALSE(model::quality("m7"));
}

// A label is root, accidental, quality symbol, tensions in parentheses, then a slash and the bass.
// A leading b or # becomes ♭ or ♯, so B, b, 7, {b9, #11} and F give B♭7(♭9,♯11)/F. Quality none
// gives N.C. whatever else is set, and an unknown quality adds no symbol.
TEST(Chord, Label) {
  struct Case {
    Chord c;
    const char* label;
  } cases[] = {
      {chord("B", "7", {"b9", "#11"}, "b", "F"), "B♭7(♭9,♯11)/F"},
      {chord("D", "minor7"), "D−7"},
      {chord("C", "major"), "C"},
      {chord("G", "none", {"9"}), "N.C."},
      {chord("F", "unknown", {"9"}, "#", "Eb"), "F♯(9)/E♭"},
      {chord("B", "halfDim7", {}, "", "Bb"), "Bø7/B♭"},
      {chord("E", "augMaj7", {"add2", "b13"}), "E+Δ7(add2,♭13)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.c.label(), c.label);
  const Chord plain = Chord::make("A", "minor", 2.5);
  EXPECT_EQ(plain.accidental, "");
  EXPECT_TRUE(plain.tensions.empty());
  EXPECT_EQ(plain.bass, "");
  EXPECT_FALSE(plain.start);
  EXPECT_EQ(plain.beats, 2.5);
}

// Makes one chord per entry; nullopt leaves the chord without a stored start, so its onset has to
// be computed.
Bar bar_with(std::vector<std::optional<std::uint32_t>> starts) {
  Bar bar;
  for (auto s : starts) {
    Chord c = Chord::make("C", "major", 1);
    c.start = s;
    bar.varovi.push_back(c);
  }
  return bar;
}

std::vector<std::uint32_t> onsets(const Bar& bar, std::uint32_t ticks) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < bar.varovi.size(); ++i) out.push_back(bar.chord_start(i, ticks));
  return out;
}

// Chords without a start are spread evenly between the nearest stored starts, with 0 and the bar
// length as the outer limits. With 960 stored on the third of four chords, the second falls at 480
// and the fourth at 960 + 960 / 2 = 1440.
TEST(Bar, ChordStart) {
  using V = std::vector<std::uint32_t>;
  const auto none = std::nullopt;
  EXPECT_EQ(onsets(bar_with({none, none, none}), 1920), (V{0, 640, 1280}));
  EXPECT_EQ(onsets(bar_with({none, none, none, none, none}), 1920), (V{0, 384, 768, 1152, 1536}));
  // Halves round up: the midpoint of 0 and 481 is 240.5, which gives 241.
  EXPECT_EQ(onsets(bar_with({none, none, 481}), 1920), (V{0, 241, 481}));
  EXPECT_EQ(onsets(bar_with({none, none, 960, none}), 1920), (V{0, 480, 960, 1440}));
  // A stored start is returned as it is, even beyond the bar length.
  EXPECT_EQ(onsets(bar_with({none, 2000}), 1920), (V{0, 2000}));
  // Anchors in the wrong order leave no span: the chord sits on the earlier one.
  EXPECT_EQ(onsets(bar_with({1000, none, 500}), 1920), (V{1000, 1000, 500}));
  // An index at or past the number of chords gives the bar length, so the end of the last chord
  // can be asked for as the start of the next.
  EXPECT_EQ(bar_with({none, none}).chord_start(2, 1920), 1920u);
  EXPECT_EQ(bar_with({none}).chord_start(7, 1440), 1440u);
  // Near the top of the tick range nothing wraps.
  EXPECT_EQ(onsets(bar_with({4294967000u, none}), 4294967295u), (V{4294967000u, 4294967148u}));
}

TEST(Bar, SetChordStart) {
  // One message serves all the refusals below, including an index with no chord.
  const std::string kRefused = "El acorde debe empezar entre el anterior y el siguiente.";
  const auto none = std::nullopt;
  Bar two = bar_with({none, none});
  ASSERT_TRUE(two.set_chord_start(1, 480, 1920));
  EXPECT_FALSE(two.varovi[0].start);
  EXPECT_EQ(two.varovi[1].start, 480u);
  struct Refusal {
    std::size_t index;
    // The limits are exclusive: tick 0 is where the previous chord starts and 1920 is the end of
    // the bar. Index 0 is refused even at 100, well before the next chord at 960, and index 2 is
    // past the end.
    std::uint32_t tick;
  } refusals[] = {{1, 0}, {1, 1920}, {0, 100}, {2, 100}};
  for (const auto& r : refusals) {
    Bar b = bar_with({none, none});
    // Kept to show that a refused call leaves the bar untouched.
    const Bar before = b;
    auto result = b.set_chord_start(r.index, r.tick, 1920);
    ASSERT_FALSE(result) << r.index << " " << r.tick;
    EXPECT_EQ(result.error(), kRefused);
    EXPECT_EQ(b, before);
  }
  Bar three = bar_with({none, none, none});
  ASSERT_TRUE(three.set_chord_start(1, 700, 1920));
  EXPECT_FALSE(three.varovi[0].start);
  EXPECT_EQ(three.varovi[1].start, 700u);
  // The following chord is pinned at the onset it had before the move. Left free, it would drift
  // to 700 + 1220 / 2 = 1310.
  EXPECT_EQ(three.varovi[2].start, 1280u);
  EXPECT_FALSE(three.set_chord_start(2, 700, 1920));
}

// Besides rejecting bad fields, validation sorts tensions and folds minor7 with b5 into halfDim7,
// wherever b5 stands in the list. The 17 equal tensions report an invalid list, not a duplicate,
// so length is checked before repeats. An unsupported name is cut to 30 characters in the message.
TEST(Chord, Validate) {
  struct Case {
    Chord c;
    std::string result;  // the label of the checked chord, or the message
  } cases[] = {
      {chord("H", "major"), "Note must be A, B, C, D, E, F or G."},
      {chord("c", "major"), "Note must be A, B, C, D, E, F or G."},
      {chord("CC", "major"), "Note must be A, B, C, D, E, F or G."},
      {chord("C", "major", {}, "x"), "Invalid accidental."},
      {chord("C", "major", {}, "##"), "Invalid accidental."},
      {chord("C", "Major"), "Invalid chord quality."},
      {chord("C", "major", {}, "", "H"), "Invalid bass note."},
      {chord("C", "major", {}, "", "Ebb"), "Invalid bass note."},
      {chord("C", "major", {}, "", "e"), "Invalid bass note."},
      {chord("C", "major", std::vector<std::string>(17, "9")), "Invalid tension list."},
      {chord("C", "7", {"b10"}), "Unsupported tension: b10"},
      {chord("C", "7", {std::string(40, 'x')}), "Unsupported tension: " + std::string(30, 'x')},
      {chord("C", "7", {"9", "9"}), "Duplicate tension."},
      {chord("C", "minor7", {"b5", "9"}), "Cø7(9)"},
      {chord("C", "minor7", {"9", "b5"}), "Cø7(9)"},
      {chord("C", "7", {"13", "b9", "sus4"}), "C7(sus4,♭9,13)"},
      {chord("C", "7", {"#13", "13", "b13", "#9", "9", "b9"}), "C7(9,♭9,♯9,13,♭13,♯13)"},
      {chord("G", "none"), "N.C."},
      {chord("G", "none", {}, "", "E"), "N.C. cannot have accidentals, tensions or bass."},
      {chord("G", "none", {}, "b"), "N.C. cannot have accidentals, tensions or bass."},
      {chord("G", "none", {"9"}), "N.C. cannot have accidentals, tensions or bass."},
  };
  for (auto& c : cases) {
    // Works on a copy because validation edits its argument, and the original label is needed for
    // the failure output.
    Chord checked = c.c;
    auto r = model::validate_chord(checked);
    EXPECT_EQ(r ? checked.label() : r.error(), c.result) << c.c.label();
  }
  Chord nc = chord("G", "none");
  ASSERT_TRUE(model::validate_chord(nc));
  // The N.C. label hides the root, so the reset from G to C has to be checked on the field itself.
  EXPECT_EQ(nc.root, "C");
  Chord half = chord("D", "minor7", {"b5"});
  ASSERT_TRUE(model::validate_chord(half));
  EXPECT_EQ(half.quality, "halfDim7");
  EXPECT_TRUE(half.tensions.empty());
}

TEST(Chord, DurationRange) {
  const std::string kRange = "Duration must be between 0.0020833333333333333 and 32.";
  // Both ends are allowed: 1/480 is the lower limit quoted in the message and 32 the upper.
  for (double ok : {1.0 / 480.0, 1.0, 32.0}) EXPECT_TRUE(model::check_chord_duration(ok)) << ok;
  // NaN compares false with everything, so a check written as "below the minimum or above the
  // maximum" would let it through. The casts give the list a single element type, as NAN and
  // INFINITY are floats.
  for (double bad : {0.0, 0.002, 32.000001, -1.0, double(NAN), double(INFINITY)}) {
    auto r = model::check_chord_duration(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), kRange);
  }
  Chord zero = chord("C", "major");
  zero.beats = 0;
  EXPECT_EQ(model::validate_chord(zero).error(), kRange);
}

TEST(Chord, TensionOrder) {
  const char* names[] = {"add2", "sus2", "add4", "sus4", "b5", "6", "7", "9",
                         "b9", "#9", "11", "b11", "#11", "13", "b13", "#13"};
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(model::tension_order(names[i]), i);
  // An unknown name gives 0, the same as add2, so the result cannot tell whether a tension is
  // supported.
  EXPECT_EQ(model::tension_order("b10"), 0u);
  // The index counts from zero and the message from one, so 2 reads as Measure 3.
  EXPECT_EQ(model::measure_error(2, "Two rests overlap."), "Measure 3: Two rests overlap.");
  EXPECT_EQ(model::empty_measure_error(), "Empty measure. Use N.C. to indicate harmonic silence.");
}

}  // namespace
