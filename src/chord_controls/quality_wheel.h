// The quality wheel's state, held by the editor: the drum of seven common
// qualities that turns over the selected chord when its quality is stepped
// with the arrow keys, stays for a moment and fades out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chord_controls {

// The chord a wheel belongs to: which open document (its tab's id), bar and chord.
struct WheelChord {
  std::uint64_t tab = 0;
  std::size_t bar = 0;
  std::size_t chord = 0;
  friend bool operator==(const WheelChord&, const WheelChord&) = default;
};

struct QualityWheel {
  bool active = false;  // an animation exists
  WheelChord chord;
  // Slot positions at the start and the end of the turn; unbounded, the slot
  // is the position modulo 7.
  double from = 0;
  double to = 0;
  double start = 0;  // seconds of the toolkit's input clock
  float start_opacity = 0;

  friend bool operator==(const QualityWheel&, const QualityWheel&) = default;
};

}  // namespace chord_controls
