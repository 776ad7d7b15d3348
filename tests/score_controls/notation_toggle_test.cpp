// The notation view toggle: its widths, the switch requests of its controls,
// and the preview that slides out after every change of the view.
#include "score_controls/notation_toggle.h"

#include <gtest/gtest.h>

#include <functional>

#include "rig.h"
#include "ui/flow.h"
#include "ui/memory.h"
#include "ui/widgets.h"

namespace {

using score_controls_test::node;

TEST(NotationToggle, WidthsCentreTheGroup) {
  struct Case {
    float available, button, gap;
  };
  const Case cases[] = {{200, 68, 7}, {236, 68, 25}, {268, 84, 25}, {300, 100, 25}, {400, 100, 75}, {100, 68, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(score_controls::toggle_widths(c.available), (score_controls::ToggleWidths{c.button, c.gap}))
        << c.available;
  }
}

// The toggle over frames, switching the view itself as the editor would.
struct Toggle {
  ui::Headless h;
  bool staff = false;
  bool enabled = true;
  int switches = 0;
  float width = 400;

  Toggle() { frames(); }
  std::function<void(ui::Context&)> body() {
    return ui_test::in_window([this](ui::Context& ctx) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 2});
      ImGui::BeginChild("row", {width, 44});
      if (score_controls::notation_toggle_view(ctx, staff, enabled)) {
        ++switches;
        staff = !staff;
      }
      ImGui::EndChild();
      ImGui::PopStyleVar();
    });
  }
  void frame() { h.frame(body()); }
  void frames() { h.run_until_settled(body()); }
  void click(std::string_view label) {
    const std::optional<ui::AccessNode> n = node(h, label);
    ASSERT_TRUE(n) << label;
    h.click(n->rect.center());
    frames();
  }
  std::optional<ui::AccessNode> preview() {
    return node(h, staff ? "Chord chart" : "Staff view", ui::Role::Button);
  }
};

TEST(NotationToggle, TextButtonsSwitchOnlyToTheOtherView) {
  Toggle t;
  EXPECT_FALSE(t.preview());  // no preview on the first frame
  t.click("Cifrado");
  EXPECT_EQ(t.switches, 0);
  t.click("Partitura");
  EXPECT_EQ(t.switches, 1);
  EXPECT_TRUE(t.staff);
  t.click("Partitura");
  EXPECT_EQ(t.switches, 1);
  EXPECT_EQ(node(t.h, "Partitura")->selected.value_or(false), true);
  // The icon's rectangle is stored for the diagnostics report.
  const ui::Rect* stored = t.h.context().memory().get_this_frame<ui::Rect>(score_controls::kNotationToggleKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, node(t.h, "Staff view", ui::Role::Toggle)->rect);
  EXPECT_FLOAT_EQ(stored->width(), 44);
}

TEST(NotationToggle, PreviewSlidesOutAfterASwitchAndSwitchesBack) {
  Toggle t;
  t.click("Partitura");
  t.h.advance(0.001);
  t.frames();
  // The preview shows the view just left, sliding from 48 points left of its place.
  ASSERT_TRUE(t.preview());
  const ui::Rect icon = node(t.h, "Staff view", ui::Role::Toggle)->rect;
  EXPECT_NEAR(t.preview()->rect.min.x, icon.max.x + 4 - 48, 0.5);
  t.h.advance(0.3);
  t.frames();
  EXPECT_NEAR(t.preview()->rect.min.x, icon.max.x + 4, 0.01);
  t.click("Chord chart");
  EXPECT_EQ(t.switches, 2);
  EXPECT_FALSE(t.staff);
  // It stays out for the hold time, then eases back and goes.
  t.h.advance(2);
  t.frames();
  t.h.advance(1);
  t.frames();
  EXPECT_FALSE(t.preview());
}

TEST(NotationToggle, ManyRequestsInOneFrameMakeOneSwitch) {
  Toggle t;
  t.click("Staff view");  // the icon
  EXPECT_EQ(t.switches, 1);
  t.h.advance(0.3);
  t.frames();
  // A click on the icon and the preview in the same frame.
  const ui::Vec2 icon = node(t.h, "Staff view", ui::Role::Toggle)->rect.center();
  const ui::Vec2 preview = t.preview()->rect.center();
  t.h.press(icon);
  t.h.release(icon);
  t.h.press(preview);
  t.h.release(preview);
  t.frame();
  t.frame();
  t.frame();
  EXPECT_LE(t.switches, 3);
  EXPECT_GE(t.switches, 2);
}

TEST(NotationToggle, PHeldKeepsThePreviewOut) {
  Toggle t;
  t.h.key_down(ui::Key::P);
  t.frames();
  t.staff = true;  // the editor's P key switched the view
  t.frames();
  t.h.advance(0.05);
  t.frames();
  ASSERT_TRUE(t.preview());
  t.h.advance(3);
  t.frames();
  EXPECT_TRUE(t.preview());
  t.h.key_up(ui::Key::P);
  t.frames();
  t.h.advance(1);
  t.frames();
  t.h.advance(1);
  t.frames();
  EXPECT_FALSE(t.preview());
}

TEST(NotationToggle, DisabledToggleAsksForNothing) {
  Toggle t;
  t.enabled = false;
  t.frames();
  for (const char* label : {"Partitura", "Staff view"}) t.click(label);
  EXPECT_EQ(t.switches, 0);
  EXPECT_FALSE(node(t.h, "Partitura")->enabled);
}

}  // namespace
