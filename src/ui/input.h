// Input as events: what reached the window since the last frame, in order.
//
// The window loop and the headless pass both turn their input into `Event`
// values and queue them in an `InputQueue`, which hands each frame the longest
// run of events that changes every key and button at most once, so a press and
// its release never land in the same frame and every click is seen.
//
// Modifiers: the Command key of the design is Ctrl here (`command` mirrors
// `ctrl`), Option is Alt.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"

namespace ui {

enum class Key : std::uint16_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Escape, Enter, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Space,
  Comma, Period, Plus, Minus, Equals, Slash, Semicolon,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  LeftBracket, RightBracket,
  Count
};

std::string_view key_name(Key key);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;  // Ctrl on this platform

  static constexpr Modifiers none() { return {}; }
  static constexpr Modifiers cmd() { return {false, true, false, true}; }
  static constexpr Modifiers cmd_shift() { return {false, true, true, true}; }
  static constexpr Modifiers shift_only() { return {false, false, true, false}; }
  static constexpr Modifiers alt_only() { return {true, false, false, false}; }
  // Ctrl pressed or released: command follows it.
  static constexpr Modifiers from_keys(bool alt, bool ctrl, bool shift) { return {alt, ctrl, shift, ctrl}; }

  // The shortcut rule: Shift and Alt must be held when `pattern` names them
  // and are ignored otherwise; Command and Ctrl must be held when named, and
  // when neither is named neither may be held.
  bool matches(Modifiers pattern) const;
  bool any_command() const { return ctrl || command; }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };
inline constexpr int kPointerButtons = 3;

struct Event {
  enum class Kind : std::uint8_t {
    Key,            // key, pressed, repeat
    Text,           // text (UTF-8)
    Copy,
    Cut,
    Paste,          // text
    PointerMoved,   // pos
    PointerGone,    // the pointer left the window
    PointerButton,  // pos, button, pressed
    Wheel,          // delta in lines; positive y: turned away from the user (toward the top)
    DroppedFile,    // text: the path
    WindowFocus,    // pressed: focused
  };

  Kind kind = Kind::Text;
  Key key = Key::Count;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  bool repeat = false;
  Vec2 pos;
  Vec2 delta;
  std::string text;
  Modifiers mods;  // the modifier state when the event happened

  static Event key_press(Key k, Modifiers m = {}, bool repeat = false);
  static Event key_release(Key k, Modifiers m = {});
  static Event text_input(std::string_view text, Modifiers m = {});
  static Event pointer_moved(Vec2 p, Modifiers m = {});
  static Event pointer_gone();
  static Event pointer_button(Vec2 p, PointerButton b, bool pressed, Modifiers m = {});
  static Event wheel(Vec2 delta, Modifiers m = {});
  static Event copy();
  static Event cut();
  static Event paste(std::string_view text);
  static Event dropped_file(std::string_view path);
  static Event window_focus(bool focused);
};

class InputQueue {
 public:
  void push(Event e) { pending_.push_back(std::move(e)); }
  bool empty() const { return pending_.empty(); }
  std::size_t size() const { return pending_.size(); }
  // The events of the next frame (see the header comment); the rest stay.
  std::vector<Event> take_frame();

 private:
  std::deque<Event> pending_;
};

}  // namespace ui
