// The names of the fifteen major keys, as the score's key marks, the
// signature popover and the transposition show them.
#pragma once

#include <string_view>

namespace score_view {

// "C♭ major" … "C♯ major" for fifths −7 … 7; "Invalid key signature" for any
// other value.
std::string_view key_name(int fifths);

// The name up to " major" ("B♭", "F♯"); the whole text for an invalid key.
std::string_view key_short_name(int fifths);

}  // namespace score_view
