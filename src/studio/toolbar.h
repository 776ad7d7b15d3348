// The studio toolbar: the row of buttons at the top of the editor window, in
// the workspace actions panel. Left to right: "Teclas" (the on-screen
// keypad), "Música" (the music tools popup), "Texto" (typed chord entry, from
// 350 points of width), then in the wide layout "Repertorio" and the full
// transport, in the narrow one a play button and "Audio" (the transport in a
// row of its own), and last "···", the menu that holds every command.
//
// The toolbar keeps nothing: each click changes an editor field, and the
// panels follow on the next frame.
#pragma once

#include <optional>
#include <string_view>

#include "playback/player.h"
#include "playback/toggle_button.h"
#include "ui/context.h"

namespace app {
class VaroviApp;
}

namespace studio {

inline constexpr std::string_view kKeypadLabel = "Teclas";
inline constexpr std::string_view kKeypadHover = "Teclado musical";
inline constexpr std::string_view kMusicLabel = "M\u00fasica";
inline constexpr std::string_view kMusicHover = "Transportar \u00b7 ritmo \u00b7 voces \u00b7 expresi\u00f3n";
inline constexpr std::string_view kTextLabel = "Texto";
inline constexpr std::string_view kRepertoireLabel = "Repertorio";
inline constexpr std::string_view kAudioLabel = "Audio";
inline constexpr std::string_view kAudioHover = "Reproducci\u00f3n y MIDI";
inline constexpr std::string_view kMenuLabel = "\u00b7\u00b7\u00b7";
inline constexpr std::string_view kMusicPopupId = "studio_music_popup";
inline constexpr std::string_view kAppMenuPopupId = "studio_app_menu";

inline constexpr float kTextEntryMinWidth = 350;
inline constexpr float kKeypadWindowMinHeight = 550;
inline constexpr float kKeypadWindowHeight = 650;
inline constexpr float kPlayButtonSize = 38;

// Draws the toolbar in the current row. `available` is the editor area's
// width, `wide` the wide layout (from 735 points), `range` the selection's
// bar range.
void toolbar(app::VaroviApp& editor, ui::Context& ctx, float available, bool wide, playback::Player::Range range);

// The "···" menu's content: the app menu in a scroll area.
void app_menu_list(app::VaroviApp& editor, ui::Context& ctx);

// The "Música" popup's width and greatest height for the window's content size.
float music_popup_width(float content_width);
float music_popup_max_height(float content_height);

// What the narrow layout's play button shows.
struct PlayButtonLook {
  playback::TransportIcon icon = playback::TransportIcon::Play;
  bool selected = false;
  std::string_view label;
  friend bool operator==(const PlayButtonLook&, const PlayButtonLook&) = default;
};
PlayButtonLook play_button_look(const playback::Transport* transport, bool has_range);

}  // namespace studio
