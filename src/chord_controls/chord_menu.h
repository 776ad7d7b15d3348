// Which chord menu of the score toolbar is open, as the editor stores it.
#pragma once

#include <cstdint>

namespace chord_controls {

enum class ChordMenu : std::uint8_t {
  PreviousMeasure = 0,  // "Previous measure"
  NextMeasure = 1,      // "Next measure · append at end"
  Tensions = 2,         // "Tensions"
  Bass = 3,             // "Bass"
  None = 4,             // no menu open
};

}  // namespace chord_controls
