// The measure painter's element model: stems, seconds, beams, accidentals,
// texts and colours, read from the records it builds.
#include "score_view/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using notation::NoteDuration;
using score_view::MeasureFrame;

// Builds small charts and note lists in memory, hands them to the layout functions of score_view
// and checks the records that come back, without painting. Notes go either straight into chord
// groups or through a one-bar chart into a voice model with its beams. Both routes share a frame
// whose staff space is 10 and whose staff runs from y 200 to 240, so expected distances read as
// tenths of a space. Ticks count 480 to the quarter, which puts an anchor on every sixteenth, the
// bar's end included. Pitch, accidental and colour functions are called directly with plain
// values.
MeasureFrame frame_of(std::uint32_t ticks = 1920) {
  MeasureFrame f;
  f.left = 100;
  f.right = 700;
  f.top = 200;
  f.bottom = 240;
  f.u = 10;
  f.ticks = ticks;
  for (std::uint32_t t = 0; t <= ticks; t += 120) f.anchors.push_back(t);
  return f;
}

// The pitch comes from the step alone, with no alteration, so step 28 becomes pitch 60. Steps
// count letters, seven to the octave.
notation::MidiNote note(std::uint32_t start, std::int16_t step, NoteDuration value = NoteDuration::Eighth,
                        std::uint8_t voice = 0) {
  notation::MidiNote n;
  n.start = start;
  n.spelling = step;
  n.pitch = static_cast<std::uint8_t>(score_view::natural_pitch(step));
  n.duration = value;
  n.voice = voice;
  return n;
}

model::Chart chart_with(std::vector<notation::MidiNote> notes, const char* meter = "4/4") {
  model::Chart c = model::Chart::make_default();
  c.meter = meter;
  c.bars.resize(1);
  c.bars[0].notation.notes = std::move(notes);
  return c;
}

// The list may hold notes of both voices; voice picks the one to group, and several tells
// chord_groups that the staff has more than one voice, which changes how stems are chosen.
std::vector<score_view::ChordGroup> groups_of(const std::vector<notation::MidiNote>& notes, bool several = false,
                                              std::uint8_t voice = 0) {
  notation::MeasureNotation m;
  m.notes = notes;
  return score_view::chord_groups(m, 0, 0, voice, frame_of(), 0, std::nullopt, several);
}

// The outcome turns on the middle of the outer notes: 30 and 38 give 34, which is the middle line
// and points down, while 30 and 37 give 33.5 and point up.
TEST(MeasureModel, StemsFollowTheMiddleOfTheChord) {
  struct Case {
    std::vector<std::int16_t> steps;
    bool up;
  };
  // Treble clef: the middle line is step 34 (B4).
  const Case cases[] = {
      {{34}, false},      // on the middle line: down
      {{33}, true},       // just below
      {{30, 38}, false},  // symmetric around the middle line
      {{30, 37}, true},   // centred below it
      {{28, 29, 30}, true},
  };
  for (const Case& c : cases) {
    std::vector<notation::MidiNote> notes;
    for (auto s : c.steps) notes.push_back(note(0, s, NoteDuration::Quarter));
    const auto g = groups_of(notes);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].stem_up, c.up) << c.steps.size() << " notes from " << c.steps[0];
  }
}

// In a cluster of seconds the notes alternate sides, beginning at the end of the chord away from
// the stem's tip. The shift is 1.08 staff spaces, 10.8 here, to the right for an up stem and to
// the left for a down stem.
TEST(MeasureModel, SecondsGoToTheOtherSideOfTheStem) {
  const auto up = groups_of({note(0, 28, NoteDuration::Quarter), note(0, 29, NoteDuration::Quarter),
                             note(0, 30, NoteDuration::Quarter)});
  ASSERT_TRUE(up[0].stem_up);
  const auto placed_up = score_view::place_notes(up[0], 10);
  ASSERT_EQ(placed_up.size(), 3u);
  EXPECT_EQ(placed_up[0].step, 28);
  EXPECT_FLOAT_EQ(placed_up[0].offset, 0);
  EXPECT_FLOAT_EQ(placed_up[1].offset, 10.8f);
  EXPECT_FLOAT_EQ(placed_up[2].offset, 0);

  const auto down = groups_of({note(0, 40, NoteDuration::Quarter), note(0, 41, NoteDuration::Quarter),
                               note(0, 42, NoteDuration::Quarter)});
  ASSERT_FALSE(down[0].stem_up);
  const auto placed_down = score_view::place_notes(down[0], 10);
  // With the stem down the placement starts from the top note, so index 0 is step 42 and the
  // displaced middle note is again index 1.
  EXPECT_EQ(placed_down[0].step, 42);
  EXPECT_FLOAT_EQ(placed_down[1].offset, -10.8f);
  EXPECT_FLOAT_EQ(placed_down[2].offset, 0);
}

TEST(MeasureModel, TwoVoicesPointAwayAndAUnisonStepsAside) {
  // Each voice sits where the middle-line rule would turn its stem the other way: step 40 alone
  // points down and step 28 alone points up. The expected stems therefore come from the voice
  // number.
  std::vector<notation::MidiNote> notes = {note(0, 40, NoteDuration::Quarter, 0), note(0, 28, NoteDuration::Quarter, 1)};
  EXPECT_TRUE(groups_of(notes, true, 0)[0].stem_up);
  EXPECT_FALSE(groups_of(notes, true, 1)[0].stem_up);

  // Voice 1 shares voice 0's pitch at another length: it moves right by 1.15u.
  std::vector<notation::MidiNote> unison = {note(0, 30, NoteDuration::Half, 0), note(0, 30, NoteDuration::Quarter, 1)};
  EXPECT_FLOAT_EQ(groups_of(unison, true, 1)[0].x - groups_of(unison, true, 0)[0].x, 11.5f);
  // Two heads of equal length can share one place, so the shift must vanish. Only the duration
  // differs from the check above.
  unison[1].duration = NoteDuration::Half;
  EXPECT_FLOAT_EQ(groups_of(unison, true, 1)[0].x, groups_of(unison, true, 0)[0].x);
}

struct BeamCase {
  const char* name;
  const char* meter;
  std::vector<std::pair<std::uint32_t, NoteDuration>> items;
  std::vector<std::size_t> beam_sizes;
};

// A beam needs at least two groups whose starts lie in the same beat. In 4/4 the beat is 480
// ticks, so eighths at 0, 240, 480 and 720 split into 2 + 2; in 3/8 it is 240, so plain eighths
// get no beam but two sixteenths at 0 and 120 do.
TEST(MeasureModel, BeamsJoinRunsInsideOneBeat) {
  using D = NoteDuration;
  const BeamCase cases[] = {
      {"eighths around an eighth rest", "4/4", {{0, D::Eighth}, {480, D::Eighth}}, {}},
      {"four eighths across a beat", "4/4", {{0, D::Eighth}, {240, D::Eighth}, {480, D::Eighth}, {720, D::Eighth}}, {2, 2}},
      {"6/8 as 3 + 3", "6/8",
       {{0, D::Eighth}, {240, D::Eighth}, {480, D::Eighth}, {720, D::Eighth}, {960, D::Eighth}, {1200, D::Eighth}},
       {3, 3}},
      {"3/8 beats in eighths", "3/8", {{0, D::Eighth}, {240, D::Eighth}, {480, D::Eighth}}, {}},
      {"sixteenths inside one eighth of 3/8", "3/8", {{0, D::Sixteenth}, {120, D::Sixteenth}, {240, D::Eighth}}, {2}},
      {"a quarter breaks the run", "4/4", {{0, D::Eighth}, {240, D::Quarter}, {720, D::Eighth}}, {}},
  };
  for (const BeamCase& c : cases) {
    std::vector<notation::MidiNote> notes;
    for (auto [t, v] : c.items) notes.push_back(note(t, 30, v));
    const model::Chart chart = chart_with(notes, c.meter);
    // The frame takes its length from the chart because the cases differ in meter: 3/8 lasts 720
    // ticks, not the default 1920.
    auto f = frame_of(chart.measure_ticks_at(0));
    const auto vm = score_view::voice_model(chart, 0, 0, 0, f, std::nullopt, false);
    std::vector<std::size_t> sizes;
    for (const auto& b : vm.beams) sizes.push_back(b.groups.size());
    EXPECT_EQ(sizes, c.beam_sizes) << c.name;
  }
}

// The tilt limit is 0.75 of a staff space, 7.5 here, and the shortest stem 3.3 spaces, 33 here.
// The first line climbs six steps, or 30 in y, so its beam has to be flattened well below the
// slope of its notes.
TEST(MeasureModel, ABeamTiltsAtMostThreeQuartersAndKeepsEveryStemLong) {
  // A rising line of four sixteenths over a sixth; then a dip in the middle.
  const std::vector<std::vector<std::int16_t>> lines = {{28, 30, 32, 34}, {33, 27, 33, 33}, {40, 44, 36, 38}};
  for (const auto& steps : lines) {
    std::vector<notation::MidiNote> notes;
    // Sixteenths start 120 ticks apart, so even four of them end at 480 and stay within one beat,
    // which is what yields a single beam.
    for (std::size_t i = 0; i < steps.size(); ++i) notes.push_back(note(static_cast<std::uint32_t>(120 * i), steps[i], NoteDuration::Sixteenth));
    const model::Chart chart = chart_with(notes);
    const MeasureFrame f = frame_of();
    const auto vm = score_view::voice_model(chart, 0, 0, 0, f, std::nullopt, false);
    ASSERT_EQ(vm.beams.size(), 1u);
    const auto& b = vm.beams[0];
    EXPECT_LE(std::abs(b.end_y - b.start_y), 7.5f + 1e-4f);
    // Y grows downwards, so multiplying by dir makes the stem length positive whichever way the
    // stem points.
    const float dir = b.stem_up ? 1 : -1;
    for (const auto& g : vm.groups) {
      // The stem is measured from the note nearest the beam: the highest for stems up, the lowest
      // for stems down.
      const int ref = b.stem_up ? *std::max_element(g.steps.begin(), g.steps.end())
                                : *std::min_element(g.steps.begin(), g.steps.end());
      const float head = f.bottom - static_cast<float>(ref - f.clef_offset) * f.u / 2;
      // The beam is slanted, so its height is read at the stem's own x, which lies 5.3 right of
      // the group for stems up and 5.3 left for stems down.
      const float stem = (head - b.y_at(g.x + dir * 5.3f)) * dir;
      EXPECT_GE(stem, 33.0f - 1e-3f) << "group at " << g.start;
      EXPECT_EQ(g.stem_up, b.stem_up);
    }
  }
}

// The calls on one memory depend on their order, since each remembers what was written on that
// step. An empty result means no sign is drawn, whereas a result of 0 asks for a natural.
TEST(MeasureModel, AccidentalsHoldForTheStepUntilTheBarEnds) {
  // F♯4 F♯4 F♯5 F4 in C major: a sharp, nothing, a sharp (another octave), a natural.
  score_view::AccidentalMemory memory;
  EXPECT_EQ(memory.write(31, 1, 0), std::optional<std::int8_t>(1));
  EXPECT_EQ(memory.write(31, 1, 0), std::nullopt);
  EXPECT_EQ(memory.write(38, 1, 0), std::optional<std::int8_t>(1));
  EXPECT_EQ(memory.write(31, 0, 0), std::optional<std::int8_t>(0));
  // In G major F♯ is the key's: nothing, then F natural shows its natural.
  score_view::AccidentalMemory g;
  EXPECT_EQ(g.write(31, 1, 1), std::nullopt);
  EXPECT_EQ(g.write(31, 0, 1), std::optional<std::int8_t>(0));
}

TEST(MeasureModel, KeyAlterationsAndNaturalPitches) {
  EXPECT_EQ(score_view::natural_pitch(28), 60);
  // Negative steps need division that rounds down: -1 is the seventh letter of octave -1, hence
  // 11, one below C0 at 12.
  EXPECT_EQ(score_view::natural_pitch(-1), 11);  // B below C0
  EXPECT_EQ(score_view::key_alteration(31, 1), 1);    // F in G major
  EXPECT_EQ(score_view::key_alteration(28, 1), 0);
  EXPECT_EQ(score_view::key_alteration(34, -1), -1);  // B in F major
  // Step -4 is an F, the last letter to be flattened as flats are added, and lies below C0 as
  // well.
  EXPECT_EQ(score_view::key_alteration(-4, -7), -1);  // every letter in C♭ major
}

TEST(MeasureModel, NamesOfPitchesAndValues) {
  // The escape takes exactly four hex digits, so the final 4 is the octave and not part of the
  // sign.
  EXPECT_EQ(score_view::pitch_name(31, 1), "F\u266F4");
  EXPECT_EQ(score_view::pitch_name(34, -2), "B\u266D\u266D4");
  EXPECT_EQ(score_view::pitch_name(29, 2), "D\U0001D12A4");
  EXPECT_EQ(score_view::pitch_name(-1, 0), "B-1");
  EXPECT_EQ(score_view::value_name(NoteDuration::DottedQuarter), "Dotted quarter note");
  EXPECT_EQ(score_view::value_name(NoteDuration::TripletThirtySecond), "Thirty-second-note triplet");
}

TEST(MeasureModel, OpacityIsLinearAndPremultiplied) {
  const auto c = score_view::at_opacity(paint::Color::rgb(185, 164, 236), 65);
  // Alpha scales directly, 0.65 × 255 = 165.75, rounded to 166; only the colour channels pass
  // through linear light.
  EXPECT_EQ(c.a, 166);
  // Linear 65 % of sRGB 185 is about sRGB 152, not 65 % of 185 (120).
  EXPECT_NEAR(c.r, 152, 2);
  EXPECT_EQ(score_view::at_opacity(paint::Color::rgb(255, 255, 255), 100), paint::Color::rgb(255, 255, 255));
  EXPECT_EQ(score_view::at_opacity(paint::Color::rgb(255, 255, 255), 0), paint::Color::transparent());
}

// 6/8 groups three eighths into a beat of 720 ticks, but 3/8 keeps the single eighth of 240, so a
// numerator of 3 does not count as compound.
TEST(MeasureModel, BeatOfTheMeterInForce) {
  EXPECT_EQ(score_view::measure_beat(chart_with({}, "4/4"), 0), 480u);
  EXPECT_EQ(score_view::measure_beat(chart_with({}, "6/8"), 0), 720u);
  EXPECT_EQ(score_view::measure_beat(chart_with({}, "3/8"), 0), 240u);
  EXPECT_EQ(score_view::measure_beat(chart_with({}, "2/2"), 0), 960u);
}

}  // namespace
