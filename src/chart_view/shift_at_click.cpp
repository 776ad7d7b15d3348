/*
 * Walks the frame's events from the newest back, so when the primary button was released twice,
 * the later release's Shift decides.
 */
#include "chart_view/shift_at_click.h"

#include <ranges>

namespace chart_view {

bool shift_at_click(const ui::Input& input) {
  for (const ui::Event& e : std::views::reverse(input.all_events())) {
    if (e.kind == ui::Event::Kind::PointerButton && e.button == ui::PointerButton::Primary && !e.pressed) {
      return e.mods.shift;
    }
  }
  return input.modifiers().shift;
}

bool shift_at_click(const ui::Context& ctx) { return shift_at_click(ctx.input()); }

}  // namespace chart_view
