// The chart settings dialog:
//
//   1. The pass: reading the meter, applying the changes
//   2. The body and its rows
//   3. The host
#include "app/chart_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/dialog_frame.h"
#include "app/varovi_app.h"
#include "notation/signature.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace app {

namespace {

constexpr std::string_view kKeysHelp =
    "Click to select \u00b7 A\u2013G sets the note \u00b7 Up/Down changes chord quality \u00b7 Left/Right changes the "
    "accidental \u00b7 Tab/Shift Tab moves between measures \u00b7 Double-click to edit.";
constexpr std::string_view kZenHelp = "Zen mode hides the controls. Press Z or Esc to exit.";

std::string meter_label(const notation::TimeSignature& t) {
  return std::to_string(t.numerator) + "/" + std::to_string(t.denominator);
}

// The marker kCustomMeter is for comparing and storing, not for display. The result may be a view
// of the argument, whose text must outlive it.
std::string_view shown_meter(std::string_view meter_text) { return meter_text == kCustomMeter ? "Custom" : meter_text; }

}  // namespace

// --- 1. The pass ----------------------------------------------------------------------------

ChartSettingsPass ChartSettingsPass::from_chart(const model::Chart& chart) {
  // Begins as a custom meter with the chart's own beats and replaces both when a usable signature
  // is found. The first bar's signature goes before the chart's text; if neither gives one, or the
  // denominator is 0, the custom values stand.
  ChartSettingsPass pass{.settings_chart = chart, .meter_text = std::string(kCustomMeter), .meter_beats = chart.beatsPerBar};
  std::optional<notation::TimeSignature> meter;
  if (!chart.bars.empty()) meter = std::as_const(chart.bars).front().notation.signatures.meter;
  if (!meter) meter = notation::TimeSignature::parse(chart.meter);
  if (meter && meter->denominator != 0) {
    // Text and beats are set together so that they describe one meter: 6/8 goes with three quarter
    // notes.
    pass.meter_text = meter_label(*meter);
    pass.meter_beats = meter->quarter_notes();
  }
  return pass;
}

// Callable on an expiring pass only, because the chart is moved out of it. Without a meter change,
// the chart's meter and the first bar's signature stay as they were.
model::Chart ChartSettingsPass::applied() && {
  if (meter_changed) {
    // For a custom meter the marker itself is stored as the text, and the beats alone carry the
    // bar's length.
    settings_chart.meter = meter_text;
    settings_chart.beatsPerBar = meter_beats;
    // The chart's meter now governs the first bar.
    if (!settings_chart.bars.empty() && std::as_const(settings_chart.bars).front().notation.signatures.meter) {
      // A signature left on the first bar would win over the chart's meter in the next from_chart,
      // and the dialog would show the old one again.
      settings_chart.bars.front().notation.signatures.meter.reset();
    }
  }
  return std::move(settings_chart);
}

// --- 2. The body and its rows ---------------------------------------------------------------

void meter_presets(ui::Context& ctx, ChartSettingsPass& pass) {
  for (const MeterPreset& preset : kMeterPresets) {
    const bool custom = preset.text == kCustomMeter;
    if (ui::selectable(ctx, shown_meter(preset.text), pass.meter_text == preset.text).clicked) {
      pass.meter_text = preset.text;
      // "Custom" keeps the beats of the meter before it: after 3/4 the quarter-notes field starts
      // at 3.
      if (!custom) pass.meter_beats = preset.beats;
      pass.meter_changed = true;
      ui::close_current_popup();
    }
  }
}

void quarter_notes_row(ui::Context& ctx, ChartSettingsPass& pass) {
  ui::label(ctx, "Quarter notes per measure");
  ImGui::SameLine();
  if (ui::drag_value(ctx, "quarter_notes", pass.meter_beats, {.min = 0.25, .max = 32, .speed = 0.25, .decimals = 2, .width = 70})) {
    pass.meter_changed = true;
  }
}

void measures_per_row(ui::Context& ctx, ChartSettingsPass& pass) {
  model::Chart& chart = pass.settings_chart;
  if (ui::checkbox(ctx, "Measures per Row", chart.fixedBarsPerRow).clicked) pass.settings_changed = true;
  ImGui::SameLine();
  // A clamped copy for display: a stored 0 shows as 1, but the chart is written only when the
  // value is dragged. The range of 1 to 16 also makes the narrowing cast below exact.
  int count = std::clamp<int>(chart.barsPerRow, 1, 16);
  {
    ui::DisabledScope off(ctx, !chart.fixedBarsPerRow);
    if (ui::drag_value(ctx, "bars_per_row", count, {.min = 1, .max = 16, .speed = 0.1, .width = 60})) {
      chart.barsPerRow = static_cast<std::uint8_t>(count);
      pass.settings_changed = true;
    }
  }
  // Refers to the last item drawn, so it must follow the drag field directly; another widget in
  // between would put the wrong rectangle under the key.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ctx.memory().put(kSettingsBarsPerRowKey, ui::Rect{{min.x, min.y}, {max.x, max.y}});
}

void time_signature_row(ui::Context& ctx, ChartSettingsPass& pass, bool enabled) {
  ui::DisabledScope off(ctx, !enabled);
  fit_list_rows(ctx, kMeterPresets.size());
  ui::combo(ctx, "meter", shown_meter(pass.meter_text), [&] { meter_presets(ctx, pass); }, {.width = 100});
  // Tested after the combo has run, so picking "Custom" brings up the quarter-notes field in the
  // same frame.
  if (pass.meter_text == kCustomMeter) {
    ImGui::SameLine();
    quarter_notes_row(ctx, pass);
  }
  measures_per_row(ctx, pass);
  // The slider edits a double; the chart's float is written back just when it changes.
  double zoom = pass.settings_chart.zoom;
  if (ui::slider(ctx, "size", zoom, {.min = 35, .max = 240, .speed = 1, .width = 180})) {
    pass.settings_chart.zoom = static_cast<float>(zoom);
    pass.settings_changed = true;
  }
  ImGui::SameLine();
  ui::label(ctx, "Size %");
}

void chart_settings_body(ui::Context& ctx, ChartSettingsPass& pass, bool locked, std::uint64_t tab_id) {
  const bool editable = !locked;
  ui::label(ctx, "Chart name");
  // The tab's id in the name gives each tab's title field its own widget state. The prefix has 15
  // characters and a 64-bit number at most 20 digits, so 48 is enough with the terminator.
  std::array<char, 48> name{};
  const int n = std::snprintf(name.data(), name.size(), "settings_title_%llu", static_cast<unsigned long long>(tab_id));
  const ui::TextFieldResponse title = ui::text_field(ctx, std::string_view(name.data(), static_cast<std::size_t>(std::max(n, 0))),
                                                     pass.settings_chart.title,
                                                     {.char_limit = kChartNameLimit, .enabled = editable});
  if (title.changed) pass.settings_changed = true;
  ui::label(ctx, "Initial time signature");
  time_signature_row(ctx, pass, editable);
  const ui::TextStyle small = ctx.style().text.small;
  const float wrap = ImGui::GetContentRegionAvail().x;
  ui::label(ctx, kKeysHelp, {.style = small, .wrap_width = wrap});
  ui::label(ctx, kZenHelp, {.style = small, .wrap_width = wrap});
  if (ui::button(ctx, "Done").clicked) pass.done = true;
}

// --- 3. The host ----------------------------------------------------------------------------

void VaroviApp::chart_settings_dialog(ui::Context& ctx, ui::Rect content) {
  if (!chart_settings_open) return;
  // Rebuilt from the session's chart in every frame the dialog is open. Changes therefore have to
  // be applied before this function returns, or the next frame would lose them.
  ChartSettingsPass pass = ChartSettingsPass::from_chart(std::as_const(session).chart);
  const std::uint64_t tab_id = current_tab < tabs.size() ? tabs[current_tab].id : 0;
  bool close = false;
  const ui::ModalResponse r =
      show_dialog(ctx, content, kChartSettingsId, dialog_width(content.width(), kChartSettingsMax),
                  kChartSettingsTitle, close, [&] { chart_settings_body(ctx, pass, locked, tab_id); });
  const bool closing = close || r.should_close || pass.done;
  if (pass.meter_changed) pass.settings_changed = true;
  if (pass.settings_changed) {
    // Moves the chart out of the pass, which is why `closing` is worked out beforehand. An edit
    // made in the closing frame is still applied.
    apply_edit(std::move(pass).applied(), selection);
    apply_window_state(ctx);
  }
  if (closing) chart_settings_open = false;
}

}  // namespace app
