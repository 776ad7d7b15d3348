/*
 * Folds a frame's events into the state widgets read. begin_frame clears what lasts a single
 * frame, replays the events in order through pointer_moved and pointer_button, then stores the
 * list twice: events_ shrinks as widgets consume from it, all_events_ stays whole. Held keys,
 * buttons, modifiers and the click history carry over to the next frame.
 */
#include "ui/input_state.h"

#include <algorithm>

namespace ui {

void Input::begin_frame(double time, std::vector<Event> events) {
  // The first frame has no earlier time and a clock running backwards gives no negative step: both
  // yield 0.
  dt_ = started_ ? std::max(time - time_, 0.0) : 0.0;
  // Set before the replay, because pointer_button stamps presses and clicks with it; all events of
  // a frame share this time.
  time_ = time;
  started_ = true;
  wheel_ = {};
  wheel_taken_ = false;
  scrolled_ = false;
  std::optional<Vec2> pointer_before = pointer_;
  for (PointerButtonState& b : buttons_) {
    // down and dragged stay, since a press can span many frames.
    b.pressed = b.released = b.drag_started = b.click = false;
    b.click_count = 0;
  }
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Kind::Key:
        if (!e.repeat && e.key < Key::Count) keys_down_.set(static_cast<std::size_t>(e.key), e.pressed);
        mods_ = e.mods;
        break;
      case Event::Kind::Text:
        mods_ = e.mods;
        break;
      case Event::Kind::PointerMoved:
        mods_ = e.mods;
        pointer_moved(e.pos);
        break;
      case Event::Kind::PointerGone:
        pointer_.reset();
        break;
      case Event::Kind::PointerButton:
        mods_ = e.mods;
        // Applied before the button, so a release far from its press is a drag even without a move
        // between: press at (0, 0), release at (10, 0) is 10 > 6 and no click.
        pointer_moved(e.pos);
        pointer_button(e);
        break;
      case Event::Kind::Wheel:
        mods_ = e.mods;
        wheel_ = wheel_ + e.delta;
        scrolled_ = true;
        break;
      case Event::Kind::WindowFocus:
        focused_ = e.pressed;
        // A key released while another window has the focus may never be reported here and would
        // stay held.
        if (!focused_) keys_down_.reset();
        break;
      default:
        break;
    }
  }
  // Also zero in the frame where the pointer enters or leaves.
  pointer_delta_ = pointer_before && pointer_ ? *pointer_ - *pointer_before : Vec2{};
  all_events_ = events;
  events_ = std::move(events);
}

void Input::pointer_moved(Vec2 pos) {
  pointer_ = pos;
  for (PointerButtonState& b : buttons_) {
    if (b.down && !b.dragged && (pos - b.press_pos).length() > kDragThreshold) {
      b.dragged = true;
      b.drag_started = true;
    }
  }
}

void Input::pointer_button(const Event& e) {
  PointerButtonState& b = buttons_[static_cast<std::size_t>(e.button)];
  if (e.pressed) {
    b.down = b.pressed = true;
    b.dragged = false;
    b.press_pos = e.pos;
    b.press_time = time_;
    b.press_mods = e.mods;
    return;
  }
  if (!b.down) return;  // a release whose press happened outside the window
  b.down = false;
  b.released = true;
  b.release_mods = e.mods;
  b.click = !b.dragged;
  // Clicks of other buttons count as 1 and leave the double-click history alone; a drag keeps the
  // count 0.
  if (!b.click || e.button != PointerButton::Primary) {
    if (b.click) b.click_count = 1;
    return;
  }
  bool near = (e.pos - last_click_pos_).length() <= kDoubleClickDistance;
  bool double_click = near && time_ - last_click_time_ < kDoubleClickDelay;
  // Clicks on one spot at 1.0, 1.2 and 1.4 s count 1, 2, 3: the last gaps are 0.2 < 0.3 and 0.4 <
  // 0.6. A fourth at 1.6 s gives 3 again.
  bool triple_click = double_click && time_ - last_last_click_time_ < 2 * kDoubleClickDelay;
  b.click_count = triple_click ? 3 : double_click ? 2 : 1;
  last_last_click_time_ = last_click_time_;
  last_click_time_ = time_;
  last_click_pos_ = e.pos;
}

// A second press of the key stays for the next caller, and releases are not touched.
bool Input::consume_key(Modifiers pattern, Key key) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](const Event& e) {
    return e.kind == Event::Kind::Key && e.pressed && e.key == key && e.mods.matches(pattern);
  });
  if (it == events_.end()) return false;
  events_.erase(it);
  return true;
}

bool Input::consume_all(Modifiers pattern, Key key) {
  return remove_if([&](const Event& e) {
           return e.kind == Event::Kind::Key && e.pressed && e.key == key && e.mods.matches(pattern);
         }) > 0;
}

bool Input::take_copy() { return remove_if([](const Event& e) { return e.kind == Event::Kind::Copy; }) > 0; }
bool Input::take_cut() { return remove_if([](const Event& e) { return e.kind == Event::Kind::Cut; }) > 0; }

std::optional<std::string> Input::take_paste() {
  std::optional<std::string> text;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::Paste) {
      // An empty paste still gives an engaged, empty string, so the caller can tell it from no
      // paste.
      text = e.text;
      break;
    }
  }
  if (text) remove_if([](const Event& e) { return e.kind == Event::Kind::Paste; });
  return text;
}

std::vector<std::string> Input::dropped_files() const {
  std::vector<std::string> paths;
  // Reads the whole frame, so repeated calls return the same paths.
  for (const Event& e : all_events_) {
    if (e.kind == Event::Kind::DroppedFile) paths.push_back(e.text);
  }
  return paths;
}

bool Input::key_pressed(Key key) const {
  return std::any_of(events_.begin(), events_.end(),
                     [&](const Event& e) { return e.kind == Event::Kind::Key && e.pressed && e.key == key; });
}

bool Input::any_pressed() const {
  return std::any_of(std::begin(buttons_), std::end(buttons_), [](const PointerButtonState& b) { return b.pressed; });
}

bool Input::any_down() const {
  return std::any_of(std::begin(buttons_), std::end(buttons_), [](const PointerButtonState& b) { return b.down; });
}

}  // namespace ui
