// The sound settings popover "Sonido y teclado MIDI": its card (header with
// the close button, a scrolling body, the "Esc · Close" footer) and the body,
// `options_popover`: range, tempo, metronome, repeat, what sounds,
// hear-while-typing and the MIDI keyboard input.
//
// The editor shows it in a bare modal area while the Player's
// `popover_open` is set or its `error` holds a text, and clears both when
// the close button, an outside click or Escape closes it:
//
//   const float w = playback::sound_popover_width(content.width());
//   auto r = ui::show_modal(ctx, playback::kSoundPopoverId, {.width = w, .bare = true}, [&] {
//     close = playback::sound_popover(ctx, playback::kSoundTitle, w, content, player, selection);
//   });
//   if (close || r.should_close) { player.popover_open = false; player.error.reset(); }
//
// The popover keeps one look in every colour theme. Each option is one
// atomic store of what the render callback reads.
#pragma once

#include <string_view>

#include "playback/player.h"
#include "ui/context.h"

namespace playback {

inline constexpr std::string_view kSoundPopoverId = "varnok-sound";
inline constexpr std::string_view kSoundTitle = "Sonido y teclado MIDI";
inline constexpr std::string_view kBarsLabel = "Compases {} \u2013 {}";
inline constexpr std::string_view kChordsLabel = "Acordes";
inline constexpr std::string_view kStaffNotesLabel = "Notas del pentagrama";
inline constexpr std::string_view kHearWhileTypingLabel = "Escuchar al escribir";
inline constexpr std::string_view kMidiInputLabel = "Entrada de teclado MIDI";

// clamp(window content width − 64, 180, 336).
float sound_popover_width(float content_width);

// The popover's card in the current (bare) area, `width` wide; its body
// scrolls when taller than the window's content area allows. True when the
// close button asked to close.
bool sound_popover(ui::Context& ctx, std::string_view title, float width, ui::Rect content, Player& player,
                   Player::Range selection);

// The body, top to bottom: the error, the bar range, tempo, metronome,
// repeat; chords, staff notes, hear-while-typing; the MIDI input with the
// connected keyboards' names.
void options_popover(ui::Context& ctx, Player& player, Player::Range selection);

}  // namespace playback
