// The engine that recognises a queued chart's source, as recorded in the
// chart's ScoreSource.
#pragma once

#include <cstdint>

#include "notation/score_settings.h"

namespace import {

struct RecognitionEngine {
  enum Value : std::uint8_t {
    Printed,      // preparation and printed-score recognition
    Handwritten,  // the handwriting engine
    Geometric,    // the geometric reader
  };
  Value value = Printed;
  constexpr RecognitionEngine() = default;
  constexpr RecognitionEngine(Value v) : value(v) {}

  // "geometric" in `recognition_engine` wins over `handwritten`.
  static RecognitionEngine for_source(const notation::ScoreSource& source);
  // Records the engine in a placeholder's source the same way.
  void store_in(notation::ScoreSource& source) const;

  friend constexpr bool operator==(RecognitionEngine a, RecognitionEngine b) { return a.value == b.value; }
};

}  // namespace import
