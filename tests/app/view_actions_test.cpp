// The views' actions on a full editor in a pass without a window: clicks on
// the chord sheet select, open the chord and section editors and toggle bar
// lines; a measure drag follows the pointer; the gate drops it all.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart_view/hit_regions.h"
#include "editor_harness.h"

namespace app_test {
namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;

class Sheet : public ::testing::Test {
 protected:
  Sheet() : h_(Harness::with_fonts()) {}

  VaroviApp& make(model::Chart chart) {
    Session s;
    s.chart = std::move(chart);
    VaroviApp& e = h_.make(std::move(s));
    h_.settle();
    return e;
  }
  // The region of this kind, bar (and chord) drawn in the last frame.
  ui::Rect region(RegionKind kind, std::size_t bar, std::optional<std::size_t> chord = std::nullopt) {
    for (const HitRegion& r : chart_view::chart_hit_regions(h_.h.context())) {
      if (r.kind == kind && r.bar == bar && (!chord || r.chord == chord)) {
        return ui::Rect::from_min_size({r.x, r.y}, {r.width, r.height});
      }
    }
    ADD_FAILURE() << "no region " << chart_view::kind_name(kind) << " of bar " << bar;
    return {};
  }
  void click(ui::Vec2 p) {
    h_.h.click(p);
    h_.settle();
  }
  void double_click(ui::Vec2 p) {
    h_.h.advance(1);  // no click before it counts
    h_.h.click(p);
    h_.h.click(p);
    h_.settle();
  }
  // One frame with the pointer at p (the button as it is).
  void move(ui::Vec2 p) {
    h_.h.move_to(p);
    h_.frame();
  }

  Harness h_;
};

TEST_F(Sheet, AClickSelectsAChordAndADoubleClickOpensTheChordEditor) {
  model::Chart chart = chart_of(8);
  chart.bars[2].varovi.push_back(model::Chord::make("G", "7", 2));
  chart.bars[2].varovi[0].beats = 2;
  VaroviApp& e = make(*model::Chart::normalize(std::move(chart)));

  click(region(RegionKind::Chord, 2, 1).center());
  EXPECT_EQ(e.selection, at(2, 1));
  EXPECT_FALSE(e.chord_editor);

  e.chart_settings_open = true;
  e.account_profile_open = true;
  e.measure_drag = true;
  double_click(region(RegionKind::Chord, 5, 0).center());
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{5, 0}));
  EXPECT_EQ(e.selection, at(5, 0));
  EXPECT_FALSE(e.chart_settings_open);
  EXPECT_FALSE(e.account_profile_open);
  EXPECT_FALSE(e.measure_drag);
  EXPECT_TRUE(e.undo.empty()) << "selection is no edit";

  // A double click on a bar's number opens its section editor with its label.
  e.chord_editor.reset();
  double_click(region(RegionKind::Number, 3).center());
  ASSERT_TRUE(e.section_editor);
  EXPECT_EQ(e.section_editor->bar, 3u);
  EXPECT_EQ(e.section_editor->text, "");
  // The dialog, drawn in the same frame, honoured the focus request.
  EXPECT_FALSE(e.section_editor->focus_request);
  h_.frame();
  EXPECT_TRUE(h_.h.context().text_field_focused());
}

TEST_F(Sheet, AMeasureDragExtendsReversesAndFreezes) {
  VaroviApp& e = make(chart_of(8));
  const ui::Vec2 start = region(RegionKind::Chord, 2, 0).center();
  h_.h.press(start);
  h_.frame();
  move(start + ui::Vec2{10, 0});  // past the drag threshold, still in bar 2
  EXPECT_EQ(e.selection, at(2, 0, 2)) << "a range of one bar";
  EXPECT_TRUE(e.measure_drag);

  move(region(RegionKind::Bar, 5).center());
  EXPECT_EQ(e.selection, at(5, 0, 2));
  move(region(RegionKind::Bar, 0).center());
  EXPECT_EQ(e.selection, at(0, 0, 2)) << "back past the anchor";
  // Between rows no bar is under the pointer: the range stays.
  const ui::Rect b0 = region(RegionKind::Bar, 0), b4 = region(RegionKind::Bar, 4);
  if (b4.min.y > b0.max.y + 1) {
    move({b0.center().x, (b0.max.y + b4.min.y) / 2});
    EXPECT_EQ(e.selection, at(0, 0, 2));
  }

  // Frozen in Zen Mode and while an open is pending; the drag goes on after.
  e.session.zen = true;
  move(region(RegionKind::Bar, 6).center());
  EXPECT_EQ(e.selection, at(0, 0, 2));
  EXPECT_TRUE(e.measure_drag);
  e.session.zen = false;
  e.pending_open = h_.library_file("next.json");
  move(region(RegionKind::Bar, 7).center());
  EXPECT_EQ(e.selection, at(0, 0, 2));
  EXPECT_TRUE(e.measure_drag);
  e.pending_open.reset();
  move(region(RegionKind::Bar, 7).center());
  EXPECT_EQ(e.selection, at(7, 0, 2));

  // The release ends it; the range stays.
  h_.h.release(region(RegionKind::Bar, 7).center());
  h_.frame();
  EXPECT_FALSE(e.measure_drag);
  move(region(RegionKind::Bar, 3).center());
  EXPECT_EQ(e.selection, at(7, 0, 2));
  EXPECT_TRUE(e.undo.empty());
}

TEST_F(Sheet, TheWindowLosingFocusEndsAMeasureDrag) {
  VaroviApp& e = make(chart_of(8));
  const ui::Vec2 start = region(RegionKind::Chord, 1, 0).center();
  h_.h.press(start);
  h_.frame();
  move(start + ui::Vec2{10, 0});
  ASSERT_TRUE(e.measure_drag);
  h_.h.set_window_focus(false);
  move(region(RegionKind::Bar, 3).center());
  EXPECT_FALSE(e.measure_drag);
}

TEST_F(Sheet, ABarLineToggledTwiceGivesBackTheChartWithTwoUndoEntries) {
  VaroviApp& e = make(chart_of(8));
  const model::Chart before = e.session.chart;
  double_click(region(RegionKind::Barline, 3).center());
  EXPECT_EQ(e.session.chart.bars[3].barline, model::Barline::Double);
  EXPECT_EQ(e.undo.size(), 1u);
  double_click(region(RegionKind::Barline, 3).center());
  EXPECT_EQ(e.session.chart.bars[3].barline, model::Barline::Single);
  EXPECT_EQ(e.undo.size(), 2u);
  EXPECT_EQ(e.session.chart.bars, before.bars);
  EXPECT_EQ(e.session.chart.title, before.title);

  // A single click on a bar line does nothing.
  click(region(RegionKind::Barline, 3).center());
  EXPECT_EQ(e.undo.size(), 2u);
}

// In Zen Mode, locked, or with an open pending or postponed, clicks change nothing.
TEST_F(Sheet, TheGateDropsEveryAction) {
  struct Case {
    const char* why;
    std::function<void(VaroviApp&)> close;
  };
  const Case cases[] = {
      {"Zen Mode", [](VaroviApp& e) { e.session.zen = true; }},
      {"locked", [](VaroviApp& e) { e.locked = true; }},
      {"open pending", [this](VaroviApp& e) { e.pending_open = h_.library_file("a.json"); }},
      {"open postponed", [this](VaroviApp& e) { e.deferred_open = h_.library_file("a.json"); }},
  };
  for (const Case& c : cases) {
    VaroviApp& e = make(chart_of(8));
    const std::vector<std::pair<ui::Rect, bool>> targets = {
        {region(RegionKind::Chord, 1, 0), false},
        {region(RegionKind::Chord, 2, 0), true},
        {region(RegionKind::Barline, 3), true},
        {region(RegionKind::Number, 4), true},
    };
    c.close(e);
    for (const auto& [target, twice] : targets) {
      if (twice) {
        double_click(target.center());
      } else {
        click(target.center());
      }
    }
    EXPECT_EQ(e.selection, SheetSelection{}) << c.why;
    EXPECT_FALSE(e.chord_editor) << c.why;
    EXPECT_FALSE(e.section_editor) << c.why;
    EXPECT_TRUE(e.undo.empty()) << c.why;
  }
}

// The score view's list goes through the same door: its selections as the
// chart view's, every other action to the score's edits, and an inserted
// note sounds its one pitch.
TEST_F(Sheet, ScoreActionsAfterTheChartActions) {
  VaroviApp& e = make(chart_of(8));
  using namespace score_view::action;
  std::vector<chart_view::SheetAction> chart_actions = {chart_view::SheetAction::select_chord(1, 0)};
  notation::MidiNote note;
  note.pitch = 67;
  std::vector<score_view::ScoreAction> score_actions = {InsertNote{note, 4}, SelectMeasure{4}};
  h_.h.frame([&](ui::Context& ctx) { e.apply_view_actions(ctx, chart_actions, score_actions); });
  EXPECT_EQ(e.selection, at(4, 0, 4)) << "in list order, after the chart's chord and the note";
  EXPECT_FALSE(e.measure_drag) << "with no button held the drag ends in its own frame";
  EXPECT_TRUE(chart_actions.empty());
  EXPECT_TRUE(score_actions.empty());
  EXPECT_EQ(h_.previews(), (std::vector<std::vector<std::uint8_t>>{{67}}));

  score_actions = {EditChord{6, 0}};
  h_.h.frame([&](ui::Context& ctx) { e.apply_view_actions(ctx, chart_actions, score_actions); });
  EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{6, 0}));
  EXPECT_FALSE(e.measure_drag);

  // Blocked: both lists dropped unread.
  e.session.zen = true;
  chart_actions = {chart_view::SheetAction::select_chord(2, 0)};
  score_actions = {SelectChord{3, 0}, InsertNote{note, 3}};
  h_.h.frame([&](ui::Context& ctx) { e.apply_view_actions(ctx, chart_actions, score_actions); });
  EXPECT_EQ(e.selection, at(6, 0));
  EXPECT_TRUE(h_.previews().empty());
}

}  // namespace
}  // namespace app_test
