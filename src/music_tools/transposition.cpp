// The transposition section
//
//   1. Keys
//   2. The interval
//   3. The rows
#include "music_tools/transposition.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/varovi_app.h"
#include "score_view/key_names.h"
#include "ui/flow.h"
#include "ui/memory.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace music_tools {

// --- 1. Keys -------------------------------------------------------------------------------------

std::int8_t document_key(const model::Chart& chart) {
  // Without bars there is no first bar to ask, so the key kept in the notation itself answers.
  if (chart.bars.empty()) return chart.notation.key.fifths;
  return chart.key_at(0, 0);
}

std::int8_t target_key(std::int8_t fifths, int interval) {
  // Keeps the spelling over whole octaves. Seven sharps moved by 12 stay 7, whereas the steps
  // below would turn them into -5, the same pitch written with flats.
  if (interval % 12 == 0) return fifths;
  // A semitone up equals seven fifths up, modulo 12. The remainder is negative for a negative
  // operand in C++, hence the added 12: from 0 by -2 gives -14, then -2, then 10, which the next
  // line turns into -2, two flats.
  int t = ((interval * 7 + fifths) % 12 + 12) % 12;
  // 6 and -6 sound the same, so the old key decides. From -1 up 1 semitone gives 6 and becomes -6;
  // from 1 up 11 semitones gives 6 and stays.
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

// The id depends on the window and the ID stack at the call, so this must run at the same level as
// stored_interval, and with the same value type, to reach the same record.
void store_interval(ui::Context& ctx, std::int8_t interval) { ctx.memory().put(interval_id(), interval); }

// --- 3. The rows ---------------------------------------------------------------------------------

namespace {

// "{from} → {to}" as a label. None of the embedded fonts has the arrow, so it
// is drawn between the two names; the label reads whole to assistive tools.
void key_change_label(ui::Context& ctx, std::string_view from, std::string_view to) {
  const ui::Style& style = ctx.style();
  const ui::Color32 color = ui::text_color(style);
  const auto left = ui::layout(ctx, from, style.text.body, color);
  const auto right = ui::layout(ctx, to, style.text.body, color);
  const float height = std::max({left->size.y, right->size.y, ui::line_height(ctx, style.text.body)});
  // At a height of 20 the arrow is 16 long, and with a gap on either side it adds 24 to the widths
  // of the two names.
  const float gap = 4, arrow = std::round(height * 0.8f);
  const ui::Rect rect = ui::allocate(ctx, {left->size.x + gap + arrow + gap + right->size.x, height});
  // ItemAdd returns false for a clipped item. Only the painting is skipped then; the description
  // below is still given.
  if (ImGui::ItemAdd(ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y), 0)) {
    paint::Painter p = ui::painter(ctx);
    // A whole number plus a half centres the thin shaft in a row of pixels at scale 1, instead of
    // spreading it over two rows.
    const float mid = std::round(rect.center().y) + 0.5f;
    p.text({rect.min.x, std::round(mid - left->size.y / 2)}, left);
    const float x0 = rect.min.x + left->size.x + gap, x1 = x0 + arrow, head = arrow * 0.3f;
    const paint::Stroke pen{1.2f, color.premultiplied()};
    p.line_segment({x0, mid}, {x1, mid}, pen);
    p.line({{x1 - head, mid - head}, {x1, mid}, {x1 - head, mid + head}}, pen);
    p.text({x1 + gap, std::round(mid - right->size.y / 2)}, right);
  }
  std::string whole(from);
  whole += " \u2192 ";
  whole += to;
  // Reads the flags in force at this point, so a label inside a disabled scope is described as
  // disabled.
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  ctx.describe({0, ui::Role::Label, std::move(whole), std::nullopt, enabled, rect, {}});
}

}  // namespace

void transpose_presets(std::int8_t& interval, ui::Context& ctx) {
  ImGui::PushID("transpose_presets");
  bool first = true;
  for (const TransposePreset& preset : kPresets) {
    if (!first) ImGui::SameLine();
    first = false;
    // Sets the interval rather than adding to it: +2 followed by +7 gives 7, not 9.
    if (ui::button(ctx, preset.label).clicked) interval = preset.interval;
  }
  ImGui::PopID();
}

void transpose_interval_row(std::int8_t& interval, const model::Chart& chart, ui::Context& ctx) {
  int value = interval;
  ui::drag_value(ctx, "transpose_interval", value,
                 {.min = -kMaxInterval, .max = kMaxInterval, .speed = 0.25, .width = 120, .suffix = kIntervalSuffix});
  // Clamped while still an int, as the cast could change a larger value; 24 either way fits in an
  // int8_t.
  interval = static_cast<std::int8_t>(std::clamp(value, -kMaxInterval, kMaxInterval));
  ImGui::SameLine();
  const std::int8_t from = document_key(chart);
  // Runs after the drag, so the target key belongs to the interval just set.
  key_change_label(ctx, score_view::key_short_name(from), score_view::key_short_name(target_key(from, interval)));
}

void transpose_buttons(std::int8_t interval, app::VaroviApp& editor, ui::Context& ctx) {
  bool clicked = false;
  {
    ui::DisabledScope off(ctx, interval == 0);
    const ui::Response copy = ui::button(ctx, kCopyLabel);
    ui::hover_text(ctx, copy, kCopyHover);
    if (copy.clicked && interval != 0) {
      // Set before the outcome is known, so the popup closes after a failure too and the error
      // remains as the status message.
      clicked = true;
      const model::Chart& chart = std::as_const(editor.session).chart;
      if (auto moved = chart.transposed(interval); !moved) {
        editor.status_message = std::move(moved.error());
      } else {
        moved->title += " \u00b7 ";
        // The name is taken from the transposed chart itself, not from target_key.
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
      // Drawn only when the copy was not clicked, so one frame cannot both open a copy and change
      // this document.
      ImGui::SameLine();
      const ui::Response apply = ui::button(ctx, kApplyLabel);
      ui::hover_text(ctx, apply, kApplyHover);
      if (apply.clicked && interval != 0) {
        clicked = true;
        const model::Chart& chart = std::as_const(editor.session).chart;
        if (auto moved = chart.transposed(interval); !moved) {
          editor.status_message = std::move(moved.error());
        } else {
          // transposed hands back a separate chart, so the document changes only here, as one
          // edit.
          editor.apply_edit(std::move(*moved), editor.selection);
        }
      }
    }
  }
  if (clicked) ui::close_current_popup();
}

}  // namespace music_tools
