#include "chart_view/playhead.h"

namespace chart_view {

namespace {

// What the widget saw last: the bar, or none when there was no playhead.
struct SeenBar {
  std::optional<std::size_t> bar;
};

}  // namespace

PlayheadReveal playhead_reveal(ui::Context& ctx, ui::Id widget) {
  PlayheadReveal out;
  const Playhead* stored = ctx.memory().get_this_frame<Playhead>(kPlayheadKey);
  if (stored && stored->present) out.playhead = PlayheadPosition{stored->bar, stored->progress};

  const ui::Id seen_id = widget.with("playhead_bar");
  const std::optional<std::size_t> now = out.playhead ? std::optional(out.playhead->bar) : std::nullopt;
  if (SeenBar* seen = ctx.memory().get<SeenBar>(seen_id)) {
    out.changed = seen->bar != now;
    seen->bar = now;
  } else {
    out.changed = now.has_value();
    ctx.memory().put(seen_id, SeenBar{now});
  }
  return out;
}

}  // namespace chart_view
