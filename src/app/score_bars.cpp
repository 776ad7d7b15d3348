// The score's controls around the sheet that need the editor: the score
// toolbar with its chord buttons and chord menus, and the notation view
// toggle's switch.
//
//   1. The chord buttons and their menus
//   2. The score toolbar
//   3. The notation view toggle
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <utility>

#include "app/varovi_app.h"
#include "app_score/score_toolbar.h"
#include "chord_controls/chord_panels.h"
#include "chord_controls/toolbar_button.h"
#include "motion/motion.h"
#include "score_controls/notation_toggle.h"
#include "score_controls/tool_palette.h"

namespace app_score {

namespace {

using chord_controls::ChordToolbarItem;

// --- 1. The chord buttons and their menus ----------------------------------------------------

std::string_view menu_id(ChordToolbarItem item) { return item == ChordToolbarItem::Tensions ? "Tensions" : "Bass"; }

// Where the open menu stood last frame, and whether it was shown.
struct MenuPlace {
  bool shown = false;
  ui::Rect rect;
};

ImU32 menu_fill() { return ImGui::GetColorU32(ImGuiCol_PopupBg); }

// The open menu in a floating frame beside its button, sliding out by 5
// points as it opens. It is not a toolkit popup, which would keep the other
// buttons of the row from taking the click that opens their own menu. A
// press outside it or Escape closes it, and clears the open chord menu.
void chord_menu(app::VaroviApp& editor, ui::Context& ctx, ChordToolbarItem item, ui::Rect button,
                const model::Chord& chord) {
  const ui::Id id = ui::Id::key(menu_id(item));
  MenuPlace& place = ctx.memory().get_or_insert(id.with("menu_place"), MenuPlace{});
  const ui::Input& input = ctx.input();
  const std::optional<ui::Vec2> pointer = input.pointer_pos();
  const bool pressed_outside = place.shown && input.button(ui::PointerButton::Primary).pressed && pointer &&
                               !place.rect.contains(*pointer) && !button.contains(*pointer);
  if (pressed_outside || (place.shown && ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Escape))) {
    place.shown = false;
    editor.chord_menu = ChordToolbarItem::None;
    return;
  }
  motion::restart(ctx, id);
  const motion::Reveal reveal = motion::reveal(ctx, id);
  const std::string window = "chord_menu_" + std::string(menu_id(item));
  ImGui::SetNextWindowPos({button.max.x + 2 + 5 * reveal.eased, button.min.y});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, menu_fill());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
  ImGui::Begin(window.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const std::optional<chord_controls::ChordChange> change =
      chord_controls::faded_panel(ctx, reveal.value, reveal.active, item, chord, editor.bass_cursor, id);
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  ImGui::End();
  place = {true, {{at.x, at.y}, {at.x + size.x, at.y + size.y}}};
  // The menu stays open, so several tensions can be toggled in a row.
  if (change) editor.apply_chord_change(*change);
}

// A menu not shown this frame: its reveal keeps running at rest, so that it
// eases in from nothing when it opens.
void menu_hidden(ui::Context& ctx, ChordToolbarItem item) {
  if (item != ChordToolbarItem::Tensions && item != ChordToolbarItem::Bass) return;
  const ui::Id id = ui::Id::key(menu_id(item));
  ctx.memory().get_or_insert(id.with("menu_place"), MenuPlace{}).shown = false;
  motion::reveal(ctx, id);
}

void chord_buttons(app::VaroviApp& editor, ui::Context& ctx) {
  constexpr std::array<ChordToolbarItem, 4> kItems = {ChordToolbarItem::PreviousMeasure, ChordToolbarItem::NextMeasure,
                                                      ChordToolbarItem::Tensions, ChordToolbarItem::Bass};
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    const ChordToolbarItem item = kItems[i];
    if (i > 0) ImGui::SameLine(0, 0);
    const bool measure_item = item == ChordToolbarItem::PreviousMeasure || item == ChordToolbarItem::NextMeasure;
    const bool enabled = measure_item || editor.selected_chord() != nullptr;
    const ui::Response r = chord_controls::toolbar_button(ctx, item, enabled, editor.chord_menu == item);
    if (r.clicked) editor.navigate_or_chord_menu(ctx, item, std::nullopt);
    // After the click: a menu opens in its click's frame and goes in the frame of the click that closes it.
    const model::Chord* chord = editor.selected_chord();
    if (!measure_item && editor.chord_menu == item && chord) {
      chord_menu(editor, ctx, item, r.rect, model::Chord(*chord));
    } else {
      menu_hidden(ctx, item);
    }
  }
}

}  // namespace

// --- 2. The score toolbar --------------------------------------------------------------------

void score_toolbar(app::VaroviApp& editor, ui::Context& ctx) {
  chord_buttons(editor, ctx);
  if (!std::as_const(editor.session).chart.notation.visible) return;
  const notation::NoteDuration duration = editor.score.duration;
  const score_view::ScoreTool tool = editor.score.tool;
  ImGui::SameLine(0, 0);
  score_controls::tool_palette(ctx, editor.score);
  if (editor.score.duration != duration) editor.apply_duration();
  if (editor.score.tool != tool && editor.score.tool == score_view::ScoreTool::Select) {
    editor.sync_tool_from_selection();
  }
}

}  // namespace app_score

// --- 3. The notation view toggle -------------------------------------------------------------

namespace score_controls {

void notation_toggle(ui::Context& ctx, app::VaroviApp& editor, bool staff_view) {
  if (notation_toggle_view(ctx, staff_view, editor.editable())) editor.toggle_notation_view();
}

}  // namespace score_controls
