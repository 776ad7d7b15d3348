/*
 * Keeps a wheel's turn as two unbounded positions and a start time, and derives position and
 * opacity from the time elapsed. A key step goes through turn_quality_wheel, which replaces that
 * state; quality_wheel_frame only reads it, so nothing has to be advanced between frames. Both use
 * wheel_turn and wheel_opacity, so a step made in mid-turn starts from the values a frame at that
 * moment would show.
 */
#include "chord_controls/quality_wheel.h"

#include <algorithm>
#include <cmath>

namespace chord_controls {

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// x modulo 7, in 0..7.
double wrap_slot(double x) {
  const double m = std::fmod(x, static_cast<double>(kWheelSlots));
  return m < 0 ? m + kWheelSlots : m;
}

// NaN and a clock that reads earlier than the start count as outside too.
bool within_life(double elapsed) { return std::isfinite(elapsed) && elapsed >= 0 && elapsed < kLifeSeconds; }

}  // namespace

std::optional<int> wheel_slot(std::string_view quality) {
  for (int slot = 0; slot < kWheelSlots; ++slot) {
    if (kWheelQualities[slot] == quality) return slot;
  }
  return std::nullopt;
}

double ease_out_cubic(double t) {
  const double u = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - u * u * u;
}

double wheel_turn(const QualityWheel& wheel, double elapsed) {
  return wheel.from + (wheel.to - wheel.from) * ease_out_cubic(elapsed / kTurnSeconds);
}

float wheel_opacity(const QualityWheel& wheel, double elapsed) {
  const double fade_in = wheel.start_opacity + (1 - wheel.start_opacity) * ease_out_cubic(elapsed / kFadeInSeconds);
  const double fade_out = std::clamp((kLifeSeconds - elapsed) / kFadeOutSeconds, 0.0, 1.0);
  return static_cast<float>(fade_in * fade_out);
}

void turn_quality_wheel(QualityWheel& wheel, WheelChord chord, std::string_view old_quality,
                        std::string_view new_quality, int direction, double now) {
  const std::optional<int> target = wheel_slot(new_quality);
  if (!target || !std::isfinite(now)) {
    wheel.active = false;
    return;
  }
  // Leaves a wheel that is already showing as it is.
  if (direction == 0 || old_quality == new_quality) return;

  const std::optional<int> old_slot = wheel_slot(old_quality);
  const double elapsed = now - wheel.start;
  double h = 0, base = 0, phase = 0;
  float opacity = 1;
  double to = 0;
  if (wheel.active && wheel.chord == chord && within_life(elapsed) && old_slot && *old_slot == wrap_slot(wheel.to)) {
    // A step within the second: carry on from the eased position and opacity.
    h = wheel_turn(wheel, elapsed);
    opacity = wheel_opacity(wheel, elapsed);
    base = wheel.to;
    phase = wrap_slot(wheel.to);
  } else if (old_slot) {
    h = base = phase = *old_slot;
  } else {
    // From a quality off the wheel: shown at its slot without turning.
    h = to = *target;
    opacity = 0;
  }
  // wrap_slot measures the distance in the key's direction: back from major (0) to maj7 (6) goes
  // to -1, forward from maj7 to major goes to 7.
  if (old_slot) to = direction > 0 ? base + wrap_slot(*target - phase) : base - wrap_slot(phase - *target);
  wheel = {true, chord, h, to, now, opacity};
}

std::optional<QualityWheelFrame> quality_wheel_frame(const QualityWheel& wheel, WheelChord chord, double now) {
  const double x = now - wheel.start;
  if (!wheel.active || wheel.chord != chord || !within_life(x)) return std::nullopt;
  const bool moving = (wheel.from != wheel.to && x < kTurnSeconds) || (wheel.start_opacity < 1 && x < kFadeInSeconds) ||
                      x >= kLifeSeconds - kFadeOutSeconds;
  // In motion the next frame is due within 1/60 s; at rest a single wait reaches the start of the
  // fade-out, so 0.3 s in it is 0.55 s.
  const double delay = moving ? std::min(kLifeSeconds - x, kFrameSeconds) : (kLifeSeconds - kFadeOutSeconds) - x;
  return QualityWheelFrame{delay, wheel_turn(wheel, x), wheel_opacity(wheel, x)};
}

}  // namespace chord_controls
