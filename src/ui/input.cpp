/*
 * Builds input events and cuts the pending queue into frames. The factory functions fill the
 * fields their kind uses, and take_frame moves a prefix of the queue into one frame, stopping
 * ahead of the first event that would blur what the frame already holds. The rest keeps its order
 * and opens the next call, so a long queue needs several frames to drain. Modifiers::matches is
 * the comparison that shortcut consumption later applies to the events of a frame.
 */
#include "ui/input.h"

#include <array>
#include <bitset>

namespace ui {

namespace {

// Indexed by the numeric value of Key, so the order must follow the enum exactly. A list that is
// too short still compiles and leaves empty names at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Escape", "Enter", "Tab",
    "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "ArrowLeft", "ArrowRight",
    "ArrowUp", "ArrowDown", "Space", "Comma", "Period", "Plus", "Minus", "Equals", "Slash", "Semicolon",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "LeftBracket", "RightBracket"};

// Keys that text fields act on; text typed after one of them changed must wait
// for the next frame, since a field reads a frame's text before its keys.
bool edits_text(Key k) {
  switch (k) {
    case Key::Backspace: case Key::Delete: case Key::Enter: case Key::Tab: case Key::Escape:
    case Key::ArrowLeft: case Key::ArrowRight: case Key::ArrowUp: case Key::ArrowDown:
    case Key::Home: case Key::End: case Key::PageUp: case Key::PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view key_name(Key key) {
  auto i = static_cast<std::size_t>(key);
  // Key::Count, which is the default of Event::key, lies just past the table and gives "?".
  return i < kKeyNames.size() ? kKeyNames[i] : "?";
}

// Extra Shift or Alt passes, so cmd() also matches while cmd_shift() is held: a caller that offers
// both shortcuts must try the one with Shift first.
bool Modifiers::matches(Modifiers pattern) const {
  if (pattern.alt && !alt) return false;
  if (pattern.shift && !shift) return false;
  // none() therefore matches Shift+A but not Ctrl+A.
  if (!pattern.ctrl && !pattern.command) return !ctrl && !command;
  if (pattern.ctrl && !ctrl) return false;
  if (pattern.command && !command) return false;
  return true;
}

Event Event::key_press(Key k, Modifiers m, bool repeat) {
  Event e{.kind = Kind::Key, .key = k, .pressed = true, .repeat = repeat};
  e.mods = m;
  return e;
}
Event Event::key_release(Key k, Modifiers m) {
  Event e{.kind = Kind::Key, .key = k, .pressed = false};
  e.mods = m;
  return e;
}
Event Event::text_input(std::string_view text, Modifiers m) {
  Event e{.kind = Kind::Text};
  // The event owns a copy, so the view has to live only for the call.
  e.text = std::string(text);
  e.mods = m;
  return e;
}
Event Event::pointer_moved(Vec2 p, Modifiers m) {
  Event e{.kind = Kind::PointerMoved, .pos = p};
  e.mods = m;
  return e;
}
Event Event::pointer_gone() { return Event{.kind = Kind::PointerGone}; }
Event Event::pointer_button(Vec2 p, PointerButton b, bool pressed, Modifiers m) {
  Event e{.kind = Kind::PointerButton, .button = b, .pressed = pressed, .pos = p};
  e.mods = m;
  return e;
}
Event Event::wheel(Vec2 delta, Modifiers m) {
  Event e{.kind = Kind::Wheel, .delta = delta};
  e.mods = m;
  return e;
}
Event Event::copy() { return Event{.kind = Kind::Copy}; }
Event Event::cut() { return Event{.kind = Kind::Cut}; }
Event Event::paste(std::string_view text) {
  Event e{.kind = Kind::Paste};
  e.text = std::string(text);
  return e;
}
Event Event::dropped_file(std::string_view path) {
  Event e{.kind = Kind::DroppedFile};
  e.text = std::string(path);
  return e;
}
Event Event::window_focus(bool focused) { return Event{.kind = Kind::WindowFocus, .pressed = focused}; }

// The first switch decides whether the front event must wait, the second records what it changes.
// An event that stops the loop is neither recorded nor removed, so the next call judges it afresh.
// Pending press A, release A, press B gives [press A], then [release A, press B].
std::vector<Event> InputQueue::take_frame() {
  std::vector<Event> frame;
  std::bitset<static_cast<std::size_t>(Key::Count)> keys_changed;
  std::bitset<kPointerButtons> buttons_changed;
  bool editing_key_changed = false;
  bool focus_changed = false;
  // The first event can't stop the loop, since nothing is marked yet. A non-empty queue thus
  // yields at least one event per call.
  bool first = true;
  Modifiers mods;

  while (!pending_.empty()) {
    const Event& e = pending_.front();
    bool any_change = keys_changed.any() || buttons_changed.any();
    // A changed modifier state applies to the whole frame, so it waits until
    // the keys and buttons seen so far have had their frame.
    bool stop = !first && any_change && e.kind != Event::Kind::PointerGone && e.kind != Event::Kind::WindowFocus &&
                e.kind != Event::Kind::DroppedFile && e.kind != Event::Kind::Copy && e.kind != Event::Kind::Cut &&
                e.kind != Event::Kind::Paste && !(e.mods == mods);
    switch (e.kind) {
      case Event::Kind::Key: {
        auto k = static_cast<std::size_t>(e.key);
        // A repeat changes no held state, so it can share the frame of its press. The range check
        // keeps Key::Count away from test(), which would throw.
        if (k < keys_changed.size() && !e.repeat) {
          stop = stop || keys_changed.test(k);
        }
        break;
      }
      case Event::Kind::Text:
        // Press A, text "a", press B, text "b" stay in one frame, as neither is an editing key;
        // text after Backspace waits.
        stop = stop || editing_key_changed || (keys_changed.any() && e.mods.any_command());
        break;
      case Event::Kind::PointerMoved:
        // Input keeps one pointer position per frame, so a move after a button change would make
        // the click appear where the pointer went later.
        stop = stop || buttons_changed.any();
        break;
      case Event::Kind::PointerButton:
        stop = stop || buttons_changed.test(static_cast<std::size_t>(e.button));
        break;
      case Event::Kind::Wheel:
        stop = stop || buttons_changed.any();
        break;
      case Event::Kind::WindowFocus:
        stop = stop || focus_changed;
        break;
      default:
        break;
    }
    if (stop) break;

    switch (e.kind) {
      case Event::Kind::Key:
        if (!e.repeat && static_cast<std::size_t>(e.key) < keys_changed.size()) {
          keys_changed.set(static_cast<std::size_t>(e.key));
          editing_key_changed = editing_key_changed || edits_text(e.key);
        }
        break;
      case Event::Kind::PointerButton:
        buttons_changed.set(static_cast<std::size_t>(e.button));
        break;
      case Event::Kind::WindowFocus:
        focus_changed = true;
        break;
      default:
        break;
    }
    // These kinds are built without modifiers. Taking their default state would make the next key
    // pressed with Ctrl look like a modifier change and split the frame.
    if (e.kind != Event::Kind::PointerGone && e.kind != Event::Kind::WindowFocus && e.kind != Event::Kind::DroppedFile &&
        e.kind != Event::Kind::Copy && e.kind != Event::Kind::Cut && e.kind != Event::Kind::Paste) {
      mods = e.mods;
    }
    first = false;
    // `e` refers to this front element, so it must not be read from here on.
    frame.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  return frame;
}

}  // namespace ui
