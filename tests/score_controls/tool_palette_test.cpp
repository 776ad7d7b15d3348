// The score toolbar's palette on a score editing state: tools, the
// notes/rests toggle, the current value and its strip, the modifiers, and
// the strip's slide and fade over injected time.
#include "score_controls/tool_palette.h"

#include <gtest/gtest.h>

#include "motion/motion.h"
#include "rig.h"
#include "ui/widgets.h"

namespace {

using notation::NoteDuration;
using score_controls_test::node;
using score_view::ScoreTool;

// Runs the palette over frames on a state that outlives them. Tests may write to the state
// directly, but must then call frames, since the lookups read the accessibility records of the
// last frame.
struct Palette {
  ui::Headless h;
  score_view::ScoreEditState state;
  bool disabled = false;

  Palette() { frames(); }
  void frames() {
    h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      // The scope lasts until the end of the lambda and so covers the palette drawn after it.
      ui::DisabledScope off(ctx, disabled);
      score_controls::tool_palette(ctx, state);
    }));
  }
  void click(std::string_view label) {
    const std::optional<ui::AccessNode> n = node(h, label);
    ASSERT_TRUE(n) << label;
    h.click(n->rect.center());
    frames();
  }
  // The strip's buttons, left to right, as drawn in the last frame.
  std::vector<ui::AccessNode> strip() {
    // Value buttons are told by the ending " note". The current value has that ending too, so only
    // buttons to the right of it count as the strip.
    std::vector<ui::AccessNode> out;
    for (const ui::AccessNode& n : h.context().accessibility()) {
      if (n.label.ends_with(" note") && n.rect.min.x > current().rect.max.x) out.push_back(n);
    }
    return out;
  }
  // Relies on the current value being recorded before the strip's buttons. Without a value button
  // it returns an empty node.
  ui::AccessNode current() {
    for (const ui::AccessNode& n : h.context().accessibility()) {
      if (n.label.ends_with(" note")) return n;  // the current value comes first
    }
    return {};
  }
};

TEST(ToolPalette, HoverTextsFollowRestMode) {
  struct Case {
    int index;
    bool rest_mode;
    std::string text;
  };
  // Value buttons start at index 4. In rest mode the text names the rest and adds a number three
  // below the index: 6 gives 3 and 9 gives 6.
  const Case cases[] = {
      {0, false, "Select · V"},         {3, true, "Toggle notes / rests · R"},
      {4, false, "Whole note"},     {6, true, "quarter rest · 3"},
      {9, true, "thirty-second rest · 6"}, {1, true, "Draw · N"},
  };
  for (const Case& c : cases) EXPECT_EQ(score_controls::tool_hover_text(c.index, c.rest_mode), c.text);
}

TEST(ToolPalette, ValueButtonsKeepADottedValueOfTheirBaseAndOpenTheStrip) {
  Palette p;
  p.state.duration = NoteDuration::DottedQuarter;
  p.frames();
  EXPECT_EQ(p.current().label, "Quarter note");
  EXPECT_EQ(p.current().selected.value_or(false), true);
  EXPECT_EQ(node(p.h, "·")->selected.value_or(false), true);
  EXPECT_TRUE(p.strip().empty());

  p.click("Quarter note");
  EXPECT_EQ(p.state.duration, NoteDuration::DottedQuarter);
  p.h.advance(0.3);  // the strip slides fully out
  p.frames();
  std::vector<ui::AccessNode> strip = p.strip();
  // Six values less the current one leave five. With the quarter left out, the eighth moves up to
  // position 2, after whole and half.
  ASSERT_EQ(strip.size(), 5u);
  EXPECT_EQ(strip[0].label, "Whole note");
  EXPECT_EQ(strip[2].label, "Eighth note");
  p.h.click(strip[2].rect.center());
  p.frames();
  EXPECT_EQ(p.state.duration, NoteDuration::Eighth);
  EXPECT_EQ(node(p.h, "·")->selected.value_or(false), false);
}

TEST(ToolPalette, ModifiersWorkFromTheBaseValue) {
  struct Case {
    NoteDuration from;
    std::vector<std::string> clicks;
    NoteDuration to;
  };
  // A value is plain, dotted or triplet, never two at once. Pressing the other modifier replaces
  // the first, so a dotted half becomes a triplet half, and pressing the same one again returns to
  // the plain value.
  const Case cases[] = {
      {NoteDuration::Quarter, {"·"}, NoteDuration::DottedQuarter},
      {NoteDuration::Quarter, {"·", "·"}, NoteDuration::Quarter},
      {NoteDuration::DottedHalf, {"3"}, NoteDuration::TripletHalf},
      {NoteDuration::TripletEighth, {"·"}, NoteDuration::DottedEighth},
      {NoteDuration::TripletEighth, {"3"}, NoteDuration::Eighth},
  };
  for (const Case& c : cases) {
    Palette p;
    p.state.duration = c.from;
    p.frames();
    for (const std::string& label : c.clicks) p.click(label);
    EXPECT_EQ(p.state.duration, c.to) << c.from.code();
  }
}

TEST(ToolPalette, RestToggleSwitchesToDrawAndClearsTheSelections) {
  Palette p;
  // Starts from another tool with a note selected and a drag under way, so that each thing the
  // toggle has to reset differs from its result.
  p.state.tool = ScoreTool::Erase;
  p.state.selected_note = score_view::NotationRef{1, 0};
  p.state.note_drag = score_view::NoteDrag{1, 0, 30, 31};
  p.frames();
  p.click("Toggle notes / rests");
  EXPECT_TRUE(p.state.rest_mode);
  EXPECT_EQ(p.state.tool, ScoreTool::Draw);
  EXPECT_FALSE(p.state.selected_note);
  EXPECT_FALSE(p.state.note_drag);
  // The accessibility label keeps its plain text in rest mode.
  EXPECT_TRUE(node(p.h, "Quarter note"));
  p.click("Select");
  EXPECT_EQ(p.state.tool, ScoreTool::Select);
}

TEST(ToolPalette, StripSlidesWithTheRevealAndIsInertWhileItFades) {
  // The values fit x + 48 * (index * reveal - 1), with the index counted from one. Index 3 at half
  // reveal gives 100 + 48 * 0.5 = 124, and index 1 at zero starts 48 points left of the strip.
  EXPECT_FLOAT_EQ(score_controls::strip_button_x(100, 1, 0), 52);
  EXPECT_FLOAT_EQ(score_controls::strip_button_x(100, 3, 0.5f), 124);
  EXPECT_FLOAT_EQ(score_controls::strip_button_x(100, 5, 1), 292);  // the last ends at 100 + 236

  Palette p;
  p.click("Quarter note");
  p.h.advance(0.09);  // half way: value 0.5, smooth 0.5
  p.frames();
  // The strip begins 4 points after the current value's button. At half reveal the fifth button is
  // then at strip_x + 72.
  const float strip_x = p.current().rect.max.x + 4;
  ASSERT_FALSE(p.strip().empty());
  EXPECT_NEAR(p.strip().back().rect.min.x, score_controls::strip_button_x(strip_x, 5, 0.5f), 0.01);

  // Past the hold time the reveal is no longer active: clicks do nothing.
  p.h.advance(0.8);
  p.frames();
  const std::vector<ui::AccessNode> fading = p.strip();
  ASSERT_FALSE(fading.empty());
  // The buttons are still drawn while they fade. The strip has no quarter among them, so a click
  // that counted would change the duration.
  p.h.click(fading.front().rect.center());
  p.frames();
  EXPECT_EQ(p.state.duration, NoteDuration::Quarter);
  p.h.advance(0.5);
  p.frames();
  EXPECT_TRUE(p.strip().empty());
}

TEST(ToolPalette, HoveringTheStripKeepsItOpenOnlyWhileActive) {
  Palette p;
  p.click("Quarter note");
  p.h.advance(0.3);
  p.frames();
  const ui::Vec2 over = p.strip().front().rect.center();
  // The pointer must arrive while the strip is still active. In the test above it is inactive 0.89
  // s after the click, so at 1.0 s and 1.7 s only the pointer can be holding it open.
  p.h.move_to(over);
  p.frames();
  p.h.advance(0.7);
  p.frames();
  p.h.advance(0.7);  // 1.7 s after the click, held open by the pointer
  p.frames();
  ASSERT_FALSE(p.strip().empty());
  p.click(p.strip().front().label);
  EXPECT_EQ(p.state.duration, NoteDuration::Whole);
}

TEST(ToolPalette, DisabledPaletteChangesNothing) {
  Palette p;
  p.disabled = true;
  p.frames();
  // Disabled controls still leave accessibility records, which click requires, so the clicks do
  // land on them. The values expected below are those the state starts with.
  for (const char* label : {"Select", "Erase", "Toggle notes / rests", "Quarter note", "·", "3"}) p.click(label);
  EXPECT_EQ(p.state.tool, ScoreTool::Draw);
  EXPECT_FALSE(p.state.rest_mode);
  EXPECT_EQ(p.state.duration, NoteDuration::Quarter);
  EXPECT_TRUE(p.strip().empty());
}

}  // namespace
