// The transposition section
//
//   1. Keys
//   2. The interval
//   3. The rows
#include "music_tools/transposition.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/varovi_app.h"
#include "score_view/key_names.h"
#include "ui/memory.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace music_tools {

// --- 1. Keys -------------------------------------------------------------------------------------

std::int8_t document_key(const model::Chart& chart) {
  if (chart.bars.empty()) return chart.notation.key.fifths;
  return chart.key_at(0, 0);
}

std::int8_t target_key(std::int8_t fifths, int interval) {
  if (interval % 12 == 0) return fifths;
  int t = ((interval * 7 + fifths) % 12 + 12) % 12;
  if (t > 6 || (t == 6 && fifths < 0)) t -= 12;
  return static_cast<std::int8_t>(t);
}

// --- 2. The interval -----------------------------------------------------------------------------

namespace {

// Under the current window's id: the panel's own, wherever it is drawn.
ui::Id interval_id() { return ui::Id::widget(ImGui::GetID("transpose_interval")); }

}  // namespace

std::int8_t stored_interval(ui::Context& ctx) {
  const std::int8_t* stored = ctx.memory().get<std::int8_t>(interval_id());
  return stored ? *stored : kDefaultInterval;
}

void store_interval(ui::Context& ctx, std::int8_t interval) { ctx.memory().put(interval_id(), interval); }

// --- 3. The rows ---------------------------------------------------------------------------------

void transpose_presets(std::int8_t& interval, ui::Context& ctx) {
  ImGui::PushID("transpose_presets");
  bool first = true;
  for (const TransposePreset& preset : kPresets) {
    if (!first) ImGui::SameLine();
    first = false;
    if (ui::button(ctx, preset.label).clicked) interval = preset.interval;
  }
  ImGui::PopID();
}

void transpose_interval_row(std::int8_t& interval, const model::Chart& chart, ui::Context& ctx) {
  int value = interval;
  ui::drag_value(ctx, "transpose_interval", value,
                 {.min = -kMaxInterval, .max = kMaxInterval, .speed = 0.25, .width = 120, .suffix = kIntervalSuffix});
  interval = static_cast<std::int8_t>(std::clamp(value, -kMaxInterval, kMaxInterval));
  ImGui::SameLine();
  const std::int8_t from = document_key(chart);
  std::string keys(score_view::key_short_name(from));
  keys += " \u2192 ";
  keys += score_view::key_short_name(target_key(from, interval));
  ui::label(ctx, keys);
}

void transpose_buttons(std::int8_t interval, app::VaroviApp& editor, ui::Context& ctx) {
  bool clicked = false;
  {
    ui::DisabledScope off(ctx, interval == 0);
    const ui::Response copy = ui::button(ctx, kCopyLabel);
    ui::hover_text(ctx, copy, kCopyHover);
    if (copy.clicked && interval != 0) {
      clicked = true;
      const model::Chart& chart = std::as_const(editor.session).chart;
      if (auto moved = chart.transposed(interval); !moved) {
        editor.status_message = std::move(moved.error());
      } else {
        moved->title += " \u00b7 ";
        moved->title += score_view::key_short_name(document_key(*moved));
        // A title at its limit would not take the key's name: say so rather
        // than open a tab that can never be saved.
        if (auto titled = model::Chart::normalize(std::move(*moved)); !titled) {
          editor.status_message = std::move(titled.error());
        } else {
          editor.open_in_new_tab(std::move(*titled), std::nullopt);
        }
      }
    } else {
      ImGui::SameLine();
      const ui::Response apply = ui::button(ctx, kApplyLabel);
      ui::hover_text(ctx, apply, kApplyHover);
      if (apply.clicked && interval != 0) {
        clicked = true;
        const model::Chart& chart = std::as_const(editor.session).chart;
        if (auto moved = chart.transposed(interval); !moved) {
          editor.status_message = std::move(moved.error());
        } else {
          editor.apply_edit(std::move(*moved), editor.selection);
        }
      }
    }
  }
  if (clicked) ui::close_current_popup();
}

}  // namespace music_tools
