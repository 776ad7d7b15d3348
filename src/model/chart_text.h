// The chart text format: bars between "|", "||" for a double bar line, chord
// symbols with tensions in parentheses, a slash bass, "@" lengths in beats and
// "N.C." for no chord. `model::Chart::parse_text` and `model::Chart::to_text`
// (declared in chart.h) read and write whole texts; the token step is here.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "model/chart.h"

namespace model {

inline constexpr std::size_t kMaxChartTextChars = 65'536;
inline constexpr std::size_t kMaxChordTokenChars = 200;

// The chords of one bar's tokens, in order, or the message of the first token
// that fails. A chord written with "@" holds that length in `beats`, any
// other 4; `Chart::parse_text` then settles the lengths within the bar.
std::expected<std::vector<Chord>, std::string> parse_chord_tokens(std::span<const std::string> tokens);

}  // namespace model
