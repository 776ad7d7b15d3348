#include "score_view/tick_map.h"

#include "ui/context.h"
#include "ui/headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace score_view {
namespace {

using D = notation::NoteDuration;

// u = 10: the usable width runs from 116.5 to 283.5 (167 points).
MeasureFrame frame(std::vector<std::uint32_t> anchors, std::uint32_t ticks = 1920) {
  MeasureFrame f;
  f.anchors = std::move(anchors);
  f.left = 100;
  f.right = 300;
  f.top = 50;
  f.bottom = 90;
  f.u = 10;
  f.ticks = ticks;
  return f;
}

constexpr float kX0 = 116.5f, kW = 167.f;

TEST(TickToX, EventSpacing) {
  struct Case {
    std::vector<std::uint32_t> anchors;
    std::uint32_t ticks, tick;
    float want;
  };
  const Case cases[] = {
      {{0, 480, 1920}, 1920, 480, kX0 + kW / 2},  // a quarter of the time, half the width
      {{0, 480, 1920}, 1920, 1200, kX0 + kW * 0.75f},
      {{0, 480, 1920}, 1920, 0, kX0},
      {{0, 480, 1920}, 1920, 3360, kX0 + kW * 1.5f},  // past the last anchor
      {{}, 1920, 960, kX0 + kW / 2},                 // proportional to time
      {{0}, 1920, 480, kX0 + kW / 4},
      {{}, 0, 1, kX0 + kW},  // a zero-length measure counts as one tick
  };
  for (const Case& c : cases) EXPECT_NEAR(tick_to_x(frame(c.anchors, c.ticks), c.tick), c.want, 1e-3) << c.tick;
}

TEST(TickToX, NarrowMeasureKeepsOnePoint) {
  MeasureFrame f = frame({0, 1920});
  f.right = f.left + 10;
  EXPECT_NEAR(tick_to_x(f, 1920) - tick_to_x(f, 0), 1.f, 1e-4);
}

TEST(RestPosition, HeightByClass) {
  const MeasureFrame f = frame({0, 1920});
  struct Case {
    D value;
    float y;
  };
  for (const Case c : {Case{D::Whole, 62.5f}, Case{D::DottedWhole, 62.5f}, Case{D::TripletWhole, 62.5f},
                       Case{D::Half, 67.5f}, Case{D::TripletHalf, 67.5f}, Case{D::Quarter, 70.f},
                       Case{D::DottedEighth, 70.f}, Case{D::TripletThirtySecond, 70.f}}) {
    const ui::Vec2 p = rest_position(f, 960, c.value);
    EXPECT_FLOAT_EQ(p.y, c.y) << c.value.name();
    EXPECT_FLOAT_EQ(p.x, tick_to_x(f, 960));
  }
}

TEST(XToTick, SnapsToTheValueGrid) {
  const MeasureFrame linear = frame({0, 1920});
  const float x240 = tick_to_x(linear, 240), x480 = tick_to_x(linear, 480);
  struct Case {
    MeasureFrame f;
    D value;
    float x;
    std::uint32_t want;
  };
  const Case cases[] = {
      {linear, D::Eighth, (x240 + x480) / 2, 480},  // 360: half away from zero
      {linear, D::Whole, tick_to_x(linear, 1000), 0},
      {linear, D::DottedHalf, tick_to_x(linear, 100), 0},
      {linear, D::DottedHalf, tick_to_x(linear, 1400), 480},  // grid 1440, latest start 480
      {linear, D::Quarter, 0.f, 0},                            // left of the first anchor
      {linear, D::Quarter, 1000.f, 1440},                      // right of the last: end, then limited
      {linear, D::Quarter, std::numeric_limits<float>::quiet_NaN(), 0},
      {frame({0, 480, 1920}), D::Quarter, kX0 + kW / 2, 480},
      {frame({0, 960}, 960), D::Whole, kX0 + kW / 2, 0},  // longer than the measure
      {frame({}), D::Half, tick_to_x(frame({}), 1000), 960},
  };
  for (const Case& c : cases) EXPECT_EQ(x_to_tick(c.f, c.value, c.x), c.want) << c.value.name() << " at " << c.x;
}

notation::MidiNote note(std::uint32_t start, D value, std::uint64_t staff = 0, std::uint8_t voice = 0) {
  notation::MidiNote n;
  n.start = start;
  n.duration = value;
  n.staff = staff;
  n.voice = voice;
  return n;
}

TEST(EndTickNearX, NearestQualifyingEnd) {
  const MeasureFrame f = frame({0, 480, 960, 1440, 1920});
  const std::vector<notation::MidiNote> notes = {note(0, D::Quarter), note(480, D::Quarter),
                                                 note(960, D::Half), note(480, D::Quarter, 1),
                                                 note(0, D::Half, 0, 1)};
  std::vector<notation::Rest> rests(1);
  rests[0].start = 1440;
  rests[0].duration = D::Quarter;
  const float x960 = tick_to_x(f, 960);
  // The note ending at 480 and the one ending at 960 compete; the nearer wins.
  EXPECT_EQ(end_tick_near_x(f, {x960 - 2, 0}, notes, rests, 0, 0), 960u);
  EXPECT_EQ(end_tick_near_x(f, {tick_to_x(f, 480) + 3, 0}, notes, rests, 0, 0), 480u);
  // Ends at the measure end (1920) never count; too far away neither.
  EXPECT_EQ(end_tick_near_x(f, {tick_to_x(f, 1920), 0}, notes, rests, 0, 0), std::nullopt);
  EXPECT_EQ(end_tick_near_x(f, {x960 + 9.5f, 0}, notes, rests, 0, 0), std::nullopt);
  // Staff and voice filter the candidates.
  EXPECT_EQ(end_tick_near_x(f, {x960, 0}, notes, rests, 0, 1), 960u);
  EXPECT_EQ(end_tick_near_x(f, {x960, 0}, notes, rests, 1, 0), 960u);
  EXPECT_EQ(end_tick_near_x(f, {x960, 0}, notes, rests, 2, 0), std::nullopt);
  // An equally near later candidate does not replace the first.
  EXPECT_EQ(nearer_end_tick(f, x960, 480u, 960u), 960u);
  EXPECT_EQ(nearer_end_tick(f, x960, 960u, 960u), 960u);
  EXPECT_EQ(nearer_end_tick(f, x960, 960u, 1920u), 960u);
}

TEST(NearestChord, FirstOnTies) {
  std::vector<ChordGroup> groups(3);
  groups[0].x = 10;
  groups[1].x = 30;
  groups[2].x = 50;
  EXPECT_EQ(nearest_chord(groups, 20), &groups[0]);
  EXPECT_EQ(nearest_chord(groups, 41), &groups[2]);
  EXPECT_EQ(nearest_chord(groups, -100), &groups[0]);
  EXPECT_EQ(nearest_chord({}, 20), nullptr);
}

TEST(ItemHit, EdgesInsideNaNOutside) {
  const std::vector<ui::Rect> rects = {{{0, 0}, {10, 10}}, {{20, 0}, {30, 10}}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ui::Vec2 p;
    bool want;
  };
  for (const Case c : {Case{{0, 0}, true}, Case{{10, 10}, true}, Case{{30, 5}, true}, Case{{15, 5}, false},
                       Case{{5, 10.01f}, false}, Case{{nan, 5}, false}, Case{{5, nan}, false}}) {
    EXPECT_EQ(item_hit(rects, c.p), c.want) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(item_hit({}, {0, 0}));
}

}  // namespace
}  // namespace score_view

namespace score_view {
namespace {

TEST(PointerFacts, ClickAndHoldOfThePrimaryButton) {
  ui::Headless h;
  struct Seen {
    bool clicked, down;
  };
  std::vector<Seen> seen;
  auto body = [&](ui::Context& ctx) { seen.push_back({primary_clicked(ctx), primary_down(ctx)}); };
  h.press({10, 10});
  h.frame(body);
  h.frame(body);
  h.release({10, 10});
  h.frame(body);
  h.press({10, 10}, ui::PointerButton::Secondary);
  h.release({10, 10}, ui::PointerButton::Secondary);
  h.run_until_settled(body);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_FALSE(seen[0].clicked);
  EXPECT_TRUE(seen[0].down);
  EXPECT_TRUE(seen[1].down);
  EXPECT_TRUE(seen[2].clicked);
  EXPECT_FALSE(seen[2].down);
  for (std::size_t i = 3; i < seen.size(); ++i) EXPECT_FALSE(seen[i].clicked || seen[i].down) << i;

  // A press dragged beyond the threshold is no click.
  seen.clear();
  h.press({10, 10});
  h.frame(body);
  h.move_to({60, 10});
  h.frame(body);
  h.release({60, 10});
  h.frame(body);
  EXPECT_FALSE(seen.back().clicked);
}

}  // namespace
}  // namespace score_view
