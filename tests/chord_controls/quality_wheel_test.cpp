/*
 * Checks the chord quality wheel as a plain value with an explicit clock, without a window. A key
 * press takes the wheel's state, the chord, the old and new quality, a direction and the time, and
 * yields the next state; a frame query then reads position, opacity and the delay to the next
 * repaint from that state at a later time. A wheel lives for one second and belongs to one chord,
 * so both a further press and a query depend on the time and chord matching.
 */
#include "chord_controls/quality_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using chord_controls::QualityWheel;
using chord_controls::WheelChord;

// The cases for another chord or another tab change one of these three numbers and leave the
// others.
constexpr WheelChord kChord{7, 2, 1};
// All times below are offsets from this, so a clock slightly before the start is still an ordinary
// positive number.
constexpr double kT = 100;  // when the first key is pressed

// The wheel is taken by value and the turned copy returned, so one earlier state can serve as the
// start of many cases.
QualityWheel pressed(std::string_view from, std::string_view to, int direction, double now = kT,
                     QualityWheel wheel = {}, WheelChord chord = kChord) {
  chord_controls::turn_quality_wheel(wheel, chord, from, to, direction, now);
  return wheel;
}

TEST(QualityWheel, Slots) {
  // Seven qualities have slots, 0 to 6. The match is exact, down to the case of the letters.
  const std::vector<std::pair<std::string_view, std::optional<int>>> cases = {
      {"major", 0}, {"minor", 1}, {"minor7", 2}, {"halfDim7", 3}, {"dim", 4}, {"7", 5}, {"maj7", 6},
      {"sus4", std::nullopt}, {"none", std::nullopt}, {"", std::nullopt}, {"Major", std::nullopt},
  };
  for (const auto& [quality, slot] : cases) EXPECT_EQ(chord_controls::wheel_slot(quality), slot) << quality;
}

TEST(QualityWheel, TurnsInTheKeysDirection) {
  struct Case {
    const char* name;
    std::string_view from, to;
    int direction;
    // Positions are not wrapped to 0..6: a turn ends outside that range when the direction demands
    // it. Major is slot 0, and one back is maj7 at 6 - 7 = -1, so the wheel moves one row and not
    // six.
    double want_from, want_to;
    float want_opacity;
  };
  for (const Case& c : std::vector<Case>{
           {"major back to maj7 turns to -1, not to 6", "major", "maj7", -1, 0, -1, 1},
           {"maj7 forward to major turns to 7", "maj7", "major", 1, 6, 7, 1},
           {"forward by one", "minor", "minor7", 1, 1, 2, 1},
           {"back by six", "maj7", "major", -1, 6, 0, 1},
           {"forward by six", "minor", "major", 1, 1, 7, 1},
           {"from off the wheel: shown at the slot, fading in", "sus4", "7", 1, 5, 5, 0},
       }) {
    const QualityWheel w = pressed(c.from, c.to, c.direction);
    EXPECT_TRUE(w.active) << c.name;
    EXPECT_EQ(w.chord, kChord) << c.name;
    EXPECT_DOUBLE_EQ(w.from, c.want_from) << c.name;
    EXPECT_DOUBLE_EQ(w.to, c.want_to) << c.name;
    EXPECT_DOUBLE_EQ(w.start, kT) << c.name;
    EXPECT_FLOAT_EQ(w.start_opacity, c.want_opacity) << c.name;
  }
}

TEST(QualityWheel, ASecondPressContinuesFromTheEasedState) {
  // 0.05 s into a turn from 0 to 1: eased by 1 - (2/3)^3.
  const QualityWheel first = pressed("major", "minor", 1);
  const QualityWheel second = pressed("minor", "minor7", 1, kT + 0.05, first);
  // That is 1 - 8/27, about 0.704: the turn starts where the wheel was seen, not at slot 1. The
  // target, 2, is counted from the old target 1, so quick presses don't lose a step.
  EXPECT_NEAR(second.from, 1 - std::pow(2.0 / 3, 3), 1e-12);
  EXPECT_DOUBLE_EQ(second.to, 2);
  EXPECT_DOUBLE_EQ(second.start, kT + 0.05);
  EXPECT_FLOAT_EQ(second.start_opacity, 1);
  // Backwards from there: the base is the old target.
  const QualityWheel back = pressed("minor", "major", -1, kT + 0.05, first);
  EXPECT_DOUBLE_EQ(back.to, 0);

  // A wheel fading in from a quality off the wheel carries its opacity over.
  const QualityWheel faint = pressed("sus4", "7", 1);
  const QualityWheel on = pressed("7", "maj7", 1, kT + 0.05, faint);
  EXPECT_DOUBLE_EQ(on.from, 5);
  EXPECT_DOUBLE_EQ(on.to, 6);
  // The fade-in takes 0.07 s, so after 0.05 s the opacity is about 0.977, and the new turn starts
  // from there instead of from 0.
  EXPECT_NEAR(on.start_opacity, 1 - std::pow(1 - 0.05 / 0.07, 3), 1e-6);

  // Not continued: another chord, after the second, before the start, or an
  // old quality that is not where the wheel was turning to.
  struct Case {
    const char* name;
    QualityWheel wheel;
    WheelChord chord;
    double now;
    std::string_view old_quality;
  };
  for (const Case& c : std::vector<Case>{
           {"another chord", first, {7, 2, 2}, kT + 0.05, "minor"},
           {"another tab", first, {8, 2, 1}, kT + 0.05, "minor"},
           {"after its second", first, kChord, kT + 1, "minor"},
           {"a clock that went back", first, kChord, kT - 0.01, "minor"},
           {"the chord changed elsewhere", first, kChord, kT + 0.05, "dim"},
       }) {
    const QualityWheel w = pressed(c.old_quality, "halfDim7", 1, c.now, c.wheel, c.chord);
    // A fresh turn starts at the old quality's own slot in full opacity: 1 for minor, where
    // continuing would have given about 0.704, and 4 for dim.
    const double slot = *chord_controls::wheel_slot(c.old_quality);
    EXPECT_DOUBLE_EQ(w.from, slot) << c.name;
    EXPECT_FLOAT_EQ(w.start_opacity, 1) << c.name;
    EXPECT_EQ(w.chord, c.chord) << c.name;
  }
}

TEST(QualityWheel, StepsThatHideOrKeepIt) {
  const QualityWheel shown = pressed("major", "minor", 1);
  // A step to a quality off the wheel hides it at once.
  EXPECT_FALSE(pressed("minor", "sus4", 1, kT + 0.1, shown).active);
  EXPECT_FALSE(chord_controls::quality_wheel_frame(pressed("minor", "sus4", 1, kT + 0.1, shown), kChord, kT + 0.1));
  // A clock that is not a number, too.
  EXPECT_FALSE(pressed("minor", "dim", 1, std::numeric_limits<double>::quiet_NaN(), shown).active);
  // No direction, or no change of quality: left as it was.
  EXPECT_EQ(pressed("minor", "dim", 0, kT + 0.1, shown), shown);
  // Compares the whole state, so neither the start time nor the target may have been touched.
  EXPECT_EQ(pressed("dim", "dim", 1, kT + 0.1, shown), shown);
}

TEST(QualityWheel, Frames) {
  const QualityWheel turned = pressed("major", "minor", 1);
  const QualityWheel fading_in = pressed("sus4", "7", 1);
  struct Case {
    const char* name;
    // A reference, so the two wheels above must outlive the table of cases.
    const QualityWheel& wheel;
    double x;
    double delay, position;
    float opacity;
  };
  // The repaint delay while something moves. At rest it is the time until the fade-out begins at
  // 0.85 s: 0.35 at 0.5 s and 0.77 at 0.08 s. Near the end it is cut to what is left, 0.01 at 0.99
  // s.
  const double frame = 1.0 / 60;
  for (const Case& c : std::vector<Case>{
           {"at the press", turned, 0, frame, 0, 1},
           {"turning", turned, 0.1, frame, 1 - std::pow(1 - 0.1 / 0.15, 3), 1},
           {"resting after the turn", turned, 0.5, 0.35, 1, 1},
           {"fading out", turned, 0.9, frame, 1, float(0.1 / 0.15)},
           {"at the end of the fade", turned, 0.99, 0.01, 1, float(0.01 / 0.15)},
           {"fading in, not turning", fading_in, 0.035, frame, 5, 0.875f},
           {"faded in", fading_in, 0.08, 0.77, 5, 1},
       }) {
    const auto f = chord_controls::quality_wheel_frame(c.wheel, kChord, kT + c.x);
    ASSERT_TRUE(f) << c.name;
    EXPECT_NEAR(f->repaint_delay, c.delay, 1e-9) << c.name;
    EXPECT_NEAR(f->position, c.position, 1e-9) << c.name;
    EXPECT_NEAR(f->opacity, c.opacity, 1e-6) << c.name;
  }
  // The end is exclusive: at 0.99 s there is still a frame, at exactly one second there is none.
  EXPECT_FALSE(chord_controls::quality_wheel_frame(turned, kChord, kT + 1)) << "gone after its second";
  EXPECT_FALSE(chord_controls::quality_wheel_frame(turned, kChord, kT - 0.001)) << "before its start";
  EXPECT_FALSE(chord_controls::quality_wheel_frame(turned, {7, 2, 0}, kT + 0.1)) << "another chord";
  EXPECT_FALSE(chord_controls::quality_wheel_frame(QualityWheel{}, {}, 0.1)) << "inactive";
  EXPECT_FALSE(chord_controls::quality_wheel_frame(turned, kChord, std::numeric_limits<double>::infinity()));
}

}  // namespace
