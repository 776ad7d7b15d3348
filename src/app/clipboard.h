// The measure clipboard's text forms and the pure steps behind copying and
// replacing measures.
//
// What is copied depends on the selection: a measure range travels as a
// small chart of its own behind "varnok-measures:", self-contained because
// its first bar carries every signature in force there; a score rest or note
// as its JSON behind "varnok-rest:" or "varnok-note:"; a chord as its symbol;
// nothing selected as the whole chart's JSON. Pasting also takes chart JSON
// starting with "{" or "[" and chart text.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"

namespace app {

inline constexpr std::string_view kMeasuresPrefix = "varnok-measures:";
inline constexpr std::string_view kRestPrefix = "varnok-rest:";
inline constexpr std::string_view kNotePrefix = "varnok-note:";

inline constexpr std::string_view kIncompatibleCustomMeter = "The copied measures use an incompatible custom meter.";
inline constexpr std::string_view kMeterWouldChange = "The copied meter would change the following custom meter.";
inline constexpr std::string_view kInvalidNote = "Invalid note in clipboard.";
inline constexpr std::string_view kInvalidRest = "Invalid rest in clipboard.";

// The chart a copy of bars lo..=hi travels as: the default chart with the
// document's meter, beats per bar and notation settings (without the
// imported source), holding copies of the bars; its first bar carries the
// complete signatures in force at bar lo.
model::Chart measure_fragment(const model::Chart& chart, std::size_t lo, std::size_t hi);

// The chart with bars first..=last replaced by `bars`: the staves of `staves`
// beyond the chart's own are added, and the bar after the replaced ones gets
// the changes that keep the meter, key, clefs and staff keys in force there
// as they were. A chart left without bars gets one bar of N.C. Fails when
// the new bars would put a time signature over a following custom meter.
// `first` <= `last` < the number of bars.
std::expected<model::Chart, std::string> replaced_measures(model::Chart chart, std::size_t first, std::size_t last,
                                                           std::vector<model::Bar> bars,
                                                           std::span<const notation::Staff> staves);

// One bar holding a no-chord of `beats`.
model::Bar no_chord_bar(double beats);

}  // namespace app
