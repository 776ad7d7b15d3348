/*
 * Checks the chart from make_default field by field against a table of eight bars, then checks
 * that normalizing it and building it again both give an equal chart.
 */
#include <gtest/gtest.h>

#include "model/chart.h"

namespace {

TEST(DefaultChart, EveryField) {
  const model::Chart c = model::Chart::make_default();
  EXPECT_EQ(c.version, 2u);
  EXPECT_EQ(c.title, "Chord chart");
  EXPECT_EQ(c.zoom, 100.0f);
  EXPECT_EQ(c.beatsPerBar, 4.0);
  EXPECT_EQ(c.meter, "4/4");
  EXPECT_TRUE(c.fixedBarsPerRow);
  EXPECT_EQ(c.barsPerRow, 4);
  EXPECT_EQ(c.notation, notation::ScoreSettings::make_default());
  // The comparison above would still pass if both defaults changed together, so the values are
  // also spelled out here.
  EXPECT_FALSE(c.notation.source);
  EXPECT_FALSE(c.notation.visible);
  ASSERT_EQ(c.notation.staves.size(), 1u);
  EXPECT_EQ(c.notation.staves[0].clef, notation::Clef::Treble);
  EXPECT_EQ(c.notation.key.fifths, 0);

  struct Expected {
    const char* root;
    const char* quality;
    std::vector<std::string> tensions;
  };
  // One inner list per bar, in playing order; the fourth and eighth bars hold two chords.
  const std::vector<std::vector<Expected>> bars = {
      {{"D", "minor7", {}}},
      {{"G", "7", {"b9"}}},
      {{"C", "maj7", {}}},
      {{"A", "minor7", {}}, {"D", "7", {}}},
      {{"G", "minor7", {}}},
      {{"C", "7", {"9", "13"}}},
      {{"F", "maj7", {}}},
      {{"E", "halfDim7", {}}, {"A", "7", {"b9"}}},
  };
  // The loops index both sides by the table's sizes, so a mismatch here or in a bar's chord count
  // must stop the test first.
  ASSERT_EQ(c.bars.size(), bars.size());
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const model::Bar& bar = c.bars[b];
    EXPECT_EQ(bar.barline, model::Barline::Single) << b;
    EXPECT_EQ(bar.section, "") << b;
    EXPECT_TRUE(bar.notation.empty()) << b;
    ASSERT_EQ(bar.varovi.size(), bars[b].size()) << b;
    for (std::size_t i = 0; i < bars[b].size(); ++i) {
      const model::Chord& chord = bar.varovi[i];
      EXPECT_EQ(chord.root, bars[b][i].root);
      EXPECT_EQ(chord.quality, bars[b][i].quality);
      EXPECT_EQ(chord.tensions, bars[b][i].tensions);
      // The chords of a bar share 4 beats equally: 4.0 for one chord, 2.0 each for two.
      EXPECT_EQ(chord.beats, 4.0 / static_cast<double>(bars[b].size()));
      EXPECT_EQ(chord.accidental, "");
      EXPECT_EQ(chord.bass, "");
      // With no stored start, the onsets come from even spacing, so a second chord begins halfway
      // through its bar.
      EXPECT_FALSE(chord.start);
    }
  }
  // Normalising it changes nothing, and every call gives a new equal value.
  EXPECT_EQ(model::Chart::normalize(c).value(), c);
  EXPECT_EQ(model::Chart::make_default(), c);
}

}  // namespace
