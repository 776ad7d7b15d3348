// The score toolbar and the notation view toggle on an editor: the chord
// buttons and their menus, the palette's effects on the selection, and the
// view switch.
#include <gtest/gtest.h>

#include "../ui/host.h"
#include "ui/flow.h"
#include "app_score/score_toolbar.h"
#include "chord_controls/chord_menu.h"
#include "score_controls/notation_toggle.h"
#include "score_fixture.h"

namespace app_test {
namespace {

using chord_controls::ChordToolbarItem;
using notation::NoteDuration;
using score_view::ScoreTool;

class ScoreBars : public ::testing::Test {
 protected:
  VaroviApp& make_editor(Session s = scored_session()) {
    VaroviApp& e = h_.make(std::move(s));
    h_.requests();
    return e;
  }
  VaroviApp& editor() { return h_.editor(); }
  // The toolbar row and the toggle below it, in one window.
  void frames() {
    h_.h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      ui::add_space(ctx, 40);
      app_score::score_toolbar(editor(), ctx);
      ui::add_space(ctx, 300);
      ImGui::BeginChild("notation_mode", {400, 44});
      score_controls::notation_toggle(ctx, editor(), std::as_const(editor().session).chart.notation.visible);
      ImGui::EndChild();
    }));
  }
  std::optional<ui::AccessNode> node(std::string_view label) {
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.label == label && n.role != ui::Role::Label) return n;  // not the panels' group titles
    }
    return std::nullopt;
  }
  void click(std::string_view label) {
    const std::optional<ui::AccessNode> n = node(label);
    ASSERT_TRUE(n) << label;
    h_.h.click(n->rect.center());
    frames();
  }
  const model::Chord& chord(std::size_t bar) { return std::as_const(editor().session).chart.bars[bar].varovi[0]; }

  Harness h_;
};

TEST_F(ScoreBars, ChartViewShowsOnlyTheFourChordButtons) {
  make_editor(scored_session(scored_chart(false)));
  frames();
  for (const char* label : {"Previous measure", "Next measure · append at end", "Tensions", "Bass"}) {
    EXPECT_TRUE(node(label)) << label;
  }
  for (const char* label : {"Select", "Draw", "Quarter note", "·", "3"}) EXPECT_FALSE(node(label)) << label;
  editor().session.chart.notation.visible = true;
  frames();
  for (const char* label : {"Select", "Draw", "Erase", "Toggle notes / rests", "Quarter note", "·", "3"}) {
    EXPECT_TRUE(node(label)) << label;
  }
  // The four buttons stand side by side, 44 points apart.
  EXPECT_FLOAT_EQ(node("Bass")->rect.min.x - node("Previous measure")->rect.min.x, 3 * 44);
}

TEST_F(ScoreBars, ChordMenusNeedAChordAndMeasureButtonsAlwaysWork) {
  model::Chart c = scored_chart();
  c.bars[2].varovi[0].quality = "none";
  make_editor(scored_session(std::move(c)));
  frames();
  EXPECT_FALSE(node("Tensions")->enabled);
  EXPECT_FALSE(node("Bass")->enabled);
  click("Tensions");
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::None);

  click("Previous measure");  // nothing selected: the last measure
  EXPECT_EQ(editor().selection.cursor, (std::pair<std::size_t, std::size_t>{3, 0}));
  EXPECT_TRUE(node("Tensions")->enabled);
  click("Previous measure");
  click("Tensions");  // a no-chord gives the menus nothing
  EXPECT_EQ(editor().selection.cursor->first, 2u);
  EXPECT_FALSE(node("Tensions")->enabled);
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::None);

  click("Next measure · append at end");
  click("Next measure · append at end");  // from the last measure: a new one
  EXPECT_EQ(std::as_const(editor().session).chart.bars.size(), 5u);
  EXPECT_EQ(editor().selection.cursor->first, 4u);
}

TEST_F(ScoreBars, ChordMenuOpensInItsClicksFrameAndTheNextClickClosesIt) {
  make_editor();
  editor().selection = at(0, 0);
  frames();
  click("Tensions");
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::Tensions);
  EXPECT_EQ(node("Tensions")->selected, true);
  // The panel is drawn beside the button, at first translucent and inert.
  const std::optional<ui::AccessNode> nine = node("9");
  ASSERT_TRUE(nine);
  EXPECT_GT(nine->rect.min.x, node("Tensions")->rect.max.x);
  const model::Chord plain = chord(0);
  h_.h.click(nine->rect.center());
  frames();
  EXPECT_EQ(chord(0), plain);

  h_.h.advance(0.3);
  frames();
  const model::Chord before = chord(0);
  click("9");
  EXPECT_NE(chord(0), before);
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::Tensions);  // a change keeps it open
  EXPECT_TRUE(node("9"));

  // The Bass menu replaces it (the open menu covers the Bass button, so the shell's "." key asks).
  editor().navigate_or_chord_menu(h_.h.context(), ChordToolbarItem::Bass, std::nullopt);
  frames();
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::Bass);
  EXPECT_FALSE(node("9"));
  EXPECT_TRUE(node("No bass"));
  click("Tensions");
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::Tensions);
  EXPECT_FALSE(node("No bass"));
  click("Tensions");  // its own button again closes it
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::None);
  EXPECT_FALSE(node("9"));
}

TEST_F(ScoreBars, AClickOutsideTheMenuClosesItAndClearsTheOpenMenu) {
  make_editor();
  editor().selection = at(1, 0);
  frames();
  click("Tensions");
  ASSERT_EQ(editor().chord_menu, ChordToolbarItem::Tensions);
  h_.h.click({900, 600});
  frames();
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::None);
  EXPECT_FALSE(node("9"));
  // The shell's "," key opens it again.
  editor().navigate_or_chord_menu(h_.h.context(), ChordToolbarItem::Tensions, std::nullopt);
  frames();
  EXPECT_TRUE(node("9"));
  h_.h.key(ui::Key::Escape, ui::Modifiers::none());
  frames();
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::None);
  // A menu whose chord went is not drawn, and keeps its item until closed.
  editor().navigate_or_chord_menu(h_.h.context(), ChordToolbarItem::Tensions, std::nullopt);
  editor().selection = {};
  frames();
  EXPECT_FALSE(node("9"));
  EXPECT_EQ(editor().chord_menu, ChordToolbarItem::Tensions);
}

TEST_F(ScoreBars, SelectCopiesTheSelectedNoteAndValueChangesReachIt) {
  make_editor();
  editor().score.duration = NoteDuration::Eighth;
  editor().score.voice = 0;
  editor().score.selected_note = NotationRef{1, 2};  // G4, a quarter
  frames();
  click("Select");
  EXPECT_EQ(editor().score.tool, ScoreTool::Select);
  EXPECT_EQ(editor().score.duration, NoteDuration::Quarter);
  click("·");
  EXPECT_EQ(std::as_const(editor().session).chart.bars[1].notation.notes[2].duration, NoteDuration::DottedQuarter);

  // Under Draw a value change stays in the state.
  click("Draw");
  click("3");
  EXPECT_EQ(editor().score.duration, NoteDuration::TripletQuarter);
  EXPECT_EQ(std::as_const(editor().session).chart.bars[1].notation.notes[2].duration, NoteDuration::DottedQuarter);
}

TEST_F(ScoreBars, ToggleSwitchesTheViewAndIsDisabledWhileEditingIsBlocked) {
  make_editor(scored_session(scored_chart(false)));
  frames();
  click("Partitura");
  EXPECT_TRUE(std::as_const(editor().session).chart.notation.visible);
  h_.h.advance(0.05);
  frames();
  EXPECT_TRUE(node("Chord chart"));  // the preview of the view just left
  editor().session.zen = false;
  editor().locked = true;
  frames();
  EXPECT_FALSE(node("Cifrado")->enabled);
  click("Cifrado");
  EXPECT_TRUE(std::as_const(editor().session).chart.notation.visible);
}

TEST_F(ScoreBars, SignaturePopoverInTheEditorsFrameAppliesItsChoice) {
  make_editor();
  score_view::ScorePopover& popover = editor().score_popover;
  popover.kind = score_view::ScorePopover::Kind::TimeSignature;
  popover.bar = 2;
  popover.anchor = {300, 200};
  popover.fresh = true;
  h_.settle();
  ASSERT_TRUE(popover.open());
  EXPECT_TRUE(node("Apply"));
  const std::optional<ui::AccessNode> preset = node("6/8");
  ASSERT_TRUE(preset);
  h_.h.click(preset->rect.center());
  h_.settle();
  EXPECT_FALSE(popover.open());
  EXPECT_EQ(std::as_const(editor().session).chart.bars[2].notation.signatures.meter,
            (notation::TimeSignature{6, 8}));
}

}  // namespace
}  // namespace app_test
