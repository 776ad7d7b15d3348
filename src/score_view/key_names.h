// The names of the major keys by fifths, shared by the signature marks, the
// signature popover and transposition.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace score_view {

inline constexpr std::array<std::string_view, 15> kMajorKeyNames = {
    "C\u266d major", "G\u266d major", "D\u266d major", "A\u266d major", "E\u266d major",
    "B\u266d major", "F major",       "C major",       "G major",       "D major",
    "A major",       "E major",       "B major",       "F\u266f major", "C\u266f major",
};

// "C major" for 0, "F♯ major" for 6; "Invalid key signature" outside -7 to 7.
constexpr std::string_view key_name(int fifths) {
  if (fifths < -7 || fifths > 7) return "Invalid key signature";
  return kMajorKeyNames[static_cast<std::size_t>(fifths + 7)];
}

}  // namespace score_view
