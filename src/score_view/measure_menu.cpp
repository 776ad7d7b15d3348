/*
 * Draws the rows of a measure's popup menu and turns each chosen row into an action appended to
 * the caller's list, without changing the chart itself. The entry point first stores where the
 * click happened, then hands the row-drawing function to the popup. Clef and ending choices sit in
 * submenus that append to the same list. Rows are rebuilt from the chart's current state on each
 * call, so check marks follow the data rather than any state kept here.
 */
#include "score_view/measure_menu.h"

#include <string>

#include "ui/widgets.h"

namespace score_view {

namespace {

constexpr float kMenuWidth = 220;

// A row that appends its action and closes the menu (a submenu's choice
// closes the whole menu).
bool item(ui::Context& ctx, std::string_view text, bool selected = false, bool selectable = false) {
  // Height 0 leaves the minimum to the width alone, so rows share one width.
  const ui::ButtonOptions o{.min_size = {kMenuWidth, 0}, .frame = false};
  // `selected` has an effect only together with `selectable`; a plain button ignores it.
  const bool clicked = selectable ? ui::selectable(ctx, text, selected, o).clicked : ui::button(ctx, text, o).clicked;
  if (clicked) ui::close_current_popup();
  return clicked;
}

}  // namespace

void context_menu(ui::Context& ctx, const ui::Response& response, const model::Chart& chart, std::size_t measure,
                  std::optional<std::size_t> staff, ScoreEditState& edit, std::vector<ScoreAction>& actions) {
  // The anchor is written just in the frame of the click, so it stays put while the menu is open
  // and the pointer moves over the rows.
  if (response.secondary_clicked) {
    // Where the click was registered; the widget's corner when the pointer is unknown.
    const ui::Vec2 p = ctx.input().pointer_pos().value_or(response.rect.min);
    edit.popover_anchor = ui::Rect{p, p};
  }
  ui::context_menu(ctx, response, [&] { measure_context_menu(ctx, measure, chart, actions, staff); });
}

void measure_context_menu(ui::Context& ctx, std::size_t measure, const model::Chart& chart,
                          std::vector<ScoreAction>& actions, std::optional<std::size_t> staff) {
  // `measure` must be a valid index into the bars; it is not checked here. Labels count from 1,
  // actions from 0.
  const auto& notation = chart.bars[measure].notation;
  const std::size_t staves = chart.notation.staves.size();
  const std::size_t m = measure;
  ui::label(ctx, "Measure " + std::to_string(m + 1), {.style = ctx.style().text.small});
  if (!notation.review.empty()) {
    for (const auto& text : notation.review) ui::label(ctx, std::string_view(text));
    if (item(ctx, "Mark as reviewed")) actions.push_back(action::MarkReviewed{m});
    ui::separator(ctx);
  }
  // Without a staff the target is staff 0, which is the right one for the clef row when there is a
  // single staff.
  const std::uint64_t target = staff.value_or(0);
  if (staff || staves == 1) {
    if (item(ctx, "Change clef\u2026")) actions.push_back(action::EditClef{m, target});
  } else if (ui::begin_submenu(ctx, "Change clef")) {
    clef_submenu(ctx, chart, actions, m);
    ui::end_submenu();
  }
  if (item(ctx, "Change key signature\u2026")) actions.push_back(action::EditKey{m, target});
  if (item(ctx, "Change time signature\u2026")) actions.push_back(action::EditMeter{m});
  ui::separator(ctx);
  // The action carries the wanted state, not a toggle, so it is the negation of what the row shows
  // now.
  if (item(ctx, "Start repeat  \u2551:", notation.repeatStart, true)) {
    actions.push_back(action::SetRepeatStart{m, !notation.repeatStart});
  }
  if (item(ctx, "End repeat  :\u2551", notation.repeatEnd, true)) {
    actions.push_back(action::SetRepeatEnd{m, !notation.repeatEnd});
  }
  if (ui::begin_submenu(ctx, "Ending")) {
    ending_menu(ctx, notation, actions, m);
    ui::end_submenu();
  }
  ui::separator(ctx);
  if (item(ctx, "Edit section\u2026")) actions.push_back(action::EditSection{m});
  if (item(ctx, "Add staff")) actions.push_back(action::AddStaff{});
  // `item` stands last because it draws the row: the conditions before it keep the row hidden for
  // the header and for a lone staff.
  if (staff && staves > 1 && item(ctx, "Remove this staff")) actions.push_back(action::RemoveStaff{*staff});
}

void clef_submenu(ui::Context& ctx, const model::Chart& chart, std::vector<ScoreAction>& actions, std::size_t measure) {
  for (std::size_t k = 0; k < chart.notation.staves.size(); ++k) {
    if (item(ctx, "Staff " + std::to_string(k + 1))) actions.push_back(action::EditClef{measure, k});
  }
}

void ending_menu(ui::Context& ctx, const notation::MeasureNotation& notation, std::vector<ScoreAction>& actions,
                 std::size_t measure) {
  if (item(ctx, "No ending", !notation.ending.has_value(), true)) actions.push_back(action::SetEnding{measure, std::nullopt});
  for (std::uint8_t k = 1; k <= 8; ++k) {
    // An empty optional compares unequal to any number, so no numbered row is marked when there is
    // no ending.
    if (item(ctx, "Ending " + std::to_string(k), notation.ending == k, true)) {
      actions.push_back(action::SetEnding{measure, k});
    }
  }
}

}  // namespace score_view
