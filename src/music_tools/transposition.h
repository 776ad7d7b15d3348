// The last section of the music tools panel: the whole document moved by an
// interval in semitones, applied in place as one edit or opened as a copy
// in a new tab. The interval lives in the toolkit's memory of the panel's
// window (2 until changed); it does not outlive the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/chart.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace music_tools {

inline constexpr std::string_view kTransposeHeading = "Transportar todo";
inline constexpr std::string_view kIntervalSuffix = " semitonos";
inline constexpr std::string_view kCopyLabel = "Crear copia";
inline constexpr std::string_view kCopyHover =
    "Abrir otra pesta\u00f1a con las notas, acordes, bajos y armaduras transportados";
inline constexpr std::string_view kApplyLabel = "Aplicar transposici\u00f3n";
inline constexpr std::string_view kApplyHover = "Transportar notas, acordes, bajos y armaduras en este documento";
inline constexpr std::int8_t kDefaultInterval = 2;
inline constexpr int kMaxInterval = 24;

// The three preset buttons and the interval each sets.
struct TransposePreset {
  std::string_view label;
  std::int8_t interval;
};
inline constexpr TransposePreset kPresets[] = {
    {"Si\u266d  +2", 2}, {"Mi\u266d  +9", 9}, {"Fa  +7", 7}};

// The key the section reads as the document's: the one in force at the
// first bar for the first staff.
std::int8_t document_key(const model::Chart& chart);
// The key a transposition by `interval` semitones leads to from `fifths`:
// the same key for whole octaves, else the key of that many fifths up, taken
// within F♯ and G♭ (G♭ when the key has flats).
std::int8_t target_key(std::int8_t fifths, int interval);

// The section's interval in the current window's memory (kDefaultInterval
// while none is stored), and storing it back.
std::int8_t stored_interval(ui::Context& ctx);
void store_interval(ui::Context& ctx, std::int8_t interval);

// The presets row: a click sets the interval.
void transpose_presets(std::int8_t& interval, ui::Context& ctx);
// The interval dragged within ±24 " semitonos", then "{key} → {target key}".
void transpose_interval_row(std::int8_t& interval, const model::Chart& chart, ui::Context& ctx);
// "Crear copia" and "Aplicar transposición", live while the interval is not
// 0; either click asks the popup around the panel to close.
void transpose_buttons(std::int8_t interval, app::VaroviApp& editor, ui::Context& ctx);

}  // namespace music_tools
