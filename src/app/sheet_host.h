// The sheet host: the middle of the editor window, in which the current
// document is drawn as the chord sheet or as staff notation.
//
// `sheet_area` centres the sheet column in the central area, with the width
// grip at its right edge (dragged, the column grows by twice the movement, as
// it stays centred; the session is saved once at the release), and runs the
// view pass (`VaroviApp::sheet_ui`) in an area over the column. The pass
// draws the chart's heading above the view: the editable title, or in Zen
// Mode a plain label. While the breadcrumb bar exists the heading floats: it
// starts as a large title at the top of the sheet and glides into the bar as
// the sheet scrolls; the pass leaves room for it and computes where it goes.
//
// The off-screen pass of export and printing is `render_root_pass`
// (app/render_root_pass.h).
#pragma once

#include <optional>
#include <vector>

#include "app/render_root_pass.h"
#include "chart_view/sheet.h"
#include "model/chart.h"
#include "score_view/score_edit.h"
#include "ui/context.h"

namespace app {

class VaroviApp;

inline constexpr std::string_view kSheetWidthGripId = "sheet_width_grip";
inline constexpr std::string_view kSheetWidthTooltip = "Drag to resize the sheet";
inline constexpr float kGripWidth = 12;
inline constexpr float kGripReserve = 24;  // beside the column, outside Zen Mode
inline constexpr float kMinSheetWidth = 320;
inline constexpr float kTitleSize = 25;         // the heading at rest
inline constexpr float kFloatedTitleSize = 14;  // the heading inside the breadcrumb bar
inline constexpr float kTitleBarButtonsSpace = 80;  // left in the bar for the window's buttons

// Where the floating heading is drawn this frame, at what size, and how far
// it has moved into the breadcrumb bar (0 at the top of the sheet, 1 inside).
struct ChartHeadingLayout {
  ui::Rect rect;
  float size = kTitleSize;
  float progress = 0;
  friend bool operator==(const ChartHeadingLayout&, const ChartHeadingLayout&) = default;
};

// The heading's place for a sheet scrolled by `scroll` under a top inset of
// `inset`, between the column's top and the breadcrumb bar.
ChartHeadingLayout floating_heading(float scroll, float inset, ui::Rect column, ui::Rect breadcrumb);

// The column's width after a grip drag of `dx` points from a width of
// `start`: twice the movement, between min(available, 320) and the available width.
float dragged_sheet_width(float start, float dx, float available);

// Lays out the column and the grip in the current toolkit window's remaining
// area and runs the view pass over the column. `breadcrumb` is the breadcrumb
// bar of this frame (none in Zen Mode). The score view's actions replace
// `score_actions`; the floating heading goes to `heading`.
std::vector<chart_view::SheetAction> sheet_area(ui::Context& ctx, VaroviApp& editor, std::optional<ui::Rect> breadcrumb,
                                                std::vector<score_view::ScoreAction>& score_actions,
                                                std::optional<ChartHeadingLayout>& heading);

}  // namespace app
