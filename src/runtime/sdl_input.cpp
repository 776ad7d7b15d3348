/*
 * Turns SDL events into UI events and pushes them onto an input queue in the order they come.
 * translate picks by event type; key presses go on to key_down, which may add a clipboard event
 * behind the press. Keys, modifiers and pointer buttons pass through small mapping functions, and
 * a key or button with no UI counterpart yields no event. Nothing is kept between calls, so the
 * modifier state and the clipboard reader come in as arguments.
 */
#include "runtime/sdl_input.h"

#include <SDL2/SDL.h>

namespace runtime {

std::optional<ui::Key> key_from_sdl(SDL_Keycode key) {
  using ui::Key;
  // SDL numbers a to z in a row, so the offset carries over: SDLK_c is 2 past SDLK_a and gives
  // Key::A + 2. This holds only while Key lists its letters in a row too; the digits and F1 to F12
  // below rest on the same rule.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_SPACE: return Key::Space;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_LEFTBRACKET: return Key::LeftBracket;
    case SDLK_RIGHTBRACKET: return Key::RightBracket;
    // With Num Lock off the keypad's 0 still means 0 (Ctrl+0 resets the zoom).
    case SDLK_KP_0: return Key::Num0;
    default: return std::nullopt;
  }
}

ui::Modifiers modifiers_from_sdl(Uint16 mod) {
  return ui::Modifiers::from_keys((mod & KMOD_ALT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0);
}

namespace {

std::optional<ui::PointerButton> button_from_sdl(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return ui::PointerButton::Primary;
    case SDL_BUTTON_RIGHT: return ui::PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE: return ui::PointerButton::Middle;
    default: return std::nullopt;
  }
}

void key_down(const SDL_KeyboardEvent& k, const std::function<std::optional<std::string>()>& clipboard,
              ui::InputQueue& out) {
  std::optional<ui::Key> key = key_from_sdl(k.keysym.sym);
  if (!key) return;
  ui::Modifiers m = modifiers_from_sdl(k.keysym.mod);
  out.push(ui::Event::key_press(*key, m, k.repeat != 0));
  // The clipboard events need the command modifier without Alt and a first press, so holding
  // Ctrl+V down gives many key presses but one paste.
  if (!m.command || m.alt || k.repeat) return;
  if (*key == ui::Key::C) out.push(ui::Event::copy());
  if (*key == ui::Key::X) out.push(ui::Event::cut());
  // An empty std::function would throw when called, and a reader that returns none leaves just the
  // key press.
  if (*key == ui::Key::V && clipboard) {
    if (std::optional<std::string> text = clipboard()) out.push(ui::Event::paste(*text));
  }
}

}  // namespace

void translate(const SDL_Event& e, Uint16 mods, const std::function<std::optional<std::string>()>& clipboard,
               ui::InputQueue& out) {
  ui::Modifiers m = modifiers_from_sdl(mods);
  switch (e.type) {
    case SDL_KEYDOWN:
      key_down(e.key, clipboard, out);
      break;
    case SDL_KEYUP:
      // Key events carry their own modifiers, so these are used instead of `mods`.
      if (auto key = key_from_sdl(e.key.keysym.sym)) out.push(ui::Event::key_release(*key, modifiers_from_sdl(e.key.keysym.mod)));
      break;
    case SDL_TEXTINPUT:
      out.push(ui::Event::text_input(e.text.text, m));
      break;
    case SDL_MOUSEMOTION:
      out.push(ui::Event::pointer_moved({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, m));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (auto b = button_from_sdl(e.button.button)) {
        out.push(ui::Event::pointer_button({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, *b,
                                           e.type == SDL_MOUSEBUTTONDOWN, m));
      }
      break;
    case SDL_MOUSEWHEEL: {
      // SDL marks a wheel with reversed values as flipped; the sign is turned back, so a flipped
      // preciseY of 1 is pushed as -1.
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      out.push(ui::Event::wheel({e.wheel.preciseX * flip, e.wheel.preciseY * flip}, m));
      break;
    }
    case SDL_DROPFILE:
      if (e.drop.file) out.push(ui::Event::dropped_file(e.drop.file));
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) out.push(ui::Event::pointer_gone());
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.push(ui::Event::window_focus(true));
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push(ui::Event::window_focus(false));
      break;
    default:
      break;
  }
}

}  // namespace runtime
