#include "chart_view/sheet_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_measurer.h"

namespace {

using chart_view::SheetLayoutKey;
using model::Bar;
using model::Chart;
using model::Chord;
using test_support::FixedMeasurer;

// With the fixed metrics a lone "C" is 0.5 em wide, less than the 0.8 em
// floor: 34.4 at the sheet's 43. A bar of one such chord needs
// (2 x 10.32 + 34.4) + 14 = 69.04.
constexpr float kLoneChord = 0.8f * 43;
constexpr float kOneChordNeed = 2 * 10.32f + kLoneChord + 14;

Bar bar_of(std::vector<Chord> chords, std::string section = "") {
  Bar b;
  b.varovi = std::move(chords);
  b.section = std::move(section);
  return b;
}

Chord chord(std::string root, std::optional<std::uint32_t> start = std::nullopt) {
  Chord c = Chord::make(std::move(root), "major", 1);
  c.start = start;
  return c;
}

Chart chart_of(std::size_t bars, bool fixed = true, std::uint8_t per_row = 4) {
  Chart c;
  c.fixedBarsPerRow = fixed;
  c.barsPerRow = per_row;
  for (std::size_t i = 0; i < bars; ++i) c.bars.push_back(bar_of({chord("C")}));
  return c;
}

SheetLayoutKey key(float width, bool zen = false) { return {width, 1, zen, theme::Theme::Dark}; }

std::size_t row_length(const chart_view::SheetLayout& layout) {
  std::size_t n = 0;
  while (n < layout.bars.size() && layout.bars[n].y == 0) ++n;
  return n;
}

TEST(SheetMetrics, QuantitiesFollowTheZoom) {
  const auto m = chart_view::sheet_metrics(100, false);
  EXPECT_FLOAT_EQ(m.font, 43);
  EXPECT_FLOAT_EQ(m.padding, 10.32f);
  EXPECT_FLOAT_EQ(m.base_row, 79.5f);
  EXPECT_FLOAT_EQ(m.label_size, 16);
  EXPECT_FLOAT_EQ(m.gap, 14);
  EXPECT_FLOAT_EQ(chart_view::sheet_metrics(100, true).gap, 8);
  // The floors and ceilings at the ends of the zoom range.
  const auto small = chart_view::sheet_metrics(35, false);
  EXPECT_FLOAT_EQ(small.padding, 5);
  EXPECT_FLOAT_EQ(small.label_size, 12);
  EXPECT_FLOAT_EQ(chart_view::sheet_metrics(240, false).label_size, 25);

  struct Cell {
    float width, s, inset, area, shadow, padding;
  };
  for (const Cell& c : std::vector<Cell>{
           {200, 1, 14, 186, 4, 6},               // wide: every quantity at its ceiling
           {100.0f / 3 + 0.01f, 1, 6.668f, 26.675f, 4, 5.0015f},  // k reaches 4 at a third of 100
           {30, 1, 6, 24, 3.6f, 4.5f},            // narrower: k = 0.12 C
           {200, 0.35f, 14, 186, 3, 6},           // k at least 3 ...
           {200, 2.4f, 14, 186, 6, 6},            // ... and at most 6
           {0.2f, 1, 0.04f, 0.25f, 0.024f, 0.03f},  // A never below 0.25
       }) {
    const auto m = chart_view::cell_metrics(c.width, c.s);
    EXPECT_NEAR(m.inset, c.inset, 1e-3) << c.width;
    EXPECT_NEAR(m.chord_width, c.area, 1e-3) << c.width;
    EXPECT_NEAR(m.shadow, c.shadow, 1e-3) << c.width;
    EXPECT_NEAR(m.label_padding, c.padding, 1e-3) << c.width;
  }
}

TEST(SheetLayout, BarsPerRow) {
  const FixedMeasurer fonts;
  struct Case {
    const char* name;
    bool fixed;
    std::uint8_t per_row;
    float width;
    std::size_t want;
  };
  for (const Case& c : std::vector<Case>{
           {"fixed 0 reads as 1", true, 0, 800, 1},
           {"fixed 20 reads as 16", true, 20, 800, 16},
           {"fixed 4", true, 4, 800, 4},
           {"fitted, too narrow for one bar", false, 4, 30, 1},
           {"fitted, a very wide window", false, 4, 100000, 16},
           {"fitted", false, 4, 800, static_cast<std::size_t>(800 / kOneChordNeed)},
           {"fitted, exactly two", false, 4, 2 * kOneChordNeed, 2},
       }) {
    const auto layout = chart_view::build_sheet_layout(fonts, chart_of(40, c.fixed, c.per_row), key(c.width));
    ASSERT_EQ(row_length(*layout), c.want) << c.name;
    const float cell = c.width / static_cast<float>(c.want);
    EXPECT_FLOAT_EQ(layout->bars[0].cell_width, cell) << c.name;
    EXPECT_FLOAT_EQ(layout->bars[c.want - 1].x, cell * static_cast<float>(c.want - 1)) << c.name;
    EXPECT_EQ(layout->bars[c.want].x, 0) << c.name;  // the next row starts at the left
  }
  // The widest bar decides: one bar of four chords in a wide chart.
  Chart busy = chart_of(8, false);
  busy.bars[3] = bar_of({chord("C"), chord("D"), chord("E"), chord("F")});
  const float need = (2 * 10.32f + kLoneChord) * 4 + 14;
  EXPECT_EQ(row_length(*chart_view::build_sheet_layout(fonts, busy, key(3 * need + 1))), 3u);
  // No width at all still lays out one bar a row, 1 point wide.
  const auto none = chart_view::build_sheet_layout(fonts, chart_of(2, false), key(-5));
  EXPECT_FLOAT_EQ(none->width, 1);
  EXPECT_FLOAT_EQ(none->bars[0].cell_width, 1);
}

TEST(SheetLayout, ChordSlotsFollowTheTimeLine) {
  const FixedMeasurer fonts;
  Chart c = chart_of(5, true, 1);
  c.bars[0] = bar_of({chord("C"), chord("D"), chord("E"), chord("F")});
  c.bars[1] = bar_of({chord("C"), chord("G", 960)});
  // Chord 2 is interpolated between its neighbours' starts, 480 and 1919:
  // 480 + (1439 + 1) / 2, rounding half up.
  c.bars[2] = bar_of({chord("C"), chord("D", 480), chord("E"), chord("F", 1920 - 1)});
  c.bars[3] = bar_of({chord("C", 0), chord("D", 960), chord("E", 960)});
  const auto layout = chart_view::build_sheet_layout(fonts, c, key(600));
  const float area = 600 - 14;

  using Slots = std::vector<chart_view::ChordSlot>;
  const float q = area / 4;
  EXPECT_EQ(layout->bars[0].slots, (Slots{{0, q}, {q, q}, {2 * q, q}, {3 * q, q}}));
  EXPECT_EQ(layout->bars[1].slots, (Slots{{0, area / 2}, {area / 2, area / 2}}));
  const auto& interpolated = layout->bars[2].slots;
  ASSERT_EQ(interpolated.size(), 4u);
  EXPECT_FLOAT_EQ(interpolated[2].x, area * 1200 / 1920);
  EXPECT_FLOAT_EQ(interpolated[3].x, area * 1919 / 1920);
  EXPECT_FLOAT_EQ(interpolated[3].width, area - area * 1919 / 1920);  // the last runs to the bar's end
  // Two chords starting on one tick: the first is 0 wide and floored.
  EXPECT_FLOAT_EQ(layout->bars[3].slots[1].width, 0.25f);
  EXPECT_FLOAT_EQ(layout->bars[3].slots[2].x, area / 2);
  // A bar without chords still has one slot over the whole area.
  c.bars[4] = bar_of({});
  EXPECT_EQ(chart_view::build_sheet_layout(fonts, c, key(600))->bars[4].slots, (Slots{{0, area}}));
}

TEST(SheetLayout, MeterChangesSetTheBarLength) {
  const FixedMeasurer fonts;
  Chart c = chart_of(7, true, 1);
  c.meter = "4/4";
  for (std::size_t b : {1, 4, 6}) c.bars[b] = bar_of({chord("C"), chord("G", 720)}, "");
  c.bars[4].notation.signatures.meter = notation::TimeSignature{3, 4};
  const auto layout = chart_view::build_sheet_layout(fonts, c, key(600));
  const float area = 600 - 14;
  EXPECT_FLOAT_EQ(layout->bars[1].slots[1].x, area * 720 / 1920);  // 4/4 before the change
  EXPECT_FLOAT_EQ(layout->bars[4].slots[1].x, area / 2);           // 720 of 1440 from bar 5 on
  EXPECT_FLOAT_EQ(layout->bars[6].slots[1].x, area / 2);

  // Without a time signature: beatsPerBar x 480, halves away from zero.
  Chart custom = chart_of(1, true, 1);
  custom.meter = "custom";
  custom.beatsPerBar = 2.5;
  custom.bars[0] = bar_of({chord("C"), chord("G", 600)});
  EXPECT_FLOAT_EQ(chart_view::build_sheet_layout(fonts, custom, key(600))->bars[0].slots[1].x, area * 600 / 1200);
}

TEST(SheetLayout, OneFitFactorPerBar) {
  const FixedMeasurer fonts;
  Chart c = chart_of(2, true, 2);
  Chord wide = Chord::make("B", "minor7", 1);
  wide.accidental = "b";
  wide.tensions = {"b9", "#11", "13"};
  wide.bass = "Ab";
  c.bars[0] = bar_of({chord("C"), wide, chord("E"), chord("F")});
  const auto layout = chart_view::build_sheet_layout(fonts, c, key(400));

  // Cells of 200: area 186, four slots of 46.5; the room in each is
  // 46.5 - 2 x min(10.32, 6.975) = 32.55.
  const float room = 46.5f - 2 * 0.15f * 46.5f;
  const float widest = chart_view::chord_layout_job(fonts, wide, 43, chart_view::sheet_ink(theme::Theme::Dark)).size.x;
  const float sigma = room / widest;
  ASSERT_LT(sigma, 1);
  for (const chart_view::ChordLayout& laid : layout->bars[0].chords) {
    EXPECT_FLOAT_EQ(laid.pieces[0].layout->format.size, 43 * sigma);  // the root of every chord
  }
  EXPECT_FLOAT_EQ(layout->bars[1].chords[0].pieces[0].layout->format.size, 43);  // the other bar keeps F
}

TEST(SheetLayout, SectionBandsAndRows) {
  const FixedMeasurer fonts;
  Chart c = chart_of(10, true, 4);
  c.bars[1].section = "Intro";
  c.bars[2].section = "A long section name that wraps";
  c.bars[5].section = "";  // no label, no band
  const auto layout = chart_view::build_sheet_layout(fonts, c, key(400));
  const auto& bars = layout->bars;

  // Cells of 100: k = 4, e = 6, the label wraps at 100 - 4 - 12 - 3 = 81.
  const auto& intro = bars[1];
  ASSERT_TRUE(intro.label);
  EXPECT_FLOAT_EQ(intro.box_width, 5 * 8 + 12);
  EXPECT_FLOAT_EQ(intro.box_height, 20 + 6);
  EXPECT_EQ(intro.label_inset, (paint::Vec2{6, 3}));
  EXPECT_FLOAT_EQ(intro.shadow, 4);
  const auto& wrapped = bars[2];
  ASSERT_TRUE(wrapped.label);
  EXPECT_GT(wrapped.label->rows.size(), 1u);
  EXPECT_FLOAT_EQ(wrapped.label->wrap_width, 81);
  EXPECT_LE(wrapped.box_width, 100 - 4 - 1);
  EXPECT_FLOAT_EQ(wrapped.box_height, wrapped.label->size.y + 6);
  EXPECT_FALSE(bars[0].label);
  EXPECT_FALSE(bars[5].label);

  // The tallest label sets the first row's band; the row's cells share it.
  const float band = 8 + wrapped.box_height + 4;
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_FLOAT_EQ(bars[b].band, band) << b;
    EXPECT_FLOAT_EQ(bars[b].row_height, band + 79.5f) << b;
  }
  for (std::size_t b = 4; b < 10; ++b) {
    EXPECT_FLOAT_EQ(bars[b].band, 0) << b;
    EXPECT_FLOAT_EQ(bars[b].row_height, 79.5f) << b;
  }
  EXPECT_FLOAT_EQ(bars[4].y, band + 79.5f + 14);
  EXPECT_FLOAT_EQ(bars[8].y, band + 79.5f + 14 + 79.5f + 14);
  EXPECT_FLOAT_EQ(bars[9].x, 100);  // the last row is shorter
  EXPECT_FLOAT_EQ(layout->height, band + 79.5f + 14 + 79.5f + 14 + 79.5f);

  // Zen Mode: rows 8 apart.
  const auto zen = chart_view::build_sheet_layout(fonts, chart_of(8), key(400, true));
  EXPECT_FLOAT_EQ(zen->bars[4].y, 79.5f + 8);
  EXPECT_FLOAT_EQ(zen->height, 2 * 79.5f + 8);
  EXPECT_TRUE(zen->zen);
}

TEST(SheetLayout, CellGeometry) {
  const FixedMeasurer fonts;
  Chart c = chart_of(5, true, 4);
  c.bars[4].section = "B";
  c.bars[4].varovi = {chord("C"), chord("G")};
  const auto layout = chart_view::build_sheet_layout(fonts, c, key(400));
  const auto& bar = layout->bars[4];
  const paint::Vec2 origin{10, 20};
  const auto g = chart_view::cell_geometry(bar, origin);
  const float y0 = 20 + 79.5f + 14;
  const float b = bar.band;
  ASSERT_GT(b, 0);
  EXPECT_EQ(g.cell, (paint::Rect{{10, y0}, {110, y0 + bar.row_height}}));
  EXPECT_EQ(g.label_box, paint::Rect::from_min_size({10.75f, y0 + 2}, {bar.box_width, bar.box_height}));
  EXPECT_EQ(g.shadow_box, g.label_box.translate({4, 4}));
  EXPECT_EQ(g.number_strip, (paint::Rect{{10, y0 + b}, {110, y0 + b + 15}}));
  EXPECT_EQ(g.chord_area, (paint::Rect{{10 + 3.5f, y0 + b + 15}, {10 + 3.5f + 86, y0 + bar.row_height - 3}}));
  EXPECT_EQ(chart_view::chord_slot_rect(bar, g, 1), (paint::Rect{{13.5f + 43, y0 + b + 15}, {13.5f + 86, y0 + bar.row_height - 3}}));
  EXPECT_FLOAT_EQ(g.barline_x, 110 - 1.25f);
  EXPECT_FLOAT_EQ(chart_view::second_barline_x(g), 110 - 5.25f);
  EXPECT_FLOAT_EQ(g.line_top, y0 + b + 15);
  EXPECT_FLOAT_EQ(g.line_bottom, y0 + bar.row_height - 3);
}

TEST(SheetLayoutCache, ReusedOnlyForTheSameInputs) {
  const FixedMeasurer fonts;
  ui::Memory memory;
  const Chart chart = chart_of(6);
  const auto first = chart_view::sheet_layout(memory, fonts, chart, key(400));
  // A copy of the chart shares its bars and equals it: the same layout.
  const Chart copy = chart;
  EXPECT_EQ(chart_view::sheet_layout(memory, fonts, copy, key(400)), first);

  struct Change {
    const char* name;
    Chart chart;
    SheetLayoutKey key;
  };
  Chart retitled = chart;
  retitled.title = "Other";
  Chart edited = chart;
  edited.bars[5].varovi[0].root = "D";
  std::vector<Change> changes = {
      {"width", chart, key(401)},
      {"pixels per point", chart, {400, 2, false, theme::Theme::Dark}},
      {"Zen Mode", chart, key(400, true)},
      {"a chord", edited, key(400)},
      {"the title", retitled, key(400)},
  };
  for (const Change& c : changes) {
    const auto other = chart_view::sheet_layout(memory, fonts, c.chart, c.key);
    EXPECT_NE(other, first) << c.name;
    EXPECT_EQ(chart_view::sheet_layout(memory, fonts, c.chart, c.key), other) << c.name << ": kept once built";
    // Back to the first inputs: the entry was replaced, so a new layout.
    EXPECT_NE(chart_view::sheet_layout(memory, fonts, chart, key(400)), other) << c.name;
  }
  // Each theme has its own entry: the layout for Light is new, its ink Light's.
  const auto dark = chart_view::sheet_layout(memory, fonts, chart, key(400));
  const auto light = chart_view::sheet_layout(memory, fonts, chart, {400, 1, false, theme::Theme::Light});
  EXPECT_NE(light, dark);
  EXPECT_EQ(light->bars[0].chords[0].pieces[0].layout->format.color, paint::Color::hex(0x232725));
  EXPECT_EQ(dark->bars[0].chords[0].pieces[0].layout->format.color, paint::Color::hex(0xcdcdcd));
  EXPECT_EQ(chart_view::sheet_layout(memory, fonts, chart, key(400)), dark);
}

}  // namespace
