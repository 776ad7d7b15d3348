// The transport bar: play or pause, stop, the tempo, metronome, repeat and
// the button that opens the sound popover, in one row. The editor's
// transport panel and the studio toolbar call `Player::transport_ui`, which
// polls the Player and runs `transport_bar` in a row of its own.
//
// Everything written to what the render callback reads is one atomic
// operation: a 16-bit store for the tempo, an exclusive-or for the metronome
// and repeat buttons, a 32-bit store of the stop value into the playhead.
#pragma once

#include <string_view>

#include "playback/player.h"
#include "ui/context.h"

namespace playback {

inline constexpr std::string_view kPlayLabel = "Reproducir";
inline constexpr std::string_view kPlaySelectionLabel = "Reproducir selecci\u00f3n";
inline constexpr std::string_view kPauseLabel = "Pausa";
inline constexpr std::string_view kStopLabel = "Detener y volver al inicio";
inline constexpr std::string_view kTempoHover = "Tempo \u00b7 negra por minuto";
inline constexpr std::string_view kMetronomeLabel = "Metr\u00f3nomo";
inline constexpr std::string_view kRepeatSelectionLabel = "Repetir selecci\u00f3n";
inline constexpr std::string_view kRepeatSongLabel = "Repetir tema";
inline constexpr std::string_view kSoundLabel = "Sonido y teclado MIDI";

inline constexpr int kMinTempo = 20;
inline constexpr int kMaxTempo = 320;

// Each of the five buttons' width for the row's available width: 25 to 41.
float transport_button_width(float available);

// The row's controls, left to right; `playing` as transport_ui computed it
// (a transport held, not stopped, not paused).
void transport_bar(ui::Context& ctx, Player& player, const model::Chart& chart, Player::Range selection,
                   float button_width, bool playing);

}  // namespace playback
