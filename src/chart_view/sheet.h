// The chart view: a chart drawn as a chord sheet in a vertical scroll area.
//
// It owns no document state. Each frame the sheet host passes the chart, the
// selected chord, the measure range, Zen Mode, the quality wheel's frame and a
// top inset; the view paints, publishes what it drew and returns the frame's
// actions, which the editor applies after the pass. The same view runs in an
// off-screen pass for export, with no selection, Zen Mode on and inset 0.
//
// Published in the UI memory every frame (also in Zen Mode):
//   "chart_hit_regions"     what was drawn where (hit_regions.h)
//   "quality_wheel_visual"  the wheel as drawn (chord_controls/wheel_overlay.h)
//   "sheet_selection"       the selection of this pass, for next frame's reveal test
// and kept: "sheet_layout" (sheet_layout.h) and the playhead bar last seen
// (playhead.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart_view/hit_regions.h"
#include "chart_view/playhead.h"
#include "chord_controls/quality_wheel.h"
#include "model/chart.h"
#include "ui/context.h"
#include "ui/response.h"

namespace chart_view {

inline constexpr std::string_view kSheetSelectionKey = "sheet_selection";

// A chord of the chart: (bar, chord).
using ChordSelection = std::optional<std::pair<std::size_t, std::size_t>>;

struct SheetAction {
  enum Tag : std::uint8_t {
    SelectChord = 0,    // select (bar, chord); Shift at the click extends to a measure range
    SelectMeasure = 1,  // a measure drag begins at bar
    EditChord = 2,      // open the chord editor on (bar, chord)
    ToggleBarline = 3,  // single <-> double at bar
    EditSection = 4,    // open the section editor for bar
  };
  Tag tag = SelectChord;
  std::size_t bar = 0;
  std::size_t chord = 0;  // 0 unless the tag names a chord

  static constexpr SheetAction select_chord(std::size_t bar, std::size_t chord) { return {SelectChord, bar, chord}; }
  static constexpr SheetAction select_measure(std::size_t bar) { return {SelectMeasure, bar, 0}; }
  static constexpr SheetAction edit_chord(std::size_t bar, std::size_t chord) { return {EditChord, bar, chord}; }
  static constexpr SheetAction toggle_barline(std::size_t bar) { return {ToggleBarline, bar, 0}; }
  static constexpr SheetAction edit_section(std::size_t bar) { return {EditSection, bar, 0}; }
  friend constexpr bool operator==(const SheetAction&, const SheetAction&) = default;
};

struct SheetOutput {
  std::vector<SheetAction> actions;  // in the order they arose
  float scroll = 0;                  // top of the visible part, in points from the sheet's top
};

// The selected measures, first to last inclusive.
struct MeasureRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool dragging = false;  // a measure drag is in progress
  friend constexpr bool operator==(const MeasureRange&, const MeasureRange&) = default;
};

SheetOutput chord_sheet(ui::Context& ctx, const model::Chart& chart, ChordSelection selection,
                        std::optional<MeasureRange> range, bool zen,
                        std::optional<chord_controls::QualityWheelFrame> wheel, float top_inset);

// What chord_sheet carries through one pass (sheet.cpp).
struct SheetPass;
// The scroll area's body: leaves the top inset, builds or reuses the layout,
// paints the bars and the wheel, records the regions and the actions.
void paint_sheet(ui::Context& ctx, SheetPass& pass);
inline auto sheet_body(ui::Context& ctx, SheetPass& pass) {
  return [&ctx, &pass] { paint_sheet(ctx, pass); };
}

// --- Pieces of the widget, also used by the score view ----------------------------------

// While a drag goes on with the pointer within 28 points of the visible top
// or bottom (and within the visible width), scrolls toward that edge by 0.35
// of the nearness, never past the content's ends; repeats every frame. Call
// inside the scroll area's body.
void drag_autoscroll(bool dragging, ui::Context& ctx, float content_top, float content_bottom);

// The distance drag_autoscroll scrolls by for a pointer at y (positive:
// toward the content above); 0 when it does not scroll.
float autoscroll_delta(float y, float top, float bottom, float content_top, float content_bottom);

// "{label}, measure {bar + 1}", enabled, selected when the selection is this
// chord; the caller adds the widget's id and rectangle.
ui::AccessNode chord_accessibility(ChordSelection selection, std::size_t bar, std::size_t chord,
                                   const model::Chart& chart);
// The same written into `node`, reusing the storage of its label.
void describe_chord(ui::AccessNode& node, ChordSelection selection, std::size_t bar, std::size_t chord,
                    const model::Chart& chart);
// Appends ", measure {bar + 1}".
void append_measure(std::string& text, std::size_t bar);

// The widget's context menu: one button, "Edit section…" or "Add section…",
// that asks for the section editor.
void section_context_menu(ui::Context& ctx, const ui::Response& response, std::size_t bar, bool has_section,
                          std::vector<SheetAction>& actions);

}  // namespace chart_view
