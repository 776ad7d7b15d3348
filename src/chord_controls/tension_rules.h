// The rules that keep chords with a built-in tension folded: a "6" chord is a
// major chord with a 6, "sus4" a major chord with a sus4, "halfDim7" a minor
// seventh with a flat five. Switching such a tension on folds it into the
// quality; switching it off gives back the base quality. The Tensions menu
// and the chord editor switch tensions only through `toggle_tension`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/bar.h"

namespace chord_controls {

// The base quality of `quality` without `tension`; none when the tension is
// not built into the quality.
std::optional<std::string_view> quality_without(std::string_view quality, std::string_view tension);

// Switches `tension` on or off for the chord: a no-chord never changes, a
// tension already in the wanted state changes nothing, sus2 and sus4 exclude
// each other, and the tensions of the folding table become the quality.
void toggle_tension(model::Chord& chord, std::string_view tension, bool on);

// The name of a quality button: "Minor · −", "Major"; an unknown id as it is.
std::string quality_label(std::string_view quality);

}  // namespace chord_controls
