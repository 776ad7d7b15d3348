// The quality wheel: a drum of the seven common qualities drawn over the
// selected chord while its quality is stepped with the arrow keys. It turns
// to the new quality in 0.15 s, fades in over 0.07 s, stays and fades out
// over the last 0.15 s of its second.
//
// The editor holds a QualityWheel per window and calls turn_quality_wheel
// after each step; each frame the sheet host asks quality_wheel_frame for the
// selected chord's position and opacity and hands them to the chord sheet,
// which draws the overlay (wheel_overlay.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace chord_controls {

// The qualities on the wheel, by slot.
inline constexpr std::array<std::string_view, 7> kWheelQualities = {
    "major", "minor", "minor7", "halfDim7", "dim", "7", "maj7",
};
inline constexpr int kWheelSlots = 7;

// The quality's slot; none for a quality off the wheel.
std::optional<int> wheel_slot(std::string_view quality);

// Which chord of which open document a wheel belongs to.
struct WheelChord {
  std::uint64_t tab = 0;
  std::size_t bar = 0;
  std::size_t chord = 0;
  friend constexpr bool operator==(const WheelChord&, const WheelChord&) = default;
};

struct QualityWheel {
  bool active = false;
  WheelChord chord;
  double from = 0;  // slot positions are unbounded reals; the slot is the position modulo 7
  double to = 0;
  double start = 0;  // seconds of the toolkit's input clock
  float start_opacity = 0;
  friend bool operator==(const QualityWheel&, const QualityWheel&) = default;
};

// One frame of a shown wheel.
struct QualityWheelFrame {
  double repaint_delay = 0;  // seconds until the next frame is needed
  double position = 0;
  float opacity = 0;  // 0 to 1
  friend bool operator==(const QualityWheelFrame&, const QualityWheelFrame&) = default;
};

inline constexpr double kTurnSeconds = 0.15;
inline constexpr double kFadeInSeconds = 0.07;
inline constexpr double kLifeSeconds = 1.0;
inline constexpr double kFadeOutSeconds = 0.15;

// 1 - (1 - t)^3 with t clamped to 0..1.
double ease_out_cubic(double t);
// The position and opacity `elapsed` seconds after the wheel's start.
double wheel_turn(const QualityWheel& wheel, double elapsed);
float wheel_opacity(const QualityWheel& wheel, double elapsed);

// After the chord's quality was stepped from `old_quality` to `new_quality`;
// direction > 0 for a step forward, < 0 for a step back. The wheel turns in
// the key's direction by one to six slots, continuing a running turn of the
// same chord from where it is; a quality off the wheel hides it.
void turn_quality_wheel(QualityWheel& wheel, WheelChord chord, std::string_view old_quality,
                        std::string_view new_quality, int direction, double now);

// The wheel's values for this frame; none unless it is active, belongs to
// the chord and is within its second.
std::optional<QualityWheelFrame> quality_wheel_frame(const QualityWheel& wheel, WheelChord chord, double now);

}  // namespace chord_controls
