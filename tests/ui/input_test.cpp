/*
 * Checks input on its way from raw events to what widgets ask about: a queue cuts the stream into
 * frames, and the input state turns each frame into clicks, drags, held keys and shortcuts. The
 * queue tests look only at how many events land in each frame. The Input tests pass their lists
 * straight to begin_frame, so they can put several events for one key into a single frame.
 * Consuming calls change the current frame's events, which makes their order matter.
 */
#include <gtest/gtest.h>

#include "ui/input.h"
#include "ui/input_state.h"

namespace {

using ui::Event;
using ui::Key;
using ui::Modifiers;
using ui::PointerButton;

TEST(Modifiers, ShortcutMatchingRule) {
  // The members are given by position: alt, then ctrl, then shift. Reordering them in the struct
  // would silently change what these values mean.
  const Modifiers none{}, shift{false, false, true, false}, alt{true, false, false, false};
  const Modifiers cmd = Modifiers::cmd(), cmd_shift = Modifiers::cmd_shift();
  const Modifiers ctrl_only{false, true, false, false};
  struct Case {
    // The rule is one-sided: an extra Shift or Option is tolerated, but a modifier the pattern
    // names must be held.
    Modifiers held, pattern;
    bool matches;
  } cases[] = {
      {none, none, true},
      {shift, none, true},       // an unnamed Shift is ignored
      {alt, none, true},         // so is an unnamed Option
      {cmd, none, false},        // neither Command nor Ctrl may be held when neither is named
      {none, cmd, false},
      {cmd, cmd, true},
      {cmd_shift, cmd, true},    // Command+Shift+Z also matches Command+Z: try Shift variants first
      {cmd, cmd_shift, false},
      {shift, shift, true},
      {none, shift, false},
      {ctrl_only, cmd, false},   // Command named: command must be held
      {ctrl_only, ctrl_only, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.held.matches(c.pattern), c.matches)
        << "held " << c.held.ctrl << c.held.shift << c.held.alt << " pattern " << c.pattern.ctrl << c.pattern.shift
        << c.pattern.alt;
  }
}

// Queues everything before taking the first frame, so each split comes from the queue's own rules
// and not from the timing of the pushes. The loop ends only because each take_frame removes at
// least one event.
std::vector<std::size_t> frame_sizes(std::vector<Event> events) {
  ui::InputQueue q;
  for (Event& e : events) q.push(std::move(e));
  std::vector<std::size_t> sizes;
  while (!q.empty()) sizes.push_back(q.take_frame().size());
  return sizes;
}

TEST(InputQueue, EachKeyAndButtonChangesOncePerFrame) {
  ui::Vec2 p{10, 10}, q{50, 10};
  const Modifiers shift = Modifiers::shift_only();
  // A frame ends before an event that would change the same key or button again, so a press and
  // its release are each seen. A move may come before a press in one frame but not after it, which
  // keeps the press at its own position. Text joins the press of its letter but waits after
  // Backspace, so the deletion comes a frame before the insertion.
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::size_t> frames;
  } cases[] = {
      {"click", {Event::pointer_button(p, PointerButton::Primary, true), Event::pointer_button(p, PointerButton::Primary, false)}, {1, 1}},
      {"double click", {Event::pointer_button(p, PointerButton::Primary, true), Event::pointer_button(p, PointerButton::Primary, false),
                        Event::pointer_button(p, PointerButton::Primary, true), Event::pointer_button(p, PointerButton::Primary, false)}, {1, 1, 1, 1}},
      {"move then press", {Event::pointer_moved(q), Event::pointer_button(q, PointerButton::Primary, true)}, {2}},
      {"press then move waits", {Event::pointer_button(p, PointerButton::Primary, true), Event::pointer_moved(q)}, {1, 1}},
      {"two buttons together", {Event::pointer_button(p, PointerButton::Primary, true), Event::pointer_button(p, PointerButton::Secondary, true)}, {2}},
      {"typing a letter", {Event::key_press(Key::A), Event::text_input("a"), Event::key_release(Key::A)}, {2, 1}},
      {"text after backspace waits", {Event::key_press(Key::Backspace), Event::text_input("b")}, {1, 1}},
      {"repeats do not split", {Event::key_press(Key::Backspace), Event::key_press(Key::Backspace, {}, true)}, {2}},
      {"modifier change after a key waits", {Event::key_press(Key::A), Event::key_press(Key::B, shift)}, {1, 1}},
      {"plain text runs", {Event::text_input("a"), Event::text_input("b"), Event::text_input("c")}, {3}},
  };
  for (Case& c : cases) EXPECT_EQ(frame_sizes(c.events), c.frames) << c.name;
}

// Drives one Input with a clock set by hand. Time stands still between frames unless a test
// advances it, and button state carries over from one frame call to the next.
struct Pointer {
  ui::Input input;
  double time = 0;
  void frame(std::vector<Event> events) { input.begin_frame(time, std::move(events)); }
  const ui::PointerButtonState& primary() const { return input.button(PointerButton::Primary); }
};

Event press(ui::Vec2 p) { return Event::pointer_button(p, PointerButton::Primary, true); }
Event release(ui::Vec2 p) { return Event::pointer_button(p, PointerButton::Primary, false); }

TEST(Input, ClickIsAReleaseWithoutDrag) {
  Pointer s;
  s.frame({press({10, 10})});
  EXPECT_TRUE(s.primary().pressed);
  EXPECT_FALSE(s.primary().click);
  s.frame({Event::pointer_moved({14, 13})});  // 5 points: still a click
  EXPECT_FALSE(s.primary().dragged);
  s.frame({release({14, 13})});
  EXPECT_TRUE(s.primary().click);
  EXPECT_EQ(s.primary().click_count, 1);
}

// The distance is measured from the press, not from the last move: the step from 16 to 16.5 is
// half a point, yet it starts the drag because the pointer is then 6.5 points away.
TEST(Input, DragStartsBeyondSixPointsAndIsNoClick) {
  Pointer s;
  s.frame({press({10, 10})});
  s.frame({Event::pointer_moved({16, 10})});  // exactly 6: not yet
  EXPECT_FALSE(s.primary().drag_started);
  s.frame({Event::pointer_moved({16.5f, 10})});
  EXPECT_TRUE(s.primary().drag_started);
  s.frame({Event::pointer_moved({40, 10})});
  EXPECT_FALSE(s.primary().drag_started);  // only in the frame it crossed
  EXPECT_TRUE(s.primary().dragged);
  // Returning to the start does not take the drag back; it holds until the release.
  s.frame({Event::pointer_moved({10, 10})});
  s.frame({release({10, 10})});
  EXPECT_TRUE(s.primary().released);
  EXPECT_FALSE(s.primary().click);  // back at the start, but it was a drag
}

TEST(Input, DoubleClickIsTheSecondReleaseInTimeAndPlace) {
  // Both limits are tried from either side. A gap of 0.29 seconds counts and 0.3 no longer does;
  // an offset of (4, 4), about 5.7 points, counts and 10 points does not. A second click that
  // misses starts again at 1.
  struct Case {
    double gap;
    ui::Vec2 second;
    int count;
  } cases[] = {{0.1, {10, 10}, 2}, {0.29, {14, 14}, 2}, {0.3, {10, 10}, 1}, {0.1, {20, 10}, 1}};
  for (const Case& c : cases) {
    // A fresh pointer for each case, since clicks left from the last one could add to the count.
    Pointer s;
    s.frame({press({10, 10})});
    s.frame({release({10, 10})});
    EXPECT_EQ(s.primary().click_count, 1);
    // Only the pause between the clicks takes time, so the gap is the same whether it is measured
    // to the second press or to its release.
    s.time += c.gap;
    s.frame({press(c.second)});
    EXPECT_EQ(s.primary().click_count, 0);  // not on the press
    s.frame({release(c.second)});
    EXPECT_EQ(s.primary().click_count, c.count) << "gap " << c.gap;
  }
}

// The button may have gone down outside the window, and its release must not act on whatever lies
// under the pointer here.
TEST(Input, ReleaseWithoutPressInTheWindowIsIgnored) {
  Pointer s;
  s.frame({release({10, 10})});
  EXPECT_FALSE(s.primary().released);
  EXPECT_FALSE(s.primary().click);
}

TEST(Input, ConsumingAllPressesCountsThemAsOne) {
  Pointer s;
  // Of these six events the first call takes three: the plain press, its repeat and the repeat
  // with Shift. The Command press does not match a pattern without modifiers and goes with its own
  // call, which leaves two.
  s.frame({Event::key_press(Key::ArrowDown), Event::key_press(Key::ArrowDown, {}, true),
           Event::key_press(Key::ArrowDown, Modifiers::shift_only(), true), Event::key_press(Key::ArrowDown, Modifiers::cmd()),
           Event::key_release(Key::ArrowDown), Event::key_press(Key::ArrowUp)});
  ui::Input& in = s.input;
  EXPECT_TRUE(in.consume_all(Modifiers::none(), Key::ArrowDown)) << "Shift held in addition is ignored";
  EXPECT_FALSE(in.consume_all(Modifiers::none(), Key::ArrowDown)) << "the repeats went with the first";
  EXPECT_TRUE(in.consume_key(Modifiers::cmd(), Key::ArrowDown)) << "the Ctrl press is another binding's";
  // The release and the other key stay.
  EXPECT_EQ(in.events().size(), 2u);
}

TEST(Input, ConsumingEventsRemovesThem) {
  Pointer s;
  s.frame({Event::key_press(Key::Z, Modifiers::cmd_shift()), Event::key_press(Key::Z, Modifiers::cmd()), Event::copy(),
           Event::paste("one"), Event::paste("two"), Event::dropped_file("/tmp/a.quillet")});
  ui::Input& in = s.input;
  // The Shift variant has to be asked for first, because the plain Command pattern matches it as
  // well and could take the wrong press.
  EXPECT_TRUE(in.consume_key(Modifiers::cmd_shift(), Key::Z));
  EXPECT_TRUE(in.consume_key(Modifiers::cmd(), Key::Z));
  EXPECT_FALSE(in.consume_key(Modifiers::cmd(), Key::Z));  // each press acts once
  EXPECT_TRUE(in.take_copy());
  EXPECT_FALSE(in.take_copy());
  EXPECT_EQ(in.take_paste(), "one");
  EXPECT_EQ(in.take_paste(), std::nullopt);  // every paste event went with the first
  EXPECT_EQ(in.dropped_files(), std::vector<std::string>{"/tmp/a.quillet"});
  // The full list still holds all six events after the consuming calls, unlike events(), which
  // loses what was taken.
  EXPECT_EQ(in.all_events().size(), 6u);
}

TEST(Input, KeysHeldUntilReleasedOrFocusLost) {
  Pointer s;
  s.frame({Event::key_press(Key::Period)});
  EXPECT_TRUE(s.input.key_down(Key::Period));
  s.frame({});
  // Holding is a state that lasts across empty frames, while key_pressed is true only in a frame
  // that contains the press.
  EXPECT_TRUE(s.input.key_down(Key::Period));
  EXPECT_FALSE(s.input.key_pressed(Key::Period));
  // Once the focus is gone the release may be sent to another window, so the loss itself has to
  // let go of held keys.
  s.frame({Event::window_focus(false)});
  EXPECT_FALSE(s.input.key_down(Key::Period));
  EXPECT_FALSE(s.input.window_focused());
}

}  // namespace
