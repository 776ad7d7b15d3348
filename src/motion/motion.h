// Transient reveals of controls, one record per UI id: armed by an action,
// active for 0.8 s after the last arming or while the arming key stays held,
// shown through a 0.18 s linear animation and its smoothstep.
#pragma once

#include <optional>

#include "ui/input.h"
#include "ui/memory.h"

namespace ui {
class Context;
}

namespace motion {

inline constexpr double kActiveSeconds = 0.8;
inline constexpr float kAnimationSeconds = 0.18f;
inline constexpr double kMinRepaintDelay = 0.01;

struct RevealState {
  std::optional<double> armed_at;  // input time of the frame that armed it
  std::optional<ui::Key> key;      // the key that armed it, if a key did
};

struct Reveal {
  float value = 0;   // 0 to 1, moving linearly
  float eased = 0;   // smoothstep of value
  bool active = false;
};

// Arms the reveal now, remembering the key (none for a click), and asks for a
// repaint.
void trigger(ui::Context& ctx, ui::Id id, std::optional<ui::Key> key);
// Arms the reveal now and keeps the key it had; asks for no repaint.
void restart(ui::Context& ctx, ui::Id id);
// How far the reveal is shown in this frame; call once per frame.
Reveal reveal(ui::Context& ctx, ui::Id id);

float smoothstep(float x);

}  // namespace motion
