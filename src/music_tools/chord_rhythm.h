// The rhythm of the selected chord inside its bar: where it starts and where
// the next chord takes over, as ticks (480 a quarter note) dragged or picked
// on the eighth-note grid, and equal shares again for every chord of the bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/bar.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace music_tools {

inline constexpr std::string_view kStartRowLabel = "Inicio";
inline constexpr std::string_view kEndRowLabel = "Fin";
inline constexpr std::string_view kSingleChordHint = "A\u00f1ade un segundo acorde para ajustar el ritmo.";
inline constexpr std::string_view kAddChordLabel = "A\u00f1adir acorde";
inline constexpr std::string_view kEvenShareLabel = "Repartir por igual";

// A start row's request: chord `chord` of the bar should start at `tick`.
struct StartChange {
  std::size_t chord = 0;
  std::uint32_t tick = 0;
  friend bool operator==(const StartChange&, const StartChange&) = default;
};

// The section for the chord under the chart selection's cursor. Draws
// nothing unless the cursor names an existing chord of an existing bar.
void chord_rhythm(app::VaroviApp& editor, ui::Context& ctx);

// Moves chord `change.chord` of bar `bar` to `change.tick` in a bar of
// `bar_ticks`, as one edit; the model's refusal becomes the status message.
void apply_start(app::VaroviApp& editor, std::size_t bar, StartChange change, std::uint32_t bar_ticks);

// One start editor for chord `chord` of `bar` in a bar of `bar_ticks`: the
// label, a tick count kept strictly between the neighbours' starts, the beat
// it falls on, and a button for every eighth-note position in those bounds.
// A change is written into `change`.
void chord_start_row(const model::Bar& bar, std::uint32_t bar_ticks, std::optional<StartChange>& change,
                     ui::Context& ctx, std::size_t chord, std::string_view label);

// The position button's label of tick `p` (a multiple of 240): the beat
// ("2") on a beat, else the "and" after it ("2+").
std::string position_label(std::uint32_t p);
// "1.500 negras · 480 ticks por negra" for 720 ticks.
std::string length_label(std::int64_t ticks);

}  // namespace music_tools
