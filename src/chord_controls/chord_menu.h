// Which chord menu of the score toolbar is open, as the editor stores it, and
// what the chord panels hand the editor: a change of the selected chords.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace chord_controls {

enum class ChordMenu : std::uint8_t {
  PreviousMeasure = 0,  // "Previous measure"
  NextMeasure = 1,      // "Next measure · append at end"
  Tensions = 2,         // "Tensions"
  Bass = 3,             // "Bass"
  None = 4,             // no menu open
};
// The four buttons of the score toolbar are the same values: one type names
// both the button and the menu it opens.
using ChordToolbarItem = ChordMenu;

namespace chord_change {
// Switch a tension on (`add`) or off.
struct Tension {
  std::string name;
  bool add = false;
  friend bool operator==(const Tension&, const Tension&) = default;
};
// Set the bass; the empty text removes it.
struct Bass {
  std::string text;
  friend bool operator==(const Bass&, const Bass&) = default;
};
}  // namespace chord_change

// Applied by the editor to every selected chord that is not a no-chord.
using ChordChange = std::variant<chord_change::Tension, chord_change::Bass>;

// The positions of the bass drum, which the arrow keys also step through:
// no bass first. The editor's bass cursor indexes it modulo its size.
inline constexpr std::array<std::string_view, 22> BASS_CHOICES = {
    "",   "C",  "B#", "C#", "Db", "D", "D#", "Eb", "E",  "Fb", "E#",
    "F",  "F#", "Gb", "G",  "G#", "Ab", "A", "A#", "Bb", "B",  "Cb",
};

}  // namespace chord_controls
