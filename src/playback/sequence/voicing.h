// The chord voicing behind chord_pitches, in a form that allocates nothing:
// from_chart voices every chord of the chart through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/chart.h"

namespace playback::sequence {

struct Voicing {
  // A bass, then at most 4 quality tones and 16 tensions above the root.
  std::array<std::uint8_t, 24> pitches{};
  std::size_t count = 0;

  const std::uint8_t* begin() const { return pitches.data(); }
  const std::uint8_t* end() const { return pitches.data() + count; }
};

Voicing voice_chord(const model::Chord& chord);

}  // namespace playback::sequence
