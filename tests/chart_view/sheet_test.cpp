// The chord sheet driven through the real widget in a pass without a window:
// clicks and drags frame by frame, what it publishes, how it scrolls, and
// what it paints (shape queries).
#include "chart_view/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart_view/fonts.h"
#include "chart_view/sheet_layout.h"
#include "chord_controls/wheel_overlay.h"
#include "theme/ui_theme.h"
#include "ui/host.h"

namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;
using chart_view::SheetAction;
using paint::Rect;
using paint::Vec2;

ui::FontSetup embedded_fonts() {
  return [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
}

model::Bar bar_of(std::vector<std::string> roots, std::string section = "") {
  model::Bar b;
  for (std::string& r : roots) b.varovi.push_back(model::Chord::make(std::move(r), "major", 1));
  b.section = std::move(section);
  return b;
}

// 16 bars, four a row; sections on bars 0 and 9; two chords in bar 1.
model::Chart sections_chart(std::size_t bars = 16) {
  model::Chart c;
  for (std::size_t i = 0; i < bars; ++i) c.bars.push_back(bar_of({"C"}));
  c.bars[0].section = "Intro";
  c.bars[1] = bar_of({"D", "G"});
  if (bars > 9) c.bars[9].section = "B";
  return c;
}

struct Sheet {
  explicit Sheet(Vec2 size = {800, 600}, bool off_screen = false)
      : h({.size = size, .fonts = embedded_fonts(), .off_screen = off_screen}) {}

  ui::Headless h;
  model::Chart chart = sections_chart();
  chart_view::ChordSelection selection;
  std::optional<chart_view::MeasureRange> range;
  bool zen = false;
  std::optional<chord_controls::QualityWheelFrame> wheel;
  std::optional<chart_view::Playhead> playhead;
  std::vector<std::vector<SheetAction>> frames;  // the actions of each frame run
  float scroll = 0;

  std::function<void(ui::Context&)> view() {
    return ui_test::in_window([this](ui::Context& ctx) {
      if (playhead) ctx.memory().put(chart_view::kPlayheadKey, *playhead);
      auto out = chart_view::chord_sheet(ctx, chart, selection, range, zen, wheel, 0);
      frames.push_back(std::move(out.actions));
      scroll = out.scroll;
    });
  }
  void frame() { h.frame(view()); }
  void settle() { h.run_until_settled(view()); }

  std::vector<SheetAction> all_actions() const {
    std::vector<SheetAction> all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
  }
  std::vector<HitRegion> regions() { return chart_view::chart_hit_regions(h.context()); }
  std::optional<Rect> region(RegionKind kind, std::size_t bar, std::optional<std::size_t> chord = {}) {
    for (const HitRegion& r : regions()) {
      if (r.kind == kind && r.bar == bar && r.chord == chord) return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    return std::nullopt;
  }
  std::shared_ptr<const chart_view::SheetLayout> layout() {
    using Stored = std::shared_ptr<const chart_view::SheetLayout>;
    const ui::Id id = ui::Id::key(chart_view::kSheetLayoutKey).with(std::uint64_t{theme::current(h.context()).byte()});
    const Stored* s = h.context().memory().get<Stored>(id);
    return s ? *s : nullptr;
  }
  // One click, run frame by frame: the actions of the press and the release frames.
  std::vector<SheetAction> click_and_settle(Vec2 p) {
    frames.clear();
    h.click(p);
    settle();
    return all_actions();
  }
};

// --- Regions ---------------------------------------------------------------------------------

// The regions of one frame, bar by bar in the Part's order, each the drawn
// rectangle cut to the visible area: a cell cut by the bottom edge reports its
// visible part, the rows below nothing at all.
TEST(ChordSheet, RegionsInBarOrderClippedToTheVisibleArea) {
  Sheet s({800, 200});
  s.settle();
  const auto layout = s.layout();
  ASSERT_TRUE(layout);
  const std::vector<HitRegion> got = s.regions();
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got[0].kind, RegionKind::Bar);
  const Vec2 origin{got[0].x, got[0].y};  // bar 0 is whole: its region is its cell

  // The second row is cut: its bar regions end at the visible bottom.
  const auto cut = s.region(RegionKind::Bar, 4);
  ASSERT_TRUE(cut);
  const auto full = chart_view::cell_geometry(layout->bars[4], origin).cell;
  ASSERT_LT(cut->max.y, full.max.y);
  ASSERT_GT(cut->max.y, full.min.y);
  const Rect visible{origin, {origin.x + layout->width, cut->max.y}};

  std::vector<HitRegion> want;
  auto add = [&](RegionKind kind, std::size_t bar, std::optional<std::size_t> chord, const Rect& r) {
    const Rect part = r.intersect(visible);
    if (part.is_positive()) want.push_back({chord, kind, bar, part.min.x, part.min.y, part.width(), part.height()});
  };
  for (const auto& bar : layout->bars) {
    const auto g = chart_view::cell_geometry(bar, origin);
    if (!g.cell.intersect(visible).is_positive()) continue;
    add(RegionKind::Bar, bar.bar, {}, g.cell);
    if (bar.label) add(RegionKind::Section, bar.bar, {}, {g.label_box.min, g.shadow_box.max});
    add(RegionKind::Number, bar.bar, {}, g.number_strip);
    for (std::size_t j = 0; j < bar.slots.size(); ++j) add(RegionKind::Chord, bar.bar, j, chart_view::chord_slot_rect(bar, g, j));
    add(RegionKind::Barline, bar.bar, {}, {{g.cell.max.x - 0.7f * g.inset, g.line_top}, {g.cell.max.x, g.line_bottom}});
  }
  EXPECT_EQ(got, want);
  EXPECT_FALSE(s.region(RegionKind::Bar, 8)) << "a hidden row reports nothing";
  EXPECT_TRUE(s.region(RegionKind::Section, 0));
  EXPECT_TRUE(s.region(RegionKind::Chord, 1, 1));
}

// --- Clicks ----------------------------------------------------------------------------------

TEST(ChordSheet, ClicksOnAChordFrameByFrame) {
  Sheet s;
  s.settle();
  const Vec2 chord = s.region(RegionKind::Chord, 1, 1)->center();

  // A click: the press frame yields nothing, the release frame SelectChord.
  s.frames.clear();
  s.h.press(chord);
  s.frame();
  EXPECT_TRUE(s.frames.back().empty());
  s.h.release(chord);
  s.frame();
  EXPECT_EQ(s.frames.back(), std::vector{SheetAction::select_chord(1, 1)});

  // The second click of a double click: EditChord alone, in its release frame.
  s.h.advance(0.1);
  EXPECT_EQ(s.click_and_settle(chord), std::vector{SheetAction::edit_chord(1, 1)});

  // With Shift held the second click selects again.
  s.h.advance(1);
  s.click_and_settle(chord);
  s.h.advance(0.1);
  s.h.set_modifiers(ui::Modifiers::shift_only());
  EXPECT_EQ(s.click_and_settle(chord), std::vector{SheetAction::select_chord(1, 1)});
  s.h.set_modifiers({});

  // Press and drag: SelectMeasure in the frame the drag starts, nothing at the release.
  s.h.advance(1);
  s.frames.clear();
  s.h.press(chord);
  s.frame();
  s.h.move_to(chord + Vec2{3, 0});
  s.frame();
  EXPECT_TRUE(s.all_actions().empty()) << "not yet beyond the threshold";
  s.h.move_to(chord + Vec2{40, 0});
  s.frame();
  EXPECT_EQ(s.frames.back(), std::vector{SheetAction::select_measure(1)});
  s.h.release(chord + Vec2{40, 0});
  s.settle();
  EXPECT_EQ(s.all_actions(), std::vector{SheetAction::select_measure(1)});
}

TEST(ChordSheet, NumberStripSectionBoxAndBarLine) {
  Sheet s;
  s.settle();
  struct Case {
    const char* name;
    Vec2 at;
    std::vector<SheetAction> single, second;  // the actions of a click, then of a quick second click
  };
  const Rect number = *s.region(RegionKind::Number, 2);  // not first in its row: shows no number
  const Rect section = *s.region(RegionKind::Section, 0);
  const Rect barline = *s.region(RegionKind::Barline, 3);
  for (const Case& c : std::vector<Case>{
           {"number strip", number.center(), {SheetAction::select_chord(2, 0)}, {SheetAction::edit_section(2)}},
           {"section box", section.center(), {SheetAction::select_chord(0, 0)}, {SheetAction::edit_section(0)}},
           {"bar line", barline.center(), {}, {SheetAction::toggle_barline(3)}},
       }) {
    s.h.advance(1);
    EXPECT_EQ(s.click_and_settle(c.at), c.single) << c.name;
    s.h.advance(0.1);
    EXPECT_EQ(s.click_and_settle(c.at), c.second) << c.name;
  }
  // A drag from the number strip selects the measure.
  s.h.advance(1);
  s.frames.clear();
  s.h.press(number.center());
  s.frame();
  s.h.move_to(number.center() + Vec2{0, 30});
  s.frame();
  s.h.release(number.center() + Vec2{0, 30});
  s.settle();
  EXPECT_EQ(s.all_actions(), std::vector{SheetAction::select_measure(2)});
  // A Shift double click on the bar line still toggles: no Shift test there.
  s.h.advance(1);
  s.click_and_settle(barline.center());
  s.h.advance(0.1);
  s.h.set_modifiers(ui::Modifiers::shift_only());
  EXPECT_EQ(s.click_and_settle(barline.center()), std::vector{SheetAction::toggle_barline(3)});
}

const ui::AccessNode* find_access(const ui::Context& ctx, std::string_view label) {
  for (const ui::AccessNode& n : ctx.accessibility()) {
    if (n.label == label) return &n;
  }
  return nullptr;
}

TEST(ChordSheet, ContextMenuAddsOrEditsTheSection) {
  Sheet s;
  s.settle();
  struct Case {
    RegionKind kind;
    std::size_t bar;
    std::optional<std::size_t> chord;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {RegionKind::Chord, 1, 0, "Add section\u2026"},
           {RegionKind::Chord, 0, 0, "Edit section\u2026"},
           {RegionKind::Number, 5, {}, "Add section\u2026"},
           {RegionKind::Section, 9, {}, "Edit section\u2026"},
           {RegionKind::Barline, 9, {}, "Edit section\u2026"},
       }) {
    s.h.advance(1);
    s.click_and_settle(s.region(c.kind, c.bar, c.chord)->center() + Vec2{1, 0});
    s.h.advance(1);
    s.click_and_settle(s.region(c.kind, c.bar, c.chord)->center());
    s.frames.clear();
    s.h.click(s.region(c.kind, c.bar, c.chord)->center(), ui::PointerButton::Secondary);
    s.settle();
    const ui::AccessNode* item = find_access(s.h.context(), c.text);
    ASSERT_TRUE(item) << c.text << " on bar " << c.bar;
    EXPECT_FALSE(find_access(s.h.context(), c.text == std::string_view("Add section\u2026") ? "Edit section\u2026"
                                                                                             : "Add section\u2026"));
    s.h.advance(1);
    EXPECT_EQ(s.click_and_settle(item->rect.center()), std::vector{SheetAction::edit_section(c.bar)}) << c.text;
    EXPECT_FALSE(find_access(s.h.context(), c.text)) << "the menu closed";
  }
}

TEST(ChordSheet, AccessibleChordCells) {
  Sheet s;
  s.chart.bars[1].varovi[1] = model::Chord::make("B", "minor7", 1);
  s.chart.bars[1].varovi[1].accidental = "b";
  s.selection = {{1, 1}};
  s.settle();
  const ui::AccessNode* node = find_access(s.h.context(), "B\u266D\u22127, measure 2");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, ui::Role::Cell);
  EXPECT_TRUE(node->enabled);
  EXPECT_EQ(node->selected, true);
  EXPECT_EQ(node->rect, *s.region(RegionKind::Chord, 1, 1));
  EXPECT_EQ(find_access(s.h.context(), "D, measure 2")->selected, false);
  EXPECT_TRUE(find_access(s.h.context(), "Section Intro, measure 1"));
}

// --- Zen Mode and the off-screen pass ------------------------------------------------------

TEST(ChordSheet, ZenModeHasNoWidgetsButRegionsAndADragRectangle) {
  Sheet s;
  s.zen = true;
  s.range = chart_view::MeasureRange{0, 3, false};
  s.settle();
  EXPECT_TRUE(s.h.context().accessibility().empty()) << "no widgets";
  ASSERT_TRUE(s.region(RegionKind::Chord, 1, 1));
  EXPECT_TRUE(s.region(RegionKind::Section, 0));
  const Rect chord = *s.region(RegionKind::Chord, 1, 1);
  EXPECT_TRUE(s.h.draggable_at(chord.center())) << "the sheet moves the window";
  EXPECT_TRUE(s.h.draggable_at(s.region(RegionKind::Barline, 2)->center()));
  EXPECT_TRUE(s.click_and_settle(chord.center()).empty());
  s.h.advance(0.1);
  EXPECT_TRUE(s.click_and_settle(chord.center()).empty());
  // No range highlight: nothing in the style's selection colours.
  const ui::Color32 range_fill = ui::Color32::from_premultiplied(
      chart_view::faded(s.h.context().style().visuals.selection.bg_fill.premultiplied(), 0.45f));
  EXPECT_TRUE(s.h.shapes_of(range_fill).empty());
  // Outside Zen the same sheet is no drag handle.
  s.zen = false;
  s.settle();
  EXPECT_FALSE(s.h.draggable_at(chord.center()));
  EXPECT_FALSE(s.h.shapes_of(range_fill).empty());
}

TEST(ChordSheet, AnOffScreenPassPublishesItsOwnRegions) {
  Sheet window;
  window.settle();
  Sheet paper({600, 900}, true);
  paper.zen = true;
  paper.chart = sections_chart(6);
  paper.settle();
  EXPECT_TRUE(paper.all_actions().empty());
  ASSERT_TRUE(paper.region(RegionKind::Bar, 5));
  EXPECT_FALSE(paper.region(RegionKind::Bar, 6)) << "its own chart";
  EXPECT_TRUE(window.region(RegionKind::Bar, 6)) << "the window's regions are its own";
  EXPECT_FALSE(paper.h.shapes().empty()) << "recorded";
  paper.h.click(paper.region(RegionKind::Chord, 1, 0)->center());
  paper.settle();
  EXPECT_TRUE(paper.all_actions().empty());
}

// --- Scrolling -------------------------------------------------------------------------------

model::Chart long_chart() {
  model::Chart c;
  for (int i = 0; i < 64; ++i) c.bars.push_back(bar_of({"C", "G"}));
  return c;
}

TEST(ChordSheet, RevealsANewSelectionOnce) {
  Sheet s({800, 300});
  s.chart = long_chart();
  s.settle();
  EXPECT_FLOAT_EQ(s.scroll, 0);
  s.selection = {{40, 1}};
  s.h.advance(1);  // past the scroll animation
  s.settle();
  s.h.advance(1);
  s.settle();
  const float revealed = s.scroll;
  EXPECT_GT(revealed, 0);
  ASSERT_TRUE(s.region(RegionKind::Bar, 40));

  // The same selection again does not scroll back after the user scrolled.
  s.h.move_to({400, 150});
  s.h.push(ui::Event::wheel({0, 3}, {}));
  s.settle();
  const float away = s.scroll;
  EXPECT_LT(away, revealed);
  s.h.advance(1);
  s.settle();
  EXPECT_FLOAT_EQ(s.scroll, away);

  // During a measure drag a new selection is not revealed, nor later.
  s.range = chart_view::MeasureRange{40, 60, true};
  s.selection = {{60, 0}};
  s.h.advance(1);
  s.settle();
  s.range->dragging = false;
  s.h.advance(1);
  s.settle();
  EXPECT_FLOAT_EQ(s.scroll, away);
  EXPECT_FALSE(s.region(RegionKind::Bar, 60));
  // In Zen Mode neither.
  s.zen = true;
  s.selection = {{2, 0}};
  s.h.advance(1);
  s.settle();
  s.zen = false;
  s.h.advance(1);
  s.settle();
  EXPECT_FLOAT_EQ(s.scroll, away);
}

TEST(ChordSheet, ThePlayheadRevealsANewBarOnce) {
  Sheet s({800, 300});
  s.chart = long_chart();
  s.playhead = chart_view::Playhead{true, 30, 0.5f};
  s.settle();
  s.h.advance(1);
  s.settle();
  ASSERT_TRUE(s.region(RegionKind::Bar, 30)) << "revealed";
  const float at = s.scroll;
  // While it stays in the bar the user may scroll away.
  s.h.move_to({400, 150});
  s.h.push(ui::Event::wheel({0, 4}, {}));
  s.settle();
  s.playhead->progress = 0.9f;
  s.h.advance(1);
  s.settle();
  EXPECT_LT(s.scroll, at);
  EXPECT_FALSE(s.region(RegionKind::Bar, 30));
  // Entering the next bar reveals it.
  s.playhead->bar = 31;
  s.h.advance(1);
  s.settle();
  s.h.advance(1);
  s.settle();
  EXPECT_TRUE(s.region(RegionKind::Bar, 31));
}

TEST(ChordSheet, DragNearTheTopScrollsUpToTheContentTop) {
  Sheet s({800, 300});
  s.chart = long_chart();
  s.settle();
  const float top = s.region(RegionKind::Bar, 0)->min.y;  // the visible top, while not scrolled
  s.selection = {{24, 0}};
  s.settle();
  s.h.advance(1);
  s.settle();
  s.selection.reset();
  const float start = s.scroll;
  ASSERT_GT(start, 6.3f * 3);

  s.range = chart_view::MeasureRange{24, 24, true};
  s.h.move_to({400, top + 10});
  s.frame();
  std::vector<float> offsets;
  for (int i = 0; i < 400 && s.scroll > 0; ++i) {
    s.frame();
    offsets.push_back(s.scroll);
  }
  // The area keeps whole points: steps of 6 and 7 that make 0.35 x 18 = 6.3
  // points a frame on average, while more than 18 points of content lie above;
  // then 0.35 of what is left.
  std::vector<float> steps;
  for (std::size_t i = 1; i < offsets.size() && offsets[i - 1] > 18 + 7; ++i) steps.push_back(offsets[i - 1] - offsets[i]);
  ASSERT_GE(steps.size(), 10u);
  for (float step : steps) EXPECT_TRUE(step == 6 || step == 7) << step;
  EXPECT_NEAR((offsets[0] - offsets[10]) / 10, 6.3f, 0.1f);
  for (std::size_t i = steps.size() + 1; i < offsets.size(); ++i) EXPECT_LE(offsets[i - 1] - offsets[i], 7);
  EXPECT_FLOAT_EQ(offsets.back(), 0) << "down to the content top";
  s.frame();
  EXPECT_FLOAT_EQ(s.scroll, 0) << "and no further";
  // Without a drag nothing moves.
  s.range->dragging = false;
  s.selection = {{12, 0}};
  s.settle();
  s.h.advance(1);
  s.settle();
  s.selection.reset();
  const float still = s.scroll;
  s.frame();
  s.frame();
  EXPECT_FLOAT_EQ(s.scroll, still);
}

TEST(ChordSheet, AutoscrollDelta) {
  // Visible 100 to 400 over content from 0 to 1000.
  struct Case {
    float y, want;
  };
  for (const Case& c : std::vector<Case>{
           {110, 18}, {72, 28}, {100, 28}, {127.9f, 0.1f}, {128, 0}, {250, 0}, {372, -0},
           {380, -8}, {400, -28}, {428, -28}, {428.5f, 0}, {60, 0},
       }) {
    EXPECT_NEAR(chart_view::autoscroll_delta(c.y, 100, 400, 0, 1000), c.want, 1e-3) << c.y;
  }
  EXPECT_FLOAT_EQ(chart_view::autoscroll_delta(110, 100, 400, 95, 1000), 5) << "only as far as the content top";
  EXPECT_FLOAT_EQ(chart_view::autoscroll_delta(390, 100, 400, 0, 403), -3) << "only as far as the content bottom";
  EXPECT_FLOAT_EQ(chart_view::autoscroll_delta(110, 100, 400, 100, 1000), 0) << "at the top already";
}

// --- Painting ----------------------------------------------------------------------------------

TEST(ChordSheet, ARangeHidesTheChordHighlights) {
  Sheet s;
  const auto colors = chart_view::sheet_colors(theme::Theme::Dark);
  const auto selected_fill = ui::Color32::from_premultiplied(colors.selected_fill);
  s.selection = {{1, 1}};
  s.settle();
  ASSERT_EQ(s.h.shapes_of(selected_fill).size(), 1u);
  const Rect slot = *s.region(RegionKind::Chord, 1, 1);
  EXPECT_EQ(s.h.shapes_of(selected_fill)[0].rect, slot.shrink(1));

  s.range = chart_view::MeasureRange{0, 2, false};
  s.settle();
  EXPECT_TRUE(s.h.shapes_of(selected_fill).empty()) << "the range highlight alone";
  const ui::Color32 range_fill = ui::Color32::from_premultiplied(
      chart_view::faded(s.h.context().style().visuals.selection.bg_fill.premultiplied(), 0.45f));
  EXPECT_EQ(s.h.shapes_of(range_fill).size(), 3u);
  // Hovering a chord in the range does not highlight it either.
  s.h.move_to(s.region(RegionKind::Chord, 2, 0)->center());
  s.settle();
  EXPECT_TRUE(s.h.shapes_of(ui::Color32::from_premultiplied(colors.hover_fill)).empty());
  s.h.move_to(s.region(RegionKind::Chord, 5, 0)->center());
  s.settle();
  EXPECT_EQ(s.h.shapes_of(ui::Color32::from_premultiplied(colors.hover_fill)).size(), 1u);
}

TEST(ChordSheet, ThePlayheadLineAndDot) {
  Sheet s;
  s.playhead = chart_view::Playhead{true, 6, 0.25f};
  s.settle();
  const auto layout = s.layout();
  const Rect cell = *s.region(RegionKind::Bar, 6);
  const float inset = std::min(0.2f * layout->bars[6].cell_width, 14.0f);
  const float x = cell.min.x + inset / 4 + 0.25f * (layout->bars[6].cell_width - inset);
  const auto playhead = ui::Color32::from_premultiplied(chart_view::sheet_colors(theme::Theme::Dark).playhead);
  bool line = false, dot = false;
  for (const auto& shape : s.h.shapes()) {
    if (const auto* l = std::get_if<paint::LineSegment>(&shape.shape)) {
      if (ui::Color32::from_premultiplied(l->stroke.color) != playhead) continue;
      line = true;
      EXPECT_FLOAT_EQ(l->points[0].x, x);
      EXPECT_FLOAT_EQ(l->points[1].x, x);
      EXPECT_FLOAT_EQ(l->stroke.width, 1.8f);
      EXPECT_FLOAT_EQ(l->points[1].y, cell.max.y - 3);
    } else if (const auto* c = std::get_if<paint::Circle>(&shape.shape)) {
      if (ui::Color32::from_premultiplied(c->fill) != playhead) continue;
      dot = true;
      EXPECT_FLOAT_EQ(c->center.x, x);
      EXPECT_FLOAT_EQ(c->radius, 3);
      EXPECT_FLOAT_EQ(c->center.y, s.region(RegionKind::Number, 6)->max.y);
    }
  }
  EXPECT_TRUE(line);
  EXPECT_TRUE(dot);
  // A progress past the end stays at the bar's right end.
  s.playhead->progress = 7;
  s.settle();
  const float end = cell.min.x + inset / 4 + (layout->bars[6].cell_width - inset);
  const auto shapes = s.h.shapes_of(playhead);
  ASSERT_FALSE(shapes.empty());
  EXPECT_NEAR(shapes[0].rect.center().x, end, 1e-3);
}

TEST(ChordSheet, TheWheelOverTheSelectedChord) {
  Sheet s;
  s.selection = {{1, 1}};
  s.wheel = chord_controls::QualityWheelFrame{0.35, 0.5, 0.75f};
  s.settle();
  const auto* visual = s.h.context().memory().get_this_frame<chord_controls::QualityWheelVisual>(
      chord_controls::kQualityWheelVisualKey);
  ASSERT_TRUE(visual);
  EXPECT_TRUE(visual->visible);
  EXPECT_EQ(visual->selected_quality, "major");
  EXPECT_FLOAT_EQ(visual->opacity, 0.75f);
  EXPECT_NEAR(visual->rect.center().x, s.region(RegionKind::Chord, 1, 1)->center().x, 1e-3);
  // The wheel asks for its next frame after the frame's delay.
  ASSERT_TRUE(s.h.next_repaint_in());
  EXPECT_NEAR(*s.h.next_repaint_in(), 0.35, 1e-6);
  // The selected chord under it fades out as the wheel fades in.
  const auto fill = chart_view::sheet_colors(theme::Theme::Dark).selected_fill;
  EXPECT_TRUE(s.h.shapes_of(ui::Color32::from_premultiplied(fill)).empty());
  EXPECT_FALSE(s.h.shapes_of(ui::Color32::from_premultiplied(chart_view::faded(fill, 0.25f))).empty());

  // In Zen Mode, or without a frame, no wheel: {"visible": false}.
  s.zen = true;
  s.settle();
  visual = s.h.context().memory().get_this_frame<chord_controls::QualityWheelVisual>(
      chord_controls::kQualityWheelVisualKey);
  ASSERT_TRUE(visual);
  EXPECT_FALSE(visual->visible);
  s.zen = false;
  s.wheel.reset();
  s.settle();
  EXPECT_FALSE(s.h.context().memory().get_this_frame<chord_controls::QualityWheelVisual>(
      chord_controls::kQualityWheelVisualKey)->visible);
  // A frame at opacity 0 still asks for its repaint but draws nothing.
  s.wheel = chord_controls::QualityWheelFrame{0.05, 5, 0};
  s.settle();
  EXPECT_FALSE(s.h.context().memory().get_this_frame<chord_controls::QualityWheelVisual>(
      chord_controls::kQualityWheelVisualKey)->visible);
  ASSERT_TRUE(s.h.next_repaint_in());
  EXPECT_NEAR(*s.h.next_repaint_in(), 0.05, 1e-6);
}

TEST(ChordSheet, ChordSymbolsCentredInTheirSlotsInTheThemesInk) {
  Sheet s;
  s.settle();
  const auto layout = s.layout();
  const Rect slot = *s.region(RegionKind::Chord, 1, 0);
  const auto& symbol = layout->bars[1].chords[0];
  const auto ink = ui::Color32::from_premultiplied(chart_view::sheet_colors(theme::Theme::Dark).ink);
  const Vec2 at = slot.min + Vec2{std::max((slot.width() - symbol.size.x) / 2, 0.0f),
                                  std::max((slot.height() - symbol.size.y) / 2, 0.0f)};
  bool found = false;
  for (const auto& shape : s.h.shapes()) {
    const auto* t = std::get_if<paint::Text>(&shape.shape);
    if (!t || t->layout != symbol.pieces[0].layout) continue;
    found = true;
    EXPECT_EQ(t->pos, at + symbol.pieces[0].offset);
    EXPECT_EQ(ui::Color32::from_premultiplied(t->color), ink);
    EXPECT_EQ(shape.clip, slot);
  }
  EXPECT_TRUE(found);
  // Bar lines: one for a single bar line, two for a double one.
  s.chart.bars[1].barline = model::Barline::Double;
  s.settle();
  const Rect cell = *s.region(RegionKind::Bar, 1);
  int lines = 0;
  for (const auto& shape : s.h.shapes()) {
    const auto* l = std::get_if<paint::LineSegment>(&shape.shape);
    if (!l || ui::Color32::from_premultiplied(l->stroke.color) != ink || !cell.contains(l->points[0])) continue;
    if (l->points[0].x == cell.max.x - 1.25f || l->points[0].x == cell.max.x - 5.25f) ++lines;
  }
  EXPECT_EQ(lines, 2);
}

}  // namespace
