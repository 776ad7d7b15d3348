/*
 * Checks how a chart is laid out in systems of measures: the ticks that get an anchor, the unit
 * size, the measures in a row, and the heights and widths that staves, lyrics and signatures take.
 * Most expected sizes are written as multiples of the unit u, which follows the zoom and shrinks
 * in a narrow window. Anchors are also compared with a slow, direct reference on random measures.
 * The last test covers frame_layout, which keeps a layout in a ui::Memory and hands out the same
 * one while its inputs stay the same.
 */
#include "score_view/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "score_view/rests.h"

namespace score_view {
namespace {

using D = notation::NoteDuration;
using Ticks = std::vector<std::uint32_t>;

// Resizing keeps the default chart's bars up to the count and adds empty ones after them. Only the
// meter's text changes, not beatsPerBar.
model::Chart chart_with(std::size_t bars, std::string meter = "4/4") {
  model::Chart c = model::Chart::make_default();
  c.meter = std::move(meter);
  c.bars.resize(bars);
  return c;
}

// Pitch and lyric stay at their defaults; a test that depends on them sets them on the result.
notation::MidiNote note(std::uint32_t start, D value, std::uint64_t staff = 0, std::uint8_t voice = 0) {
  notation::MidiNote n;
  n.start = start;
  n.duration = value;
  n.staff = staff;
  n.voice = voice;
  return n;
}

TEST(ScoreLayout, AnchorsAndNeed) {
  struct Case {
    std::string meter;
    std::vector<notation::MidiNote> notes;
    std::vector<notation::Rest> rests;
    Ticks want;
  };
  notation::Rest rest;
  rest.start = 0;
  rest.duration = D::Eighth;
  // A quarter is 480 ticks. In 6/8 the eighth ends at 240, a rest fills the beat up to 720 and
  // another starts there, with the bar's end at 1440. A measure without events gets no rests, only
  // its two ends.
  const Case cases[] = {
      {"4/4", {}, {}, {0, 1920}},
      {"4/4", {note(0, D::Quarter)}, {}, {0, 480, 960, 1440, 1920}},
      {"6/8", {note(0, D::Eighth)}, {}, {0, 240, 720, 1440}},
      {"3/8", {note(0, D::Sixteenth)}, {}, {0, 120, 240, 480, 720}},
      // The rest shadows the quarter at the same start.
      {"4/4", {note(0, D::Quarter)}, {rest}, {0, 240, 480, 960, 1440, 1920}},
  };
  for (const Case& c : cases) {
    model::Chart chart = chart_with(1, c.meter);
    chart.bars[0].notation.notes = c.notes;
    chart.bars[0].notation.rests = c.rests;
    EXPECT_EQ(measure_anchors(chart, 0, notation::TimeSignature::parse(c.meter)), c.want) << c.meter;
  }
  // In 12/16 a beat is three sixteenths, 3 * 120 = 360 ticks. Without a time signature it is a
  // quarter.
  EXPECT_EQ(beat_ticks(notation::TimeSignature{12, 16}), 360u);
  EXPECT_EQ(beat_ticks(std::nullopt), 480u);
}

TEST(ScoreLayout, NeedSetsTheSlotCount) {
  // Empty: need 14; one quarter: 14.5. With sig 8 in a 1000-point window
  // (usable 954): u = 10, remaining 874, n = floor(874 / 140) = 6, then 874 / 145 = 6.
  model::Chart chart = chart_with(12);
  // With fixed rows off, the width of the window decides how many measures go in a system.
  chart.fixedBarsPerRow = false;
  ScoreLayout l = score_layout(chart, 1000, false);
  EXPECT_FLOAT_EQ(l.u, 10);
  EXPECT_FLOAT_EQ(l.system_start_width, 80);
  EXPECT_EQ(l.measures_per_system, 6u);
  // The width left after the system's start is shared out in full, so a measure gets 145.67 points
  // although it needs only 140.
  EXPECT_FLOAT_EQ(l.measure_width, 874.f / 6);
  // One measure's larger need counts for all of them. At 140 points each, 1574 would hold 11
  // measures; at 145 it holds 10.
  chart.bars[3].notation.notes = {note(0, D::Quarter)};
  l = score_layout(chart, 1700, false);  // remaining 1574: 1574 / 145 = 10.8
  EXPECT_EQ(l.measures_per_system, 10u);
  // A wide window is not capped at 16.
  chart.bars[3].notation.notes.clear();
  EXPECT_EQ(score_layout(chart, 5000, false).measures_per_system, 34u);  // 4874 / 140
}

TEST(ScoreLayout, ZoomClampAndFixedRows) {
  model::Chart chart = chart_with(10);
  chart.barsPerRow = 4;
  // Zoom 35 gives the same unit as 60, so 60 is the lower limit. The unit is 10 at zoom 100, hence
  // 6 at 60 and 24 at 240. The windows are wide so that the width does not shrink it.
  chart.zoom = 35;
  const float u35 = score_layout(chart, 4000, false).u;
  chart.zoom = 60;
  EXPECT_FLOAT_EQ(u35, score_layout(chart, 4000, false).u);
  EXPECT_FLOAT_EQ(u35, 6);
  chart.zoom = 240;
  EXPECT_LE(score_layout(chart, 100000, false).u, 24.f);
  EXPECT_FLOAT_EQ(score_layout(chart, 100000, false).u, 24.f);

  chart.zoom = 100;
  const ScoreLayout l = score_layout(chart, 2000, false);
  ASSERT_EQ(l.systems.size(), 3u);
  EXPECT_EQ(l.systems[0].measure_count, 4u);
  EXPECT_EQ(l.systems[1].measure_count, 4u);
  EXPECT_EQ(l.systems[2].measure_count, 2u);
  EXPECT_FLOAT_EQ(l.systems[1].top, l.systems[0].height);
  EXPECT_FLOAT_EQ(l.content_height, l.systems[2].top + l.systems[2].height);
  // A fixed row count is held between 1 and 16: 0 becomes 1 and 20 becomes 16.
  chart.barsPerRow = 0;
  EXPECT_EQ(score_layout(chart, 2000, false).measures_per_system, 1u);
  chart.barsPerRow = 20;
  EXPECT_EQ(score_layout(chart, 2000, false).measures_per_system, 16u);
}

TEST(ScoreLayout, NarrowWindowShrinksTheUnit) {
  model::Chart chart = chart_with(2);
  chart.fixedBarsPerRow = false;
  const ScoreLayout l = score_layout(chart, 100, false);  // usable 54
  EXPECT_EQ(l.measures_per_system, 1u);
  // One measure is the least a system can hold, so the unit gives way: 8 units of system start and
  // 14 of measure must fit in 54 points, about 2.45 each.
  EXPECT_FLOAT_EQ(l.u, 54.f / (8 + 14));
  // A width below zero is raised to 1.
  EXPECT_FLOAT_EQ(score_layout(chart, -5, true).available_width, 1.f);
}

TEST(ScoreLayout, StaffRoomLyricsAndZenMargin) {
  model::Chart chart = chart_with(1);
  chart.notation.staves = {{}, {notation::Clef::Bass}};
  const ScoreLayout plain = score_layout(chart, 2000, false);
  EXPECT_FLOAT_EQ(plain.margin, 34);
  EXPECT_FLOAT_EQ(score_layout(chart, 2000, true).margin, 8);
  const float u = plain.u;
  ASSERT_EQ(plain.systems.size(), 1u);
  EXPECT_FLOAT_EQ(plain.systems[0].staff_tops[0], 8.8f * u);
  EXPECT_FLOAT_EQ(plain.systems[0].staff_tops[1], 20.6f * u);
  EXPECT_FLOAT_EQ(plain.systems[0].height, 20.6f * u + 12 * u);

  auto lyric = note(0, D::Quarter, 1, 2);
  lyric.pitch = 50;  // D3, on the bass staff's middle line: no extra room
  lyric.lyric = notation::ShortText("la");
  chart.bars[0].notation.notes = {lyric};
  const ScoreLayout with = score_layout(chart, 2000, false);
  EXPECT_FLOAT_EQ(with.systems[0].height - plain.systems[0].height, 11 * u);

  auto high = note(0, D::Quarter);
  high.pitch = 84;  // C6: step 42, 12 steps above the treble bottom line
  chart.bars[0].notation.notes = {high};
  const ScoreLayout raised = score_layout(chart, 2000, false);
  // The top line is 8 steps above the bottom one, so C6 rises 4 steps over it. At half a unit a
  // step that is 2u, of which the staff is moved down by only 1.5u.
  EXPECT_FLOAT_EQ(raised.systems[0].above[0], 2 * u);
  EXPECT_FLOAT_EQ(raised.systems[0].staff_tops[0], 8.8f * u + 1.5f * u);
}

TEST(ScoreLayout, SignatureColumnAndChangeWidths) {
  model::Chart chart = chart_with(3);
  chart.bars[1].notation.signatures.key = notation::KeySignature{-7};
  chart.bars[2].notation.signatures.meter = notation::TimeSignature{3, 4};
  const ScoreLayout l = score_layout(chart, 3000, false);
  // The start column makes room for the widest key in the chart, even though it first appears in
  // bar 1: 7.3 for seven flats, then 3.3 and 2.7, together 13.3 units.
  EXPECT_FLOAT_EQ(l.system_start_width / l.u, 0.9f * 7 + 1 + 3.3f + 2.7f);
  // These widths are in units already and need no division by u. The 2.7 of a meter change is the
  // same as in the start column.
  EXPECT_EQ(l.change_widths[0], 0);
  EXPECT_FLOAT_EQ(l.change_widths[1], 0.9f * 7 + 1);
  EXPECT_FLOAT_EQ(l.change_widths[2], 2.7f);
}

// The anchor steps as written: a stable sort of all events by (staff,
// voice, start), the last of equal starts, gap rests, then sort and unique.
Ticks reference_anchors(const model::Chart& chart, std::size_t m) {
  const model::Bar& bar = chart.bars[m];
  const std::uint32_t T = chart.measure_ticks_at(m);
  Ticks out = {0, T};
  // Chord starts count only if at least one chord has an explicit start. The first chord is left
  // out.
  if (std::any_of(bar.varovi.begin(), bar.varovi.end(), [](const model::Chord& c) { return c.start.has_value(); })) {
    for (std::size_t i = 1; i < bar.varovi.size(); ++i) out.push_back(bar.chord_start(i, T));
  }
  const std::uint32_t beat = beat_ticks(chart.time_signature_at(m));
  struct E { std::uint64_t staff; std::uint8_t voice; std::uint32_t start, end; };
  std::vector<E> events;
  for (const auto& n : bar.notation.notes) events.push_back({n.staff, n.voice, n.start, n.end()});
  for (const auto& r : bar.notation.rests) events.push_back({r.staff, r.voice, r.start, r.end()});
  // Notes were added before rests, and the stable sort keeps that order for equal starts. A rest
  // therefore comes last and wins over a note at the same tick.
  std::stable_sort(events.begin(), events.end(), [](const E& a, const E& b) {
    return std::tie(a.staff, a.voice, a.start) < std::tie(b.staff, b.voice, b.start);
  });
  for (std::size_t i = 0; i < events.size();) {
    // Each staff and voice is a group of its own, and its rests are filled from tick 0
    // independently of the others.
    std::size_t j = i;
    while (j < events.size() && events[j].staff == events[i].staff && events[j].voice == events[i].voice) ++j;
    std::uint32_t cursor = 0;
    for (std::size_t k = i; k < j; ++k) {
      if (k + 1 < j && events[k + 1].start == events[k].start) continue;
      for (const RestSlot& r : fill_rests(cursor, events[k].start, beat)) out.push_back(r.start);
      out.push_back(events[k].start);
      out.push_back(events[k].end);
      // The cursor takes this event's end even if an earlier, overlapping event reached further.
      // It can also lie past the next start. Ends are not cut at the measure's end.
      cursor = events[k].end;
    }
    for (const RestSlot& r : fill_rests(cursor, T, beat)) out.push_back(r.start);
    i = j;
  }
  std::sort(out.begin(), out.end());
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(ScoreLayout, AnchorsMatchTheStepsOnMixedMeasures) {
  // Overlaps, out-of-order starts, shared starts, many staves and voices,
  // explicit chord starts, a long free measure.
  std::mt19937 rng(7);
  const char* meters[] = {"4/4", "6/8", "3/8", "12/16", "custom"};
  for (int round = 0; round < 200; ++round) {
    model::Chart chart = chart_with(1, meters[round % 5]);
    // The custom meter meets the 300-beat length when the round leaves 4 on division by 5 and 0 by
    // 7, first at round 14.
    chart.beatsPerBar = round % 7 == 0 ? 300 : 5.5;
    model::Bar& bar = chart.bars[0];
    const std::uint32_t T = chart.measure_ticks_at(0);
    const int events = static_cast<int>(rng() % 40);
    for (int e = 0; e < events; ++e) {
      const auto value = static_cast<D::Value>(rng() % D::kCount);
      // The maximum with 1 avoids a modulo by zero. Starts stay inside the measure, while ends may
      // run past it; a factor of 7 gives starts off the grid of tens.
      const std::uint32_t start = (rng() % std::max<std::uint32_t>(T / 10, 1)) * (rng() % 4 == 0 ? 7 : 10);
      const std::uint64_t staff = rng() % (round % 3 == 0 ? 20 : 3);
      const auto voice = static_cast<std::uint8_t>(rng() % (round % 4 == 0 ? 40 : 2));
      if (rng() % 3 == 0) {
        bar.notation.rests.push_back({voice, staff, start, value});
      } else {
        bar.notation.notes.push_back(note(start, value, staff, voice));
      }
    }
    if (round % 2 == 0) {
      for (std::uint32_t k = 0; k < 5; ++k) {
        model::Chord c = model::Chord::make("C", "major", 1);
        // A single explicit start is enough to bring the other chords' starts into the anchors.
        if (k == 2) c.start = T / 3 + 1;
        bar.varovi.push_back(c);
      }
    }
    EXPECT_EQ(measure_anchors(chart, 0, chart.time_signature_at(0)), reference_anchors(chart, 0)) << round;
    // Runs the same measure through the whole layout, to show that it arrives at the same anchors
    // as the direct call.
    EXPECT_EQ(score_layout(chart, 900, false).anchors[0], reference_anchors(chart, 0)) << round;
  }
}

TEST(ScoreLayout, FrameLayoutKeepsTheLayoutOfAnUnchangedChart) {
  model::Chart chart = chart_with(8);
  ui::Memory memory;
  const auto first = frame_layout(memory, chart, 900, false);
  const model::Chart copy = chart;  // shares every bar
  // Compares the returned pointers, not the contents: an equal one means the layout was kept and
  // not computed again, although the chart is a copy.
  EXPECT_EQ(frame_layout(memory, copy, 900, false), first);
  EXPECT_NE(frame_layout(memory, copy, 901, false), first);
  // Fetched at width 901 so that the next call differs from it in the last flag alone.
  const auto wide = frame_layout(memory, copy, 901, false);
  EXPECT_NE(frame_layout(memory, copy, 901, true), wide);
  model::Chart edited = chart;
  edited.bars[5].notation.notes = {note(0, D::Half)};
  const auto changed = frame_layout(memory, edited, 900, false);
  // The half note ends at 960 and the rest of the bar is filled by beats, which adds 1440.
  EXPECT_EQ(changed->anchors[5], (Ticks{0, 960, 1440, 1920}));
  // What is kept equals a fresh layout.
  const ScoreLayout fresh = score_layout(edited, 900, false);
  EXPECT_EQ(frame_layout(memory, edited, 900, false)->anchors, fresh.anchors);
  EXPECT_EQ(changed->measure_width, fresh.measure_width);
  // Another memory (another context) keeps its own.
  ui::Memory other;
  EXPECT_NE(frame_layout(other, edited, 900, false), changed);
}

}  // namespace
}  // namespace score_view
