// Shift at this frame's click: the state the primary release carried, else
// the modifier held now.
#include <gtest/gtest.h>

#include <vector>

#include "chart_view/shift_at_click.h"

namespace {

using ui::Event;
using ui::Modifiers;
using ui::PointerButton;

// The position is the same in every event, so the cases differ only in button, press or release,
// order and modifiers.
constexpr ui::Vec2 kAt{40, 30};
constexpr Modifiers kShift = Modifiers::shift_only();

TEST(ShiftAtClick, TheLatestPrimaryReleaseDecides) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    bool shift;
  };
  // The telling rows are those where the two sources disagree. A key press with Shift after a
  // plain primary release still gives false, and a plain secondary release after a primary one
  // with Shift still gives true.
  const Case cases[] = {
      {"a click with Shift", {Event::pointer_button(kAt, PointerButton::Primary, true, kShift),
                              Event::pointer_button(kAt, PointerButton::Primary, false, kShift)}, true},
      {"Shift let go before the release", {Event::pointer_button(kAt, PointerButton::Primary, true, kShift),
                                           Event::pointer_button(kAt, PointerButton::Primary, false)}, false},
      {"Shift pressed after the release: the release's state",
       {Event::pointer_button(kAt, PointerButton::Primary, false), Event::key_press(ui::Key::A, kShift)}, false},
      {"a secondary release does not count",
       {Event::pointer_button(kAt, PointerButton::Primary, false, kShift),
        Event::pointer_button(kAt, PointerButton::Secondary, false)}, true},
      {"of two releases, the later", {Event::pointer_button(kAt, PointerButton::Primary, false),
                                      Event::pointer_button(kAt, PointerButton::Primary, false, kShift)}, true},
      {"no release: the modifier held now", {Event::pointer_moved(kAt, kShift)}, true},
      {"a press alone: the modifier held now", {Event::pointer_button(kAt, PointerButton::Primary, true)}, false},
      {"no event at all", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Input input;
    // A fresh input for each case keeps a release or a held modifier from leaking into the next
    // one.
    input.begin_frame(1.0, c.events);
    EXPECT_EQ(chart_view::shift_at_click(input), c.shift);
  }
}

TEST(ShiftAtClick, AConsumedReleaseStillCounts) {
  ui::Input input;
  input.begin_frame(1.0, {Event::pointer_button(kAt, PointerButton::Primary, false, kShift),
                          Event::key_press(ui::Key::A)});
  // Empties the frame's event list, as widgets do when they take events. The key press after the
  // release carries no Shift, so falling back to the modifier held now would give false; true
  // shows that the release's state outlives its event.
  input.remove_if([](const Event&) { return true; });
  EXPECT_TRUE(chart_view::shift_at_click(input));
}

}  // namespace
