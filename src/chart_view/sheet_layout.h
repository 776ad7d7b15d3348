// The geometry of the chord sheet: rows of equally wide bar cells, each with
// an optional section label box, a strip for the bar number and the bar's
// chord symbols in slots along its time line.
//
// A SheetLayout is built for a chart at an available width and kept, shared
// and immutable, until the chart, the width, the pixels per point, Zen Mode
// or the theme change (sheet_cache.h keeps it in the UI memory). Lengths are
// in points; ticks are the model's 480 per quarter note.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "chart_view/chord_layout.h"
#include "chart_view/sheet_colors.h"
#include "model/chart.h"
#include "paint/geometry.h"
#include "paint/text.h"
#include "theme/theme.h"
#include "ui/memory.h"

namespace chart_view {

// The quantities every cell shares, from the zoom and the Zen flag.
struct SheetMetrics {
  float s = 1;         // zoom factor: chart zoom / 100
  float font = 43;     // F, the chord font size
  float gap = 14;      // between rows; 8 in Zen Mode
  float padding = 0;   // p, the chord padding
  float label_size = 16;  // L, the section label's font size
  float base_row = 0;  // H0, a row's height without a section band
};
SheetMetrics sheet_metrics(float zoom, bool zen);

// The quantities of a cell C wide.
struct CellMetrics {
  float width = 0;         // C
  float inset = 0;         // i: the chord area starts i/4 in and leaves 3i/4 at the right
  float chord_width = 0;   // A, the chord area's width
  float shadow = 0;        // k, the label shadow's offset
  float label_padding = 0; // e, the label's horizontal padding
};
CellMetrics cell_metrics(float cell_width, float s);

struct ChordSlot {
  float x = 0;  // from the left edge of the bar's chord area
  float width = 0;
  friend bool operator==(const ChordSlot&, const ChordSlot&) = default;
};

struct BarLayout {
  std::vector<ChordSlot> slots;     // one per chord, at least one
  std::vector<ChordLayout> chords;  // one per chord, all of the bar at one size
  std::size_t bar = 0;
  float x = 0, y = 0;               // the cell's origin from the sheet's origin
  std::shared_ptr<const paint::TextLayout> label;  // the section label; null without one
  std::shared_ptr<const paint::TextLayout> number; // bar + 1, for the first bar of a row; else null
  float box_width = 0, box_height = 0;
  paint::Vec2 label_inset;          // (e, 3)
  float shadow = 0;                 // k
  float cell_width = 0;             // C
  float row_height = 0;
  float band = 0;                   // the row's section band; 0 when no bar of the row has a label
};

struct SheetLayout {
  model::Chart chart;  // the chart it was built from, for the reuse test only
  std::vector<BarLayout> bars;
  float width = 1;
  float pixels_per_point = 1;
  float height = 0;
  bool zen = false;
};

// What a layout is built from. The theme picks the colours of chords, labels
// and bar numbers.
struct SheetLayoutKey {
  float available_width = 0;
  float pixels_per_point = 1;
  bool zen = false;
  theme::Theme theme;
};

std::shared_ptr<const SheetLayout> build_sheet_layout(const paint::TextMeasurer& fonts, const model::Chart& chart,
                                                      const SheetLayoutKey& key);

// Whether `layout` serves the chart at this width, pixels per point and Zen
// flag (the theme is the cache's key).
bool layout_serves(const SheetLayout& layout, const model::Chart& chart, const SheetLayoutKey& key);

// The one layout of a UI context, kept under "sheet_layout" combined with the
// theme: the stored one when it serves, else a new one that replaces it.
// Every chord sheet of the context shares the entry.
inline constexpr std::string_view kSheetLayoutKey = "sheet_layout";
std::shared_ptr<const SheetLayout> sheet_layout(ui::Memory& memory, const paint::TextMeasurer& fonts,
                                                const model::Chart& chart, const SheetLayoutKey& key);

// --- Geometry inside a cell, in the sheet's coordinates ---------------------------------

struct CellGeometry {
  paint::Rect cell;
  paint::Rect label_box;     // empty without a label
  paint::Rect shadow_box;
  paint::Rect number_strip;
  paint::Rect chord_area;
  float line_top = 0;        // bar lines and the row start run from here
  float line_bottom = 0;     // to here
  float barline_x = 0;       // the bar line; a double one adds a second 4 to its left
  float inset = 0;           // i
};

CellGeometry cell_geometry(const BarLayout& bar, paint::Vec2 sheet_origin);
paint::Rect chord_slot_rect(const BarLayout& bar, const CellGeometry& cell, std::size_t chord);
// Where a double bar line's second line stands.
inline float second_barline_x(const CellGeometry& cell) { return cell.barline_x - 4; }

}  // namespace chart_view
