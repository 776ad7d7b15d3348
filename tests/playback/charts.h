// Small charts for the playback tests, built as records (not normalised), so
// that a case can also hold what the model would refuse.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "model/chart.h"

namespace playback_test {

inline model::Chart chart_of(std::size_t bars, std::string meter = "4/4", std::size_t staves = 1) {
  model::Chart c;
  c.meter = std::move(meter);
  c.notation.staves.resize(staves);
  c.bars.resize(bars);
  return c;
}

inline notation::MidiNote note(std::uint8_t pitch, std::uint32_t start,
                               notation::NoteDuration duration = notation::NoteDuration::Quarter) {
  notation::MidiNote n;
  n.pitch = pitch;
  n.start = start;
  n.duration = duration;
  n.velocity = 100;
  return n;
}

inline model::Chord chord(std::string root, std::string quality = "major", std::optional<std::uint32_t> start = {}) {
  model::Chord c = model::Chord::make(std::move(root), std::move(quality), 1);
  c.start = start;
  return c;
}

}  // namespace playback_test
