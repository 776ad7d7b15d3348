// SDL2 events as UI events.
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/input.h"

namespace runtime {

std::optional<ui::Key> key_from_sdl(SDL_Keycode key);
ui::Modifiers modifiers_from_sdl(Uint16 mod);

// Appends to `out` what one SDL event means for the UI. Ctrl+C, Ctrl+X and
// Ctrl+V also give a copy, cut or paste event (the paste with the clipboard's
// text from `clipboard`), after the key press itself. `mods` is the modifier
// state for events that carry none (pointer and text events).
void translate(const SDL_Event& e, Uint16 mods, const std::function<std::optional<std::string>()>& clipboard,
               ui::InputQueue& out);

}  // namespace runtime
