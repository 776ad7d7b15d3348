// The PDF document writer: the shapes of the export's off-screen pass (a
// layout 1080 points wide) cut into rows, scaled to the printable width of
// A4 pages and stacked on them, with the chart's title at the top and the
// page number at the bottom of every page; then the objects, the
// cross-reference table and the trailer of a PDF 1.4 file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart_view/hit_regions.h"
#include "model/chart.h"
#include "paint/shape.h"

namespace exporting::pdf {

inline constexpr std::string_view kLayoutFailed = "No se pudo maquetar la partitura.";

// Page and layout constants, in points.
inline constexpr float kPageWidth = 595.28f;
inline constexpr float kPageHeight = 841.89f;
inline constexpr float kLayoutWidth = 1080.0f;
inline constexpr float kPrintableWidth = 531.28f;
inline constexpr float kRowsTop = 86.0f;
inline constexpr float kRowsBottom = 796.89f;
inline constexpr float kRowsHeight = 710.89f;
inline constexpr float kTitleBaseline = 53.0f;
inline constexpr float kPageNumberBaseline = 816.89f;
// 531.28 / 1080 as a 32-bit float: the layout exactly as wide as the printable width.
inline constexpr float kLargestScale = 0.49192595f;

// One line of bars of the layout (a chord-chart row or a score system).
struct ShapeRow {
  float top = 0, bottom = 0;  // layout points
  std::vector<paint::Shape> shapes;
};

// The row tops: the top y of every "bar" region, ascending, keeping a value
// only when it lies 0.5 points or more from the last one kept.
std::vector<float> row_tops(std::span<const chart_view::HitRegion> regions);

// The shapes in painting order put into the rows of these tops: dropped when
// their visual bounds are not finite, more than 5000 points tall or outside
// their clip; otherwise into the last row whose top is at or above their
// vertical centre (the first row for a centre above it).
std::vector<ShapeRow> assign_rows(const paint::ShapeList& shapes, std::span<const float> tops);

// The whole file, or kLayoutFailed (no "bar" region) or kFontFailed.
// `chart` is the paint copy: its title heads every page ("Varnok" when it is
// empty) and its visible score view spaces the rows 16 points apart, the
// chord chart 9.
std::expected<std::vector<std::uint8_t>, std::string> write_pdf(const paint::ShapeList& shapes,
                                                                std::span<const chart_view::HitRegion> regions,
                                                                const model::Chart& chart);

}  // namespace exporting::pdf
