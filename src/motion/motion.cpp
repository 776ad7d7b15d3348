/*
 * Keeps one RevealState per id in the context's memory and turns its age into a shown amount.
 * trigger and restart replace the record; reveal, called once a frame, re-arms it while its key is
 * held, animates towards the active state and schedules the repaint that lets it close.
 */
#include "motion/motion.h"

#include <algorithm>

#include "ui/context.h"

namespace motion {

float smoothstep(float x) { return x * x * (3 - 2 * x); }

void trigger(ui::Context& ctx, ui::Id id, std::optional<ui::Key> key) {
  ctx.memory().put(id, RevealState{ctx.time(), key});
  ctx.request_repaint("reveal armed");
}

void restart(ui::Context& ctx, ui::Id id) {
  const RevealState* old = ctx.memory().get<RevealState>(id);
  ctx.memory().put(id, RevealState{ctx.time(), old ? old->key : std::nullopt});
}

Reveal reveal(ui::Context& ctx, ui::Id id) {
  double now = ctx.time();
  // Kept in place: a stored copy each frame would allocate.
  RevealState& state = ctx.memory().publish<RevealState>(id);
  if (state.key) {
    bool held = ctx.window_focused() && ctx.input().key_down(*state.key);
    if (!held) state.key.reset();
    // Also runs in the frame that finds the key released, so the 0.8 s count from there.
    state.armed_at = now;
  }

  Reveal r;
  r.active = state.armed_at && now - *state.armed_at < kActiveSeconds;
  r.value = ctx.animate_bool(id.with("reveal animation"), r.active, kAnimationSeconds);
  if (r.active) {
    ctx.request_repaint_after(std::max(*state.armed_at + kActiveSeconds - now, kMinRepaintDelay), "reveal closes");
  }
  r.eased = smoothstep(r.value);
  return r;
}

}  // namespace motion
