// The chord rhythm section: bounds, positions, lengths and their edits.
#include <gtest/gtest.h>

#include "music_tools/chord_rhythm.h"
#include "panel_rig.h"

namespace music_tools_test {
namespace {

using Strings = std::vector<std::string>;

// One bar of `meter` holding chords of these roots, no explicit starts, in
// the chord view.
app::Session bar_of(Strings roots, std::string meter = "4/4", double beats = 4) {
  model::Chart c = app_test::chart_of(2, "Rhythm");
  c.meter = meter;
  c.beatsPerBar = beats;
  c.bars[0].varovi.clear();
  // Each chord is given the whole bar's beats. With no start set the bar is shared evenly, so two
  // chords in 4/4 begin at ticks 0 and 960 of 1920.
  for (const std::string& r : roots) c.bars[0].varovi.push_back(model::Chord::make(r, "major", beats));
  c.bars[1].varovi = {model::Chord::make("G", "major", beats)};
  // The result is dereferenced unchecked, so the roots, meter and beats passed in must make a
  // chart that normalises.
  return app_test::scored_session(*model::Chart::normalize(std::move(c)));
}

TEST(ChordRhythm, Labels) {
  // Beats count from 1 at 480 ticks each and the plus marks the half beat: 1680 is 3 x 480 + 240,
  // hence 4+.
  EXPECT_EQ(music_tools::position_label(240), "1+");
  EXPECT_EQ(music_tools::position_label(480), "2");
  EXPECT_EQ(music_tools::position_label(1680), "4+");
  EXPECT_EQ(music_tools::length_label(720), "1.500 negras \u00b7 480 ticks por negra");
  EXPECT_EQ(music_tools::length_label(960), "2.000 negras \u00b7 480 ticks por negra");
}

TEST(ChordRhythm, TwoChordsInFourFour) {
  PanelRig rig(bar_of({"C", "F"}));
  VaroviApp& e = rig.editor();
  e.selection = app_test::at(0, 0);
  rig.draw();
  EXPECT_TRUE(rig.shows("C \u00b7 comp\u00e1s 1"));
  EXPECT_FALSE(rig.shows(music_tools::kStartRowLabel));
  ASSERT_TRUE(rig.shows(music_tools::kEndRowLabel));
  EXPECT_NE(rig.find("960 ticks", ui::Role::TextField), nullptr);
  EXPECT_TRUE(rig.shows("Pulso 3.000"));
  // The boundary can move between the first chord's start at 0 and the bar's end at 1920, both
  // excluded. Steps of 240 ticks give 240 to 1680 there, so seven buttons.
  EXPECT_EQ(rig.buttons_between(music_tools::kEndRowLabel, "2.000 negras \u00b7 480 ticks por negra"),
            (Strings{"1+", "2", "2+", "3", "3+", "4", "4+"}));
  EXPECT_EQ(rig.find("3")->selected, true);
  EXPECT_EQ(rig.find(music_tools::kEvenShareLabel), nullptr);

  // 3+ is tick 2 x 480 + 240 = 1200. The end of the selected chord is stored as the start of the
  // one after it, so the edit lands on chord 1 while chord 0 stays selected and grows to 1200 /
  // 480 = 2.5.
  rig.click("3+");
  EXPECT_EQ(rig.chart().bars[0].varovi[1].start, 1200u);
  EXPECT_TRUE(rig.shows("2.500 negras \u00b7 480 ticks por negra"));
  EXPECT_EQ(e.selection, app_test::at(0, 0));
  ASSERT_NE(rig.find(music_tools::kEvenShareLabel), nullptr);

  rig.click(music_tools::kEvenShareLabel);
  // Sharing evenly removes the explicit starts; it does not write 960 into them.
  for (const model::Chord& c : rig.chart().bars[0].varovi) EXPECT_FALSE(c.start);
  EXPECT_TRUE(rig.shows("2.000 negras \u00b7 480 ticks por negra"));
  EXPECT_EQ(e.undo.size(), 2u);
}

TEST(ChordRhythm, TheMiddleOfThreeChordsHasBothRowsWithinItsNeighbours) {
  // Starts 0, 640 and 1280.
  PanelRig rig(bar_of({"C", "F", "G"}));
  rig.editor().selection = app_test::at(0, 1);
  rig.draw();
  EXPECT_EQ(rig.buttons_between(music_tools::kStartRowLabel, music_tools::kEndRowLabel),
            (Strings{"1+", "2", "2+", "3", "3+"}));  // 240 to 1200, within 1 to 1279
  EXPECT_EQ(rig.buttons_between(music_tools::kEndRowLabel, "1.333 negras \u00b7 480 ticks por negra"),
            (Strings{"2+", "3", "3+", "4", "4+"}));  // 720 to 1680, within 641 to 1919
}

TEST(ChordRhythm, TheBarLengthFollowsTheMeterInForce) {
  {
    // A 3/4 bar has 1440 ticks, so the second chord starts at 720 and the first lasts 720 / 480 =
    // 1.5.
    PanelRig rig(bar_of({"C", "F"}, "3/4", 3));
    rig.editor().selection = app_test::at(0, 0);
    rig.draw();
    EXPECT_EQ(rig.buttons_between(music_tools::kEndRowLabel, "1.500 negras \u00b7 480 ticks por negra"),
              (Strings{"1+", "2", "2+", "3", "3+"}));  // 240 to 1200
  }
  // A 6/8 change on bar 2 of a 4/4 chart: 1440 ticks there.
  app::Session s = bar_of({"C"});
  model::Chart c = s.chart;
  // The chart's own meter stays 4/4. Measured by that, the two chords would meet at 960; the 720
  // expected below comes from this bar's signature.
  c.bars[1].notation.signatures.meter = notation::TimeSignature{6, 8};
  c.bars[1].varovi = {model::Chord::make("G", "major", 1.5), model::Chord::make("D", "major", 1.5)};
  s.chart = *model::Chart::normalize(std::move(c));
  PanelRig rig(s);
  rig.editor().selection = app_test::at(1, 0);
  rig.draw();
  EXPECT_TRUE(rig.shows("1.500 negras \u00b7 480 ticks por negra"));
  EXPECT_NE(rig.find("720 ticks", ui::Role::TextField), nullptr);
}

TEST(ChordRhythm, OneChordOffersASecond) {
  PanelRig rig(bar_of({"C"}));
  VaroviApp& e = rig.editor();
  e.selection = app_test::at(0, 0);
  rig.draw();
  EXPECT_TRUE(rig.shows(music_tools::kSingleChordHint));
  EXPECT_FALSE(rig.shows(music_tools::kEndRowLabel));
  // The new chord becomes the selected one. Having a chord before it, it gets the start row that
  // the first chord of a bar lacks.
  rig.click(music_tools::kAddChordLabel);
  ASSERT_EQ(rig.chart().bars[0].varovi.size(), 2u);
  EXPECT_EQ(e.selection, app_test::at(0, 1));
  EXPECT_TRUE(rig.shows(music_tools::kStartRowLabel));
}

TEST(ChordRhythm, ARefusedStartShowsTheModelsMessage) {
  PanelRig rig(bar_of({"C", "F"}));
  VaroviApp& e = rig.editor();
  e.selection = app_test::at(0, 0);
  const model::Chart before = rig.chart();
  // A position picked before the chart changed: on the first chord's start.
  music_tools::apply_start(e, 0, {1, 0}, 1920);
  EXPECT_EQ(e.status_message, "El acorde debe empezar entre el anterior y el siguiente.");
  // A refusal must leave no trace: the chart is equal to the copy taken before and there is no
  // undo step.
  EXPECT_EQ(rig.chart(), before);
  EXPECT_TRUE(e.undo.empty());
}

TEST(ChordRhythm, NoSectionWithoutAChordUnderTheCursor) {
  PanelRig rig(bar_of({"C", "F"}));
  // Index 5 lies past the bar's two chords. The rhythm section goes away, while transposing the
  // whole chart needs no chord and stays.
  rig.editor().selection = app_test::at(0, 5);
  rig.draw();
  EXPECT_FALSE(rig.shows(music_tools::kEndRowLabel));
  EXPECT_TRUE(rig.shows("Transportar todo"));
}

}  // namespace
}  // namespace music_tools_test
