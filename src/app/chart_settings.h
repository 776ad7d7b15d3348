// The chart settings dialog "Score settings": the current chart's name, its
// initial time signature with the quarter notes per bar, the fixed number of
// bars per row and the sheet's size. It keeps nothing between frames: each
// frame starts from the current chart, and a frame in which a value changed
// hands the changed chart to `apply_edit` at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/chart.h"
#include "ui/context.h"

namespace app {

inline constexpr std::string_view kChartSettingsTitle = "Score settings";
// Where the bars-per-row value was drawn (a ui::Rect), for the diagnostics report.
inline constexpr std::string_view kSettingsBarsPerRowKey = "settings_bars_per_row";
inline constexpr std::string_view kCustomMeter = "custom";
inline constexpr std::size_t kChartNameLimit = 200;

struct MeterPreset {
  std::string_view text;  // "custom" for "Custom"
  double beats = 0;       // quarter notes per bar; unused for "custom"
};
inline constexpr std::array<MeterPreset, 8> kMeterPresets = {{
    {"2/4", 2}, {"3/4", 3}, {"4/4", 4}, {"5/4", 5}, {"6/4", 6}, {"6/8", 3}, {"7/8", 3.5}, {kCustomMeter, 0},
}};

// One frame of the dialog.
struct ChartSettingsPass {
  model::Chart settings_chart;  // the working copy
  std::string meter_text;       // "{}/{}" or "custom"
  double meter_beats = 4;
  bool meter_changed = false;
  bool settings_changed = false;
  bool done = false;

  // The pass for `chart`: the first bar's own time signature, else the
  // chart's meter when it reads as one, else "custom" with the chart's beats.
  static ChartSettingsPass from_chart(const model::Chart& chart);
  // The changed chart: a changed meter replaces the chart's meter and beats
  // and drops the first bar's own time signature.
  model::Chart applied() &&;
};

void chart_settings_body(ui::Context& ctx, ChartSettingsPass& pass, bool locked, std::uint64_t tab_id);
void time_signature_row(ui::Context& ctx, ChartSettingsPass& pass, bool enabled);
void meter_presets(ui::Context& ctx, ChartSettingsPass& pass);
void quarter_notes_row(ui::Context& ctx, ChartSettingsPass& pass);
void measures_per_row(ui::Context& ctx, ChartSettingsPass& pass);

}  // namespace app
