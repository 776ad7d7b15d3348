// One frame's input as the views read it: the ordered events (which shortcuts
// consume), the held keys and modifiers, and the pointer with the click and
// drag rules the widgets follow:
// - a click is a release without a drag; its count (2 for a double click) is
//   that of the release, so a double click is reported on the second release;
// - a drag starts once the pointer has moved more than 6 points while held;
// - two clicks make a double click within 0.3 s and 6 points of each other.
#pragma once

#include <bitset>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/input.h"

namespace ui {

struct PointerButtonState {
  bool down = false;
  bool pressed = false;       // went down this frame
  bool released = false;      // went up this frame
  bool dragged = false;       // moved beyond the threshold since the press
  bool drag_started = false;  // crossed the threshold this frame
  bool click = false;         // released this frame without a drag
  int click_count = 0;        // with `click`: 1, 2 (double) or 3 (triple)
  Vec2 press_pos;
  double press_time = 0;
  Modifiers press_mods, release_mods;
};

class Input {
 public:
  static constexpr float kDragThreshold = 6;
  static constexpr double kDoubleClickDelay = 0.3;
  static constexpr float kDoubleClickDistance = 6;

  void begin_frame(double time, std::vector<Event> events);

  double time() const { return time_; }
  double dt() const { return dt_; }
  // The events not consumed yet, in arrival order.
  std::span<const Event> events() const { return events_; }
  // Every event of the frame, consumed ones included.
  std::span<const Event> all_events() const { return all_events_; }
  bool had_events() const { return !all_events_.empty(); }

  // Finds and removes the first press of `key` (repeats included) whose
  // modifiers match `pattern` by the shortcut rule (`Modifiers::matches`).
  bool consume_key(Modifiers pattern, Key key);
  // Removes every such press; true when there was one. Auto-repeats and
  // several presses in one frame count as one.
  bool consume_all(Modifiers pattern, Key key);
  // Removes every event for which pred(event) holds; returns how many.
  template <class Pred>
  std::size_t remove_if(Pred pred) {
    std::size_t before = events_.size();
    std::erase_if(events_, pred);
    return before - events_.size();
  }
  // Removes every copy (cut) event; true when there was one.
  bool take_copy();
  bool take_cut();
  // The text of the first paste event; every paste event is removed.
  std::optional<std::string> take_paste();
  std::vector<std::string> dropped_files() const;

  bool key_pressed(Key key) const;  // an unconsumed press this frame, repeats included
  bool key_down(Key key) const { return keys_down_.test(static_cast<std::size_t>(key)); }
  Modifiers modifiers() const { return mods_; }
  bool window_focused() const { return focused_; }

  std::optional<Vec2> pointer_pos() const { return pointer_; }
  // How far the pointer moved since the last frame (zero when it is unknown).
  Vec2 pointer_delta() const { return pointer_delta_; }
  const PointerButtonState& button(PointerButton b) const { return buttons_[static_cast<std::size_t>(b)]; }
  bool any_pressed() const;
  bool any_down() const;
  // The wheel's turn this frame in lines (ui/scroll.h converts it to points),
  // zero once a widget took it.
  Vec2 wheel_delta() const { return wheel_taken_ ? Vec2{} : wheel_; }
  // Takes the wheel's turn for one widget: what is left of it, after which
  // nothing else scrolls with it this frame.
  Vec2 take_wheel() {
    Vec2 d = wheel_delta();
    wheel_taken_ = true;
    return d;
  }
  // A wheel or touchpad scroll came this frame (taken or not).
  bool scrolled() const { return scrolled_; }

 private:
  void pointer_button(const Event& e);
  void pointer_moved(Vec2 pos);

  double time_ = 0, dt_ = 0;
  bool started_ = false;
  std::vector<Event> events_, all_events_;
  std::bitset<static_cast<std::size_t>(Key::Count)> keys_down_;
  Modifiers mods_;
  bool focused_ = true;
  std::optional<Vec2> pointer_;
  Vec2 pointer_delta_;
  PointerButtonState buttons_[kPointerButtons];
  Vec2 wheel_;
  bool wheel_taken_ = false;
  bool scrolled_ = false;
  double last_click_time_ = -1e9, last_last_click_time_ = -1e9;
  Vec2 last_click_pos_;
};

}  // namespace ui
