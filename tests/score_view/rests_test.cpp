/*
 * Checks how a gap in a measure is filled with rests and which clef, key and time signature hold
 * at a measure. Rests come from a shared table, indexed by length in tens of ticks, that tells
 * which value to start with. Signatures can be asked of the chart directly or of a walk computed
 * once over all measures, and several tests require both ways to agree.
 */
#include "score_view/rests.h"

#include <gtest/gtest.h>

#include <thread>

namespace score_view {
namespace {

using D = notation::NoteDuration;

TEST(RestChoices, FixedUnreachableLengthsAndFullCoverage) {
  const auto& table = rest_choices();
  EXPECT_FALSE(table[0].has_value());
  // No sum of note values gives these lengths. The shortest values are 40, 60, 80 and 90 ticks, so
  // 50, 70 and 110 cannot be composed, while 100 is 60 + 40.
  for (std::size_t units : {1, 2, 3, 5, 7, 11}) EXPECT_FALSE(table[units].has_value()) << units * 10;
  for (std::size_t units = 4; units < kRestChoiceCount; ++units) {
    if (units == 5 || units == 7 || units == 11) continue;
    ASSERT_TRUE(table[units].has_value()) << units * 10;
  }
  EXPECT_EQ(table[192], D(D::Whole));
  EXPECT_EQ(table[288], D(D::DottedWhole));
  EXPECT_EQ(table[1536], D(D::DottedWhole));  // 15,360 = 5 x 2880 + 960
}

// The two threads may race for the first call, and both must get the same table. Each writes its
// own pointer, and the pointers are read after the joins.
TEST(RestChoices, SharedAcrossThreads) {
  const void* a = nullptr;
  const void* b = nullptr;
  std::thread t1([&] { a = &rest_choices(); });
  std::thread t2([&] { b = &rest_choices(); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, b);
}

TEST(FillRests, CasesOfTheRule) {
  struct Case {
    std::uint32_t from, to, beat;
    RestList want;
  };
  // Rests first reach the next beat, then go beat by beat: from 100 the 380 ticks to 480 are 320 +
  // 60. The value chosen must leave a length that can still be filled, so 530 starts with 360, as
  // a quarter would leave 50. Spans of 50 or 1925 ticks, and empty or reversed ones, give no rests
  // at all.
  const Case cases[] = {
      {0, 1920, 480, {{0, D::Quarter}, {480, D::Quarter}, {960, D::Quarter}, {1440, D::Quarter}}},
      {240, 1920, 480, {{240, D::Eighth}, {480, D::Quarter}, {960, D::Quarter}, {1440, D::Quarter}}},
      {0, 1440, 720, {{0, D::DottedQuarter}, {720, D::DottedQuarter}}},
      {0, 530, 480, {{0, D::DottedEighth}, {360, D::DottedThirtySecond}, {450, D::TripletSixteenth}}},
      {100, 1920, 480,
       {{100, D::TripletQuarter}, {420, D::ThirtySecond}, {480, D::Quarter}, {960, D::Quarter}, {1440, D::Quarter}}},
      {0, 600, 480, {{0, D::Quarter}, {480, D::Sixteenth}}},
      {480, 530, 480, {}},
      {0, 1925, 480, {}},
      {960, 960, 480, {}},
      {1000, 960, 480, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill_rests(c.from, c.to, c.beat), c.want) << c.from << ".." << c.to << " beat " << c.beat;
  }
}

model::Chart chart_with(std::size_t bars) {
  model::Chart c = model::Chart::make_default();
  c.bars.resize(bars);
  return c;
}

// Asks the chart and the walk and expects the same answer, so each test that goes through here
// covers both overloads.
std::vector<KeySignatureEntry> at(const model::Chart& c, std::size_t m, std::size_t k = 0) {
  const auto direct = signatures_in_force(c, m, k);
  EXPECT_EQ(direct, signatures_in_force(signature_walk(c), m, k));
  return direct;
}

TEST(SignaturesInForce, NaturalsThenAccidentals) {
  struct Case {
    std::int8_t from, to;
    std::vector<KeySignatureEntry> want;
  };
  // An entry is a staff step and an alteration, with 0 for a natural. Only accidentals the new key
  // drops are cancelled: from D to G, step 35 gets a natural and 38 stays sharp.
  const Case cases[] = {
      {0, 1, {{38, 1}}},                              // C to G
      {2, 1, {{35, 0}, {38, 1}}},                     // D to G
      {-2, 2, {{34, 0}, {37, 0}, {38, 1}, {35, 1}}},  // B flat to D
      {1, 0, {{38, 0}}},                              // G to C
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    model::Chart chart = chart_with(3);
    chart.notation.key.fifths = c.from;
    if (c.to != c.from) chart.bars[1].notation.signatures.key = notation::KeySignature{c.to};
    EXPECT_EQ(at(chart, 1), c.want) << int(c.from) << " to " << int(c.to);
  }
}

// Nothing precedes measure 0, so the three flats of the chart's key are not cancelled. The same
// sharps sit 14 steps lower in the bass clef and 7 lower in the alto: 38, 24, 31.
TEST(SignaturesInForce, NoNaturalsAtMeasureZeroAndClefBases) {
  model::Chart chart = chart_with(2);
  chart.notation.key.fifths = -3;
  chart.notation.staves = {{notation::Clef::Treble}, {notation::Clef::Bass}, {notation::Clef::Alto}};
  chart.bars[0].notation.signatures.key = notation::KeySignature{2};
  EXPECT_EQ(at(chart, 0, 0), (std::vector<KeySignatureEntry>{{38, 1}, {35, 1}}));
  EXPECT_EQ(at(chart, 0, 1), (std::vector<KeySignatureEntry>{{24, 1}, {21, 1}}));
  EXPECT_EQ(at(chart, 0, 2), (std::vector<KeySignatureEntry>{{31, 1}, {28, 1}}));
}

// A key set for one staff holds until the next key for the whole score, which takes over on that
// staff too.
TEST(SignaturesInForce, LaterGlobalKeyReplacesStaffKey) {
  model::Chart chart = chart_with(8);
  chart.notation.staves = {{}, {notation::Clef::Bass}};
  chart.bars[3].notation.signatures.staffKeys[1] = notation::KeySignature{-1};
  chart.bars[5].notation.signatures.key = notation::KeySignature{3};
  const auto walk = signature_walk(chart);
  EXPECT_EQ(walk[4].keys, (std::vector<std::int8_t>{0, -1}));
  EXPECT_EQ(walk[6].keys, (std::vector<std::int8_t>{3, 3}));
  EXPECT_EQ(key_in_force(chart, 6, 1), 3);
  EXPECT_EQ(signature_changes_at(chart, 5, 1, false), (ChangeFlags{false, true, false}));
  EXPECT_EQ(signature_changes_at(chart, 3, 0, false), (ChangeFlags{}));
}

TEST(SignatureChanges, FlagsPerMeasure) {
  model::Chart chart = chart_with(5);
  chart.bars[1].notation.signatures.clefs[0] = notation::Clef::Bass;
  chart.bars[2].notation.signatures.meter = notation::TimeSignature{3, 4};
  chart.bars[3].notation.signatures.meter = notation::TimeSignature{3, 4};
  const auto walk = signature_walk(chart);
  struct Case {
    std::size_t m;
    bool start;
    ChangeFlags want;
  };
  // The flags are clef, key and time. Measure 3 repeats the 3/4 already in force and so changes
  // nothing, while a system start shows all three whether or not anything changed.
  const Case cases[] = {
      {0, false, {}},          {0, true, {true, true, true}}, {1, false, {true, false, false}},
      {2, false, {false, false, true}}, {3, false, {}},       {4, true, {true, true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signature_changes_at(chart, c.m, 0, c.start), c.want) << c.m;
    EXPECT_EQ(signature_changes_at(walk, c.m, 0, c.start), c.want) << c.m;
  }
}

// A custom meter counts as no time signature, so an explicit 4/4 after it is a change.
TEST(SignatureChanges, CustomMeterIsNoneAndDiffersFromPresent) {
  model::Chart chart = chart_with(3);
  chart.meter = "custom";
  chart.bars[2].notation.signatures.meter = notation::TimeSignature{4, 4};
  EXPECT_FALSE(time_in_force(chart, 1).has_value());
  EXPECT_EQ(signature_changes_at(chart, 1, 0, false), (ChangeFlags{}));
  EXPECT_EQ(signature_changes_at(chart, 2, 0, false), (ChangeFlags{false, false, true}));
}

}  // namespace
}  // namespace score_view
