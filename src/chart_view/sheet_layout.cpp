// The chord sheet's layout, in the order it is built:
//
//   1. quantities of the sheet and of a cell
//   2. chords measured at the sheet's font size, and the bars per row
//   3. each bar: its place, chord slots along its time line, one fit factor, its label and number
//   4. rows: bands, heights, vertical placement
//   5. geometry inside a cell
#include "chart_view/sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace chart_view {

namespace {

constexpr float kStrip = 15;        // height of the bar number strip
constexpr float kNumberSize = 11;
// Floor for the chord area and for each slot, so no width reaches zero or goes negative in a very
// narrow cell or when two chords start on the same tick.
constexpr float kMinSlot = 0.25f;
constexpr std::size_t kMaxPerRow = 16;

// The lower bound is applied last, so it wins if the bounds cross, and a `v` that is not a number
// comes out as `lo`.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// A fifth of the cell, reaching the cap of 14 at a width of 70. Slot building and cell_geometry
// both take the inset and area width from these two functions, which keeps slots and painted cells
// in step.
float chord_inset(float cell_width) { return std::min(0.2f * cell_width, 14.0f); }
float chord_area_width(float cell_width) { return std::max(cell_width - chord_inset(cell_width), kMinSlot); }

// The layout width: at least 1, also for a width that is not a number.
float layout_width(float available) { return available >= 1 ? available : 1; }

}  // namespace

// --- 1. Quantities --------------------------------------------------------------------------

SheetMetrics sheet_metrics(float zoom, bool zen) {
  SheetMetrics m;
  m.s = zoom / 100;
  m.font = 43 * m.s;
  m.gap = zen ? 8 : 14;
  m.padding = std::max(0.24f * m.font, 5.0f);
  m.label_size = clampf(16 * m.s, 12, 25);
  // The 15 is the number strip, so it must change together with kStrip. At zoom 100 the row is 1.5
  // * 43 + 15 = 79.5 high.
  m.base_row = 1.5f * m.font + 15;
  return m;
}

CellMetrics cell_metrics(float cell_width, float s) {
  CellMetrics c;
  c.width = cell_width;
  c.inset = chord_inset(cell_width);
  c.chord_width = chord_area_width(cell_width);
  c.shadow = std::min(clampf(4 * s, 3, 6), 0.12f * cell_width);
  c.label_padding = std::min(0.15f * cell_width, 6.0f);
  return c;
}

namespace {

// --- 2. Measuring -------------------------------------------------------------------------------

std::vector<ChordLayout> lay_out_chords(const paint::TextMeasurer& fonts, const model::Bar& bar, float size,
                                        paint::Color ink) {
  std::vector<ChordLayout> chords;
  chords.reserve(bar.varovi.size());
  for (const model::Chord& chord : bar.varovi) chords.push_back(chord_layout_job(fonts, chord, size, ink));
  return chords;
}

// The width a bar needs to show every chord at the sheet's size.
float bar_need(const std::vector<ChordLayout>& chords, float padding) {
  // Starting at 1 gives a bar without chords a positive need, which per_row divides by.
  float widest = 1;
  for (const ChordLayout& c : chords) widest = std::max(widest, c.size.x);
  const float n = static_cast<float>(std::max<std::size_t>(chords.size(), 1));
  // Untimed chords get equal slots, so every chord is charged the widest one's width. The 14 is
  // the largest chord_inset. Two chords, the widest 60, with padding 10.32 need (20.64 + 60) * 2 +
  // 14 = 175.28. A timed bar can still have a slot too narrow for its chord; fit_factor deals with
  // that.
  return (2 * padding + widest) * n + 14;
}

std::size_t clamp_per_row(double n) {
  // Written as a negation so that a value that is not a number also gives 1. The cap is tested
  // before the cast, so a huge value is never converted.
  if (!(n >= 1)) return 1;
  return n >= kMaxPerRow ? kMaxPerRow : static_cast<std::size_t>(n);
}

std::size_t per_row(const model::Chart& chart, float width, float need) {
  // A fixed count ignores `need`; chords that then lack room are shrunk bar by bar. Otherwise a
  // width of 800 with a need of 175.28 gives floor(4.56) = 4 bars.
  if (chart.fixedBarsPerRow) return clamp_per_row(chart.barsPerRow);
  return clamp_per_row(std::floor(static_cast<double>(width) / need));
}

// --- 3. Bars ------------------------------------------------------------------------------------

std::vector<ChordSlot> chord_slots(const model::Bar& bar, std::uint32_t ticks, float area) {
  // A bar without chords still gets one slot, across the whole chord area.
  const std::size_t n = std::max<std::size_t>(bar.varovi.size(), 1);
  // One chord with an explicit start is enough to place the whole bar by time; only when none has
  // one is the area split evenly.
  const bool timed = std::ranges::any_of(bar.varovi, [](const model::Chord& c) { return c.start.has_value(); });
  const double length = std::max<std::uint32_t>(ticks, 1);
  std::vector<ChordSlot> slots;
  slots.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    double left = 0, right = 0;
    if (timed) {
      left = bar.chord_start(j, ticks) / length;
      // For the last chord this asks for index n, one past the end, so chord_start must accept the
      // chord count as an index.
      right = bar.chord_start(j + 1, ticks) / length;
    } else {
      left = static_cast<double>(j) / static_cast<double>(n);
      right = static_cast<double>(j + 1) / static_cast<double>(n);
    }
    const float x = static_cast<float>(area * left);
    slots.push_back({x, std::max(static_cast<float>(area * right) - x, kMinSlot)});
  }
  return slots;
}

// The one factor by which every chord of the bar shrinks so that the widest
// fits its slot; 1 when all fit.
float fit_factor(const std::vector<ChordSlot>& slots, const std::vector<ChordLayout>& chords, float padding) {
  float sigma = 1;
  for (std::size_t j = 0; j < chords.size() && j < slots.size(); ++j) {
    const float w = slots[j].width;
    // Padding takes at most 15% of the slot on each side, so narrow slots keep 70% for the chord.
    // With a slot of 50 and padding 10.32, room is 50 - 2 * 7.5 = 35, and a chord 60 wide gives a
    // factor of about 0.58.
    const float room = std::max(w - 2 * std::min(padding, 0.15f * w), 0.1f);
    sigma = std::min(sigma, std::min(room / std::max(chords[j].size.x, 1.0f), 1.0f));
  }
  return sigma;
}

void lay_out_label(BarLayout& out, const paint::TextMeasurer& fonts, const std::string& section,
                   const SheetMetrics& m, const CellMetrics& c, paint::Color ink) {
  out.shadow = c.shadow;
  out.label_inset = {c.label_padding, 3};
  if (section.empty()) return;
  const float wrap = std::max(c.width - c.shadow - 2 * c.label_padding - 3, 1.0f);
  out.label = paint::layout_shared(fonts, section, {paint::FontFamily::Proportional, m.label_size, ink}, wrap);
  // The cap keeps box and shadow inside the cell: cell_geometry starts the box at 0.75, so the
  // shadow ends at the latest 0.25 before the cell's right edge.
  out.box_width = std::max(std::min(out.label->size.x + 2 * c.label_padding, c.width - c.shadow - 1), 1.0f);
  out.box_height = out.label->size.y + 6;
}

// --- 4. Rows --------------------------------------------------------------------------------------

// Bands and heights row by row, then each row's top; the sheet's height.
float place_rows(std::vector<BarLayout>& bars, std::size_t per_row, const SheetMetrics& m) {
  float y = 0;
  float height = 0;
  // `per_row` must be at least 1 or the loop would not advance; clamp_per_row guarantees it.
  for (std::size_t first = 0; first < bars.size(); first += per_row) {
    const std::size_t end = std::min(first + per_row, bars.size());
    float band = 0;
    for (std::size_t b = first; b < end; ++b) {
      // The box starts 2 below the row's top, so the 8 leaves 6 free under the shadow. The tallest
      // label sets the band for the whole row, which keeps number strips and chords level.
      if (bars[b].label) band = std::max(band, 8 + bars[b].box_height + bars[b].shadow);
    }
    for (std::size_t b = first; b < end; ++b) {
      bars[b].band = band;
      bars[b].row_height = band + m.base_row;
      bars[b].y = y;
    }
    const float step = band + m.base_row + m.gap;
    height += step;
    y += step;
  }
  // Drops the gap after the last row: two rows of 79.5 with gap 14 give 187 - 14 = 173. Without
  // bars the result would be -gap, hence the floor at 0.
  return std::max(height - m.gap, 0.0f);
}

}  // namespace

std::shared_ptr<const SheetLayout> build_sheet_layout(const paint::TextMeasurer& fonts, const model::Chart& chart,
                                                      const SheetLayoutKey& key) {
  auto out = std::make_shared<SheetLayout>();
  out->chart = chart;
  out->width = layout_width(key.available_width);
  out->pixels_per_point = key.pixels_per_point;
  out->zen = key.zen;

  const SheetMetrics m = sheet_metrics(chart.zoom, key.zen);
  const paint::Color ink = sheet_ink(key.theme);
  const model::BarList& bars = chart.bars;

  out->bars.resize(bars.size());
  // The neediest bar decides the bars per row for the whole sheet, so all bars are measured before
  // any is placed.
  float need = 1;
  for (std::size_t b = 0; b < bars.size(); ++b) {
    out->bars[b].bar = b;
    out->bars[b].chords = lay_out_chords(fonts, bars[b], m.font, ink);
    need = std::max(need, bar_need(out->bars[b].chords, m.padding));
  }

  const std::size_t n = per_row(chart, out->width, need);
  const float cell_width = out->width / static_cast<float>(n);
  const CellMetrics c = cell_metrics(cell_width, m.s);

  for (std::size_t b = 0; b < bars.size(); ++b) {
    BarLayout& bar = out->bars[b];
    bar.x = static_cast<float>(b % n) * cell_width;
    bar.cell_width = cell_width;
    bar.slots = chord_slots(bars[b], chart.measure_ticks_at(b), c.chord_width);
    const float sigma = fit_factor(bar.slots, bar.chords, m.padding);
    // Lays the chords out again at the smaller size; the slots stay as they are. Bars that fit
    // keep the layouts from the measuring pass.
    if (sigma < 1) bar.chords = lay_out_chords(fonts, bars[b], m.font * sigma, ink);
    lay_out_label(bar, fonts, bars[b].section, m, c, ink);
    // Column 0 gives exactly 0, so this test finds the first bar of each row.
    if (bar.x == 0) {
      bar.number = paint::layout_shared(fonts, std::to_string(b + 1),
                                        {paint::FontFamily::Proportional, kNumberSize, sheet_colors(key.theme).number});
    }
  }
  // Comes last because the bands need every label's box height.
  out->height = place_rows(out->bars, n, m);
  return out;
}

// The width goes through the same floor as when it was stored, so an unusable width still matches.
// The chart comparison stands last and runs only when the cheaper tests pass.
bool layout_serves(const SheetLayout& layout, const model::Chart& chart, const SheetLayoutKey& key) {
  return layout.width == layout_width(key.available_width) && layout.pixels_per_point == key.pixels_per_point &&
         layout.zen == key.zen && layout.chart == chart;
}

std::shared_ptr<const SheetLayout> sheet_layout(ui::Memory& memory, const paint::TextMeasurer& fonts,
                                                const model::Chart& chart, const SheetLayoutKey& key) {
  const ui::Id id = ui::Id::key(kSheetLayoutKey).with(std::uint64_t{key.theme.byte()});
  using Stored = std::shared_ptr<const SheetLayout>;
  if (const Stored* stored = memory.get<Stored>(id); stored && *stored && layout_serves(**stored, chart, key)) {
    return *stored;
  }
  Stored built = build_sheet_layout(fonts, chart, key);
  // Replaces the entry; a caller still holding the former layout keeps it alive through its shared
  // pointer.
  memory.put(id, built);
  return built;
}

// --- 5. Geometry inside a cell --------------------------------------------------------------------

CellGeometry cell_geometry(const BarLayout& bar, paint::Vec2 sheet_origin) {
  CellGeometry g;
  const paint::Vec2 o = sheet_origin + paint::Vec2{bar.x, bar.y};
  const float cw = bar.cell_width;
  g.cell = paint::Rect::from_min_size(o, {cw, bar.row_height});
  if (bar.label) {
    g.label_box = paint::Rect::from_min_size(o + paint::Vec2{0.75f, 2}, {bar.box_width, bar.box_height});
    g.shadow_box = g.label_box.translate({bar.shadow, bar.shadow});
  }
  const float strip_top = o.y + bar.band;
  g.number_strip = {{o.x, strip_top}, {o.x + cw, strip_top + kStrip}};
  g.inset = chord_inset(cw);
  g.line_top = strip_top + kStrip;
  g.line_bottom = o.y + bar.row_height - 3;
  // A quarter of the inset lies left of the chords, the rest right of them. A cell 200 wide has
  // inset 14, so the area runs from 3.5 to 189.5 and the bar line stands at 198.75.
  g.chord_area = {{o.x + g.inset / 4, g.line_top}, {o.x + g.inset / 4 + chord_area_width(cw), g.line_bottom}};
  g.barline_x = o.x + cw - 1.25f;
  return g;
}

paint::Rect chord_slot_rect(const BarLayout& bar, const CellGeometry& cell, std::size_t chord) {
  // No bounds check: `chord` must be below the slot count. Index 0 is valid even for a bar without
  // chords.
  const ChordSlot& slot = bar.slots[chord];
  const float left = cell.chord_area.min.x + slot.x;
  return {{left, cell.chord_area.min.y}, {left + slot.width, cell.chord_area.max.y}};
}

}  // namespace chart_view
