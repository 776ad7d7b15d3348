// One measure of one staff through a pass without a window: what it paints
// and publishes, the pointer editing of notes, rests and the staff area, and
// the measure's context menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "score_view/colors.h"
#include "score_view/measure.h"
#include "score_view/measure_menu.h"
#include "score_view/systems.h"
#include "ui/host.h"

namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;
using notation::NoteDuration;
using paint::Rect;
using paint::Vec2;
using score_view::ScoreAction;
using score_view::ScoreTool;
namespace act = score_view::action;

// Runs the measure painter and its context menu in an off-screen window and checks the shapes, hit
// regions, accessibility nodes and actions that result. A test sets up the chart and edit state,
// runs frames, finds its target through a published region or a node's label, and then sends
// pointer events there. Actions are only collected and not applied to the chart, so notes and
// rests stay in place between clicks. Frames must run between input steps, because a target exists
// only once it has been painted and the reaction to an event shows up in a later frame.
constexpr float kU = 10;
// The staff is four spaces high, so kBottom has to equal kTop + 4 × kU for step_y to match the
// painted lines.
constexpr float kTop = 200, kBottom = 240, kLeft = 100, kRight = 700;

// Replaces the default chart's staves and bars, so the bars start without notes or rests. The
// notation is switched on explicitly.
model::Chart chart_of(std::size_t bars = 2, std::size_t staves = 1) {
  model::Chart c = model::Chart::make_default();
  c.meter = "4/4";
  c.notation.visible = true;
  c.notation.staves.assign(staves, notation::Staff{});
  c.bars.assign(bars, model::Bar{});
  return c;
}

// The spelling keeps the letter while the pitch takes the alteration: step 31 with alteration 1 is
// spelled F and sounds 66.
notation::MidiNote note(std::uint32_t start, std::int16_t step, NoteDuration value = NoteDuration::Quarter,
                        std::uint8_t voice = 0, int alteration = 0) {
  notation::MidiNote n;
  n.start = start;
  n.spelling = step;
  n.pitch = static_cast<std::uint8_t>(score_view::natural_pitch(step) + alteration);
  n.duration = value;
  n.voice = voice;
  return n;
}

// Step 30 lies on the bottom line and each step is half a space upwards, so step 34 gives 240 - 20
// = 220, the middle line. This holds for the treble clef only.
float step_y(int step) { return kBottom - static_cast<float>(step - 30) * kU / 2; }

// Holds the headless host together with everything paint_measure reads or fills. The edit state
// lives across frames, which is what lets a drag or an open menu continue from one frame to the
// next.
struct Measure {
  Measure() : h({.size = {1024, 680}, .fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }, .off_screen = true}) {}

  ui::Headless h;
  model::Chart chart = chart_of();
  score_view::ScoreEditState edit;
  std::size_t measure = 0, staff = 0;
  bool zen = false;
  std::optional<Rect> clip;
  std::vector<HitRegion> regions;
  std::vector<ScoreAction> actions;

  // Built anew from the chart on each call, so a test may change measure or meter between frames.
  // The room above and below is two spaces each, and anchors lie an eighth apart.
  score_view::MeasureFrame frame() const {
    score_view::MeasureFrame f;
    f.left = kLeft;
    f.right = kRight;
    f.top = kTop;
    f.bottom = kBottom;
    f.u = kU;
    f.ticks = chart.measure_ticks_at(measure);
    f.above = 2 * kU;
    f.below = 2 * kU;
    for (std::uint32_t t = 0; t <= f.ticks; t += 240) f.anchors.push_back(t);
    return f;
  }
  // The closure captures this, so the object must outlive it.
  std::function<void(ui::Context&)> view() {
    return ui_test::in_window([this](ui::Context& ctx) {
      // Regions describe one frame and start empty each time. Actions are left alone and pile up
      // over the frames until a test or click() clears them.
      regions.clear();
      // The clip narrows whatever clip is already in force, and the matching pop below must run
      // under the same condition to keep the ImGui stack balanced.
      if (clip) ImGui::PushClipRect(ImVec2(clip->min.x, clip->min.y), ImVec2(clip->max.x, clip->max.y), true);
      score_view::paint_measure(ctx, chart, measure, staff, frame(), edit, zen, regions, actions);
      if (clip) ImGui::PopClipRect();
    });
  }
  ui::FrameOutput frame_once() { return h.frame(view()); }
  void settle() { h.run_until_settled(view(), 32); }
  // Drops earlier actions, lets the pointer rest on the target so that hover is established, then
  // clicks and runs on until the reaction has arrived. The returned list covers everything since
  // the clearing, including anything that hovering alone would emit.
  std::vector<ScoreAction> click(Vec2 p, ui::PointerButton b = ui::PointerButton::Primary) {
    actions.clear();
    settle();
    h.move_to(p);
    settle();
    h.click(p, b);
    settle();
    return actions;
  }
  std::vector<RegionKind> kinds() const {
    std::vector<RegionKind> k;
    for (const auto& r : regions) k.push_back(r.kind);
    return k;
  }
  // Looks a region up by kind and by its index in the bar's list of notes or rests, which is
  // carried in the chord field. Tests that dereference the result rely on a frame having been
  // painted first.
  std::optional<Rect> region(RegionKind kind, std::size_t index) const {
    for (const auto& r : regions) {
      if (r.kind == kind && r.chord == index) return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    return std::nullopt;
  }
  // Compares the complete text of a layout, so a glyph inside a longer string does not count. Text
  // shapes without a layout are skipped.
  std::size_t texts(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& s : h.shapes()) {
      if (const auto* t = std::get_if<paint::Text>(&s.shape); t && t->layout && t->layout->text == text) ++n;
    }
    return n;
  }
  // Copies the shapes of one type out of the last frame in painting order, so an index or back()
  // refers to that order.
  template <class T>
  std::vector<T> shapes() const {
    std::vector<T> out;
    for (const auto& s : h.shapes()) {
      if (const auto* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
  }
  // Returns the first node with exactly this label, or null. The pointer leads into the context's
  // own list, so read what is needed from it before running another frame.
  const ui::AccessNode* node(std::string_view label) {
    for (const auto& n : h.context().accessibility()) {
      if (n.label == label) return &n;
    }
    return nullptr;
  }
};

// Filters by action type and keeps the order. Checking the size of the unfiltered list as well
// shows that no other action came along.
template <class T>
std::vector<T> only(const std::vector<ScoreAction>& actions) {
  std::vector<T> out;
  for (const auto& a : actions) {
    if (const auto* t = std::get_if<T>(&a)) out.push_back(*t);
  }
  return out;
}

// --- What is painted and published ------------------------------------------------------------

TEST(MeasurePaint, AnEmptyStaffShowsItsPlaceholderAndPublishesOnlyTheStaff) {
  Measure m;
  m.frame_once();
  EXPECT_EQ(m.kinds(), std::vector<RegionKind>{RegionKind::Staff});
  const auto muted = score_view::score_colors(theme::Theme::Dark).muted;
  const auto rects = m.shapes<paint::RectShape>();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].fill, muted);
  // The placeholder is centred between 100 and 700, and its middle lies 1.25 spaces below the top
  // line.
  EXPECT_EQ(rects[0].rect.center(), Vec2(400, kTop + 12.5f));
}

TEST(MeasurePaint, AMeasureOffTheClipPublishesNothing) {
  Measure m;
  m.chart.bars[0].notation.notes = {note(0, 30)};
  m.clip = Rect{{0, 400}, {1024, 680}};  // the measure's reach ends at 240 + 50
  m.frame_once();
  EXPECT_TRUE(m.regions.empty());
  EXPECT_TRUE(m.shapes<paint::Path>().empty());
}

// Zen still reports where things are, in the order staff, notes, rests, but ignores input. The
// clicks try a note, the bare staff and the right button in turn, and the edit state must remain
// untouched too.
TEST(MeasurePaint, ZenPublishesEveryRegionButNothingTakesTheClick) {
  Measure m;
  m.zen = true;
  m.edit.tool = ScoreTool::Select;
  m.chart.bars[0].notation.notes = {note(0, 30)};
  m.chart.bars[0].notation.rests = {{0, 0, 480, NoteDuration::Quarter}};
  m.frame_once();
  EXPECT_EQ(m.kinds(), (std::vector<RegionKind>{RegionKind::Staff, RegionKind::Note, RegionKind::Rest}));
  const Rect head = *m.region(RegionKind::Note, 0);
  EXPECT_TRUE(m.click(head.center()).empty());
  EXPECT_TRUE(m.click({600, kTop + 5}).empty());
  EXPECT_TRUE(m.click({600, kTop + 5}, ui::PointerButton::Secondary).empty());
  EXPECT_FALSE(m.edit.popover_anchor);
  EXPECT_FALSE(m.edit.selected_note);
}

TEST(MeasurePaint, TwoVoicesPutTheirRestsAboveAndBelowTheMiddle) {
  Measure m;
  // The first field of a rest is its voice and the third its start. Both rests start at 0, so
  // without the offset of 1.9 spaces they would lie on top of each other.
  m.chart.bars[0].notation.rests = {{0, 0, 0, NoteDuration::Quarter}, {1, 0, 0, NoteDuration::Quarter}};
  m.frame_once();
  const float middle = (kTop + kBottom) / 2;
  EXPECT_FLOAT_EQ(m.region(RegionKind::Rest, 0)->center().y, middle - 19);
  EXPECT_FLOAT_EQ(m.region(RegionKind::Rest, 1)->center().y, middle + 19);
}

// A note on a line has its dot raised into the space above, while a note in a space keeps the dot
// at its own height. Steps 30 and 31 therefore both end up with a dot at y 235.
TEST(MeasurePaint, DotsSitInTheSpaceOfTheirNote) {
  for (const auto& [step, dy] : {std::pair{30, -5.0f}, std::pair{31, 0.0f}}) {
    Measure m;
    m.chart.bars[0].notation.notes = {note(0, static_cast<std::int16_t>(step), NoteDuration::DottedQuarter)};
    m.frame_once();
    const auto circles = m.shapes<paint::Circle>();
    // Circles serve other purposes as well, so the dot is recognised by its radius of 1.4.
    const auto dot = std::find_if(circles.begin(), circles.end(), [](const paint::Circle& c) { return std::abs(c.radius - 1.4f) < 1e-4f; });
    ASSERT_NE(dot, circles.end());
    EXPECT_FLOAT_EQ(dot->center.y, step_y(step) + dy) << "step " << step;
  }
}

TEST(MeasurePaint, ATieIntoTheNextMeasureIsSplitAtTheBarLine) {
  Measure m;
  // A quarter at 1440 ends at 1920, exactly at the bar line, so its tie has to continue into the
  // next bar.
  auto tied = note(1440, 30);
  tied.tie = true;
  m.chart.bars[0].notation.notes = {tied};
  m.chart.bars[1].notation.notes = {note(0, 30)};
  m.frame_once();
  auto curves = m.shapes<paint::CubicBezier>();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_FLOAT_EQ(curves[0].points[3].x, kRight);
  // The same chart is now painted as its second measure. The tie flag sits on the note in the bar
  // before, so the painter has to look back to draw this half, which ends 3.5 short of the head.
  m.measure = 1;
  m.frame_once();
  curves = m.shapes<paint::CubicBezier>();
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_FLOAT_EQ(curves[0].points[0].x, kLeft);
  EXPECT_FLOAT_EQ(curves[0].points[3].x, score_view::tick_to_x(m.frame(), 0) - 3.5f);
}

// Voice 1 reaches F♯4 after voice 0 has already written that sharp. With a memory shared between
// the voices its sign would be missing and the count would be 2 instead of 3.
TEST(MeasurePaint, EachVoiceKeepsItsOwnAccidentals) {
  Measure m;
  // Voice 0: F♯4 F♯4 F♯5 F4; voice 1: F♯4. Sharps: two in voice 0 and one in voice 1; one natural.
  m.chart.bars[0].notation.notes = {note(0, 31, NoteDuration::Quarter, 0, 1),   note(480, 31, NoteDuration::Quarter, 0, 1),
                                    note(960, 38, NoteDuration::Quarter, 0, 1), note(1440, 31, NoteDuration::Quarter, 0, 0),
                                    note(0, 24, NoteDuration::Quarter, 1, 0),   note(480, 31, NoteDuration::Quarter, 1, 1)};
  m.frame_once();
  EXPECT_EQ(m.texts("\uE262"), 3u);
  EXPECT_EQ(m.texts("\uE261"), 1u);
}

TEST(MeasurePaint, TheSelectedNoteIsAccentedWithItsHalo) {
  Measure m;
  m.chart.bars[0].notation.notes = {note(0, 30), note(480, 32)};
  // The second number is the note's index in the bar, so this selects the note at 480.
  m.edit.selected_note = score_view::NotationRef{0, 1};
  m.frame_once();
  const auto accent = score_view::score_colors(theme::Theme::Dark).accent;
  const auto circles = m.shapes<paint::Circle>();
  // Quarter notes have no dots, so the only circle is the halo, and the unselected note must not
  // have one.
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_FLOAT_EQ(circles[0].radius, 9.6f);
  EXPECT_EQ(circles[0].fill, score_view::at_opacity(accent, 13));
  const auto heads = m.shapes<paint::Path>();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[0].fill, accent);
  EXPECT_EQ(heads[1].fill, accent);
}

// --- Pointer editing -----------------------------------------------------------------------------

TEST(MeasureEdit, ANoteClickSelectsAndTheEraseToolRemovesWithoutSelecting) {
  Measure m;
  m.chart.bars[0].notation.notes = {note(480, 30)};
  m.frame_once();
  const Vec2 head = m.region(RegionKind::Note, 0)->center();
  m.edit.tool = ScoreTool::Select;
  // The staff lies under the note and has its own click action. The missing SelectChord shows that
  // the note alone took the click.
  auto a = m.click(head);
  ASSERT_EQ(only<act::SelectNote>(a).size(), 1u);
  EXPECT_TRUE(only<act::SelectChord>(a).empty());
  // The painter itself writes the selected note into the edit state, besides emitting the action.
  EXPECT_EQ(m.edit.selected_note, (score_view::NotationRef{0, 0}));

  m.edit.selected_note.reset();
  m.edit.tool = ScoreTool::Erase;
  // The same position still works, since the first click changed the selection but not the chart.
  a = m.click(head);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(only<act::RemoveNote>(a).size(), 1u);
  EXPECT_FALSE(m.edit.selected_note);

  // An Erase drag on the note does nothing at all.
  m.actions.clear();
  m.h.press(head);
  m.h.move_to(head + Vec2{0, -30});
  m.h.release(head + Vec2{0, -30});
  m.settle();
  EXPECT_TRUE(only<act::RemoveNote>(m.actions).empty());
  EXPECT_TRUE(only<act::MoveNoteToStep>(m.actions).empty());
  EXPECT_FALSE(m.edit.note_drag);
}

// With the Draw tool a note of another voice lets the click through to the staff, so a second
// voice can be entered right on top of it.
TEST(MeasureEdit, NotesOfOtherVoicesDoNotTakeTheDrawToolsClick) {
  Measure m;
  m.chart.bars[0].notation.notes = {note(480, 30, NoteDuration::Quarter, 1)};
  m.edit.tool = ScoreTool::Draw;
  m.edit.voice = 0;
  m.frame_once();
  const Vec2 head = m.region(RegionKind::Note, 0)->center();
  const auto a = m.click(head);
  EXPECT_TRUE(only<act::SelectNote>(a).empty());
  ASSERT_EQ(only<act::InsertNote>(a).size(), 1u);
  EXPECT_EQ(only<act::InsertNote>(a)[0].note.voice, 0);
}

TEST(MeasureEdit, StaffClicksByTool) {
  Measure m;
  // Two units right of the position of tick 960, so the insert has to snap back to 960 instead of
  // hitting it exactly.
  const Vec2 empty{score_view::tick_to_x(m.frame(), 960) + 2, step_y(32)};
  m.edit.tool = ScoreTool::Select;
  auto a = m.click(empty);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(only<act::SelectChord>(a)[0].bar, 0u);

  m.edit.tool = ScoreTool::Draw;
  a = m.click(empty);
  ASSERT_EQ(only<act::InsertNote>(a).size(), 1u);
  const auto inserted = only<act::InsertNote>(a)[0].note;
  EXPECT_EQ(inserted.start, 960u);
  EXPECT_EQ(inserted.spelling, std::optional<std::int16_t>(32));
  // Step 32 is four letters above C4, so the pitch is 60 + 7 = 67.
  EXPECT_EQ(inserted.pitch, 67);  // G4
  EXPECT_EQ(inserted.velocity, 96);

  // Shift turns a Draw click into a selection. The modifiers persist in the host, so they are
  // cleared again straight after the click.
  m.h.set_modifiers({.shift = true});
  a = m.click(empty);
  m.h.set_modifiers({});
  EXPECT_EQ(only<act::SelectChord>(a).size(), 1u);
  EXPECT_TRUE(only<act::InsertNote>(a).empty());
}

// Two kinds of snap targets are tried: the end of a note, at 360, and the start of an existing
// chord, at 960. Both clicks land to the right of the target, by 8.5 and 10.
TEST(MeasureEdit, TheDrawToolSnapsToAnEndAndToAChord) {
  Measure m;
  m.edit.tool = ScoreTool::Draw;
  // A dotted eighth from 0 ends at 360, off the quarter grid.
  m.chart.bars[0].notation.notes = {note(0, 30, NoteDuration::DottedEighth), note(960, 30)};
  const auto f = m.frame();
  const float end_x = score_view::tick_to_x(f, 360);
  auto a = m.click({end_x + 8.5f, step_y(34)});
  ASSERT_EQ(only<act::InsertNote>(a).size(), 1u);
  EXPECT_EQ(only<act::InsertNote>(a)[0].note.start, 360u);
  const float chord_x = score_view::tick_to_x(f, 960);
  a = m.click({chord_x + 10.0f, step_y(36)});
  ASSERT_EQ(only<act::InsertNote>(a).size(), 1u);
  EXPECT_EQ(only<act::InsertNote>(a)[0].note.start, 960u);
}

TEST(MeasureEdit, ThePreviewShowsTheCheckAndTheCursor) {
  Measure m;
  m.edit.tool = ScoreTool::Draw;
  // The half rest covers ticks 960 to 1920, so 480 is free and 1440 falls inside it.
  m.chart.bars[0].notation.rests = {{0, 0, 960, NoteDuration::Half}};
  const auto f = m.frame();
  m.h.move_to({score_view::tick_to_x(f, 480), step_y(34)});
  m.settle();
  EXPECT_EQ(m.h.cursor(), ui::Cursor::Crosshair);
  const auto good = m.shapes<paint::Path>();
  ASSERT_FALSE(good.empty());
  m.h.move_to({score_view::tick_to_x(f, 1440), step_y(34)});  // over the rest
  m.settle();
  EXPECT_EQ(m.h.cursor(), ui::Cursor::NotAllowed);
  const auto bad = m.shapes<paint::Path>();
  ASSERT_FALSE(bad.empty());
  // The last path painted is compared in both frames; its fill has to change with the outcome of
  // the check.
  EXPECT_NE(good.back().fill, bad.back().fill);
}

// At one point per space a step is half a point, so 20 points below the bottom line means 40 steps
// down. Step -7 would lie 12.5 points below the line, and anything lower has no pitch to insert.
TEST(MeasureEdit, NoPreviewBelowTheLowestPitch) {
  // A bass staff at a staff space of one point, with room below it that
  // reaches under C-1 (step -7, pitch 0).
  Measure tiny;
  tiny.edit.tool = ScoreTool::Draw;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    score_view::MeasureFrame g = tiny.frame();
    g.u = 1;
    g.top = 300;
    g.bottom = 304;
    // The pointer sits 20 points below the staff, so the room has to reach past it; otherwise the
    // lack of a preview would only mean that the pointer had left the measure.
    g.below = 100;
    g.clef_offset = 18;
    score_view::paint_measure(ctx, tiny.chart, 0, 0, g, tiny.edit, false, tiny.regions, tiny.actions);
  });
  tiny.h.move_to({400, 304 + 20});  // step 18 - 40 = -22: below pitch 0
  tiny.h.run_until_settled(view, 16);
  EXPECT_TRUE(tiny.shapes<paint::Path>().empty());
  EXPECT_EQ(tiny.h.cursor(), ui::Cursor::Default);
  tiny.h.click({400, 324});
  tiny.h.run_until_settled(view, 16);
  EXPECT_TRUE(only<act::InsertNote>(tiny.actions).empty());
}

// The vertical distance is divided by half a space, 5, and rounded: -2.4 gives 0.48 and stays put,
// -2.6 gives 0.52 and goes up one to 31, and 11 gives 2.2 and goes down two to 28. A drag that
// ends on its own step emits no move.
TEST(MeasureEdit, DraggingANoteMovesItByHalfSpaces) {
  struct Case {
    float dy;
    std::optional<std::int16_t> step;
  };
  const Case cases[] = {{-2.4f, std::nullopt}, {-2.6f, 31}, {-20, 34}, {11, 28}, {0, std::nullopt}};
  for (const Case& c : cases) {
    Measure m;
    m.edit.tool = ScoreTool::Select;
    m.chart.bars[0].notation.notes = {note(480, 30)};
    m.frame_once();
    const Vec2 head = m.region(RegionKind::Note, 0)->center();
    m.settle();
    m.h.move_to(head);
    m.settle();
    m.h.press(head);
    m.settle();
    // Going sideways first starts the drag without changing the step, so even the small vertical
    // distances are tested inside a running drag.
    m.h.move_to(head + Vec2{20, 0});  // past the drag threshold, no vertical move
    m.settle();
    ASSERT_TRUE(m.edit.note_drag) << c.dy;
    m.h.move_to(head + Vec2{20, c.dy});
    m.settle();
    m.h.release(head + Vec2{20, c.dy});
    m.settle();
    EXPECT_FALSE(m.edit.note_drag);
    const auto moves = only<act::MoveNoteToStep>(m.actions);
    if (c.step) {
      ASSERT_EQ(moves.size(), 1u) << c.dy;
      EXPECT_EQ(moves[0].step, *c.step) << c.dy;
    } else {
      EXPECT_TRUE(moves.empty()) << c.dy;
    }
    // Expected for every case, with or without a move: dragging a note also selects it, exactly
    // once.
    EXPECT_EQ(only<act::SelectNote>(m.actions).size(), 1u);
  }
}

// From step 65 the pointer asks for 66, 67 and on up to 71. The drag has to stay at 67, pitch 127,
// the top of the MIDI range, and releasing must deliver that step and not the one under the
// pointer.
TEST(MeasureEdit, ADragStopsAtTheHighestPitch) {
  Measure m;
  m.edit.tool = ScoreTool::Select;
  m.chart.bars[0].notation.notes = {note(480, 65)};  // E9; G9 (step 67) is pitch 127
  m.frame_once();
  const Vec2 head = m.region(RegionKind::Note, 0)->center();
  m.h.move_to(head);
  m.h.press(head);
  m.h.move_to(head + Vec2{20, 0});
  m.settle();
  for (float dy = -5; dy >= -30; dy -= 5) {  // up one step a frame, two past the top
    m.h.move_to(head + Vec2{20, dy});
    m.settle();
  }
  ASSERT_TRUE(m.edit.note_drag);
  EXPECT_EQ(m.edit.note_drag->step, 67);
  m.h.release(head + Vec2{20, -30});
  m.settle();
  ASSERT_EQ(only<act::MoveNoteToStep>(m.actions).size(), 1u);
  EXPECT_EQ(only<act::MoveNoteToStep>(m.actions)[0].step, 67);
}

TEST(MeasureEdit, NotesAndRestsTellWhatTheyAre) {
  Measure m;
  m.edit.tool = ScoreTool::Select;
  m.chart.bars[0].notation.notes = {note(0, 31, NoteDuration::DottedQuarter, 0, 1)};
  m.chart.bars[0].notation.rests = {{0, 0, 960, NoteDuration::Half}};
  m.frame_once();
  // Measures and staves are numbered from 1 in labels, while the indices in the chart start at 0.
  EXPECT_NE(m.node("Note F\u266F4, measure 1, staff 1"), nullptr);
  const Vec2 rest = m.region(RegionKind::Rest, 0)->center();
  auto a = m.click(rest);
  ASSERT_EQ(only<act::SelectRest>(a).size(), 1u);
  EXPECT_FALSE(m.edit.selected_rest);  // the editor sets it
  m.edit.tool = ScoreTool::Erase;
  a = m.click(rest);
  EXPECT_EQ(only<act::RemoveRest>(a).size(), 1u);
}

// The pointer moves 40 sideways over bare staff, enough to count as a drag. A plain click there
// would select a chord instead.
TEST(MeasureEdit, ADragOnTheStaffSelectsTheMeasure) {
  Measure m;
  m.edit.tool = ScoreTool::Select;
  m.settle();
  m.h.move_to({300, kTop + 5});
  m.h.press({300, kTop + 5});
  m.h.move_to({340, kTop + 5});
  m.settle();
  m.h.release({340, kTop + 5});
  m.settle();
  EXPECT_EQ(only<act::SelectMeasure>(m.actions).size(), 1u);
}

// --- The context menu ---------------------------------------------------------------------------

struct MenuCase {
  const char* name;
  std::size_t staves;
  std::optional<std::size_t> staff;  // none: the header
  std::vector<std::string> review;
  std::vector<std::string> rows;     // the rows' labels, in order
};

// Opens the menu on a bare host rectangle instead of a painted staff, so that it can also be tried
// as the header, where no staff is given. The chart has three bars and the menu belongs to the
// middle one, hence the title Measure 2.
struct Menu {
  Menu(std::size_t staves, std::optional<std::size_t> staff) : staff(staff) {
    m.chart = chart_of(3, staves);
  }
  Measure m;
  // This is the staff handed to the menu; the staff inside m plays no part here.
  std::optional<std::size_t> staff;
  std::function<void(ui::Context&)> view() {
    return ui_test::in_window([this](ui::Context& ctx) {
      const ui::Response r = ui::interact(ctx, ui::widget_id("menu_host"), Rect{{100, 100}, {400, 200}},
                                          ui::Sense::click_only());
      score_view::context_menu(ctx, r, m.chart, 1, staff, m.edit, m.actions);
    });
  }
  void settle() { m.h.run_until_settled(view(), 32); }
  void open(Vec2 at = {150, 150}) {
    // The host must have been laid out once before it can receive the right click, and the default
    // position lies within it.
    settle();
    m.h.move_to(at);
    m.h.click(at, ui::PointerButton::Secondary);
    settle();
  }
  // Keeps the order of the accessibility list, which the tests compare row by row.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& n : m.h.context().accessibility()) {
      if (n.id == 0 || n.role == ui::Role::Menu || n.role == ui::Role::Button) out.push_back(n.label);
    }
    return out;
  }
  // Hovering over the parent row and running frames opens a submenu, and only then does the wanted
  // row exist. If a label is not found the result is empty, so callers check the size or use at().
  std::vector<ScoreAction> choose(std::string_view label, std::string_view submenu = {}) {
    m.actions.clear();
    if (!submenu.empty()) {
      const auto* s = m.node(submenu);
      if (!s) return {};
      m.h.move_to(s->rect.center());
      settle();
    }
    const auto* item = m.node(label);
    if (!item) return {};
    const Vec2 at = item->rect.center();
    m.h.move_to(at);
    settle();
    m.h.click(at);
    settle();
    return m.actions;
  }
  // Add staff appears in the menu at every place tested, which makes its presence a sign that the
  // menu is open.
  bool open_now() { return m.node("Add staff") != nullptr; }
};

// Only the start and the end of the list vary. The header of several staves offers the clef as a
// submenu, without the ellipsis, because a staff has yet to be chosen; Remove this staff needs
// both a given staff and more than one of them.
TEST(MeasureMenu, RowsByPlace) {
  const std::vector<std::string> tail = {"Change key signature\u2026", "Change time signature\u2026",
                                         "Start repeat  \u2551:",      "End repeat  :\u2551",
                                         "Ending",                      "Edit section\u2026",
                                         "Add staff"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> end = {}) {
    head.insert(head.end(), tail.begin(), tail.end());
    head.insert(head.end(), end.begin(), end.end());
    return head;
  };
  const MenuCase cases[] = {
      {"no reviews, one staff, on the staff", 1, 0, {}, with({"Measure 2", "Change clef\u2026"})},
      {"two reviews", 1, 0, {"Wrong key", "Check bar"},
       with({"Measure 2", "Wrong key", "Check bar", "Mark as reviewed", "Change clef\u2026"})},
      {"header of one staff", 1, std::nullopt, {}, with({"Measure 2", "Change clef\u2026"})},
      {"header of three staves", 3, std::nullopt, {}, with({"Measure 2", "Change clef"})},
      {"second of three staves", 3, 1, {}, with({"Measure 2", "Change clef\u2026"}, {"Remove this staff"})},
  };
  for (const MenuCase& c : cases) {
    Menu menu(c.staves, c.staff);
    menu.m.chart.bars[1].notation.review = c.review;
    menu.open();
    EXPECT_EQ(menu.rows(), c.rows) << c.name;
  }
}

TEST(MeasureMenu, ChoicesAppendTheirActionsAndClose) {
  {
    Menu menu(1, std::nullopt);
    menu.open();
    const auto a = menu.choose("Change clef\u2026");
    ASSERT_EQ(a.size(), 1u);
    // Opened from the header no staff is given, and the action falls back to staff 0.
    EXPECT_EQ(std::get<act::EditClef>(a[0]).staff, 0u);
    EXPECT_FALSE(menu.open_now());
  }
  {
    Menu menu(3, std::nullopt);
    menu.open();
    // The label counts from 1, so Staff 2 has to arrive as index 1.
    auto a = menu.choose("Staff 2", "Change clef");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(std::get<act::EditClef>(a[0]).bar, 1u);
    EXPECT_EQ(std::get<act::EditClef>(a[0]).staff, 1u);
    EXPECT_FALSE(menu.open_now()) << "a submenu choice closes the whole menu";
    menu.open();
    a = menu.choose("Change key signature\u2026");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(std::get<act::EditKey>(a[0]).staff, 0u);
  }
  {
    Menu menu(3, 1);
    menu.open();
    auto a = menu.choose("Change key signature\u2026");
    EXPECT_EQ(std::get<act::EditKey>(a.at(0)).staff, 1u);
    menu.open();
    a = menu.choose("Remove this staff");
    EXPECT_EQ(std::get<act::RemoveStaff>(a.at(0)).staff, 1u);
  }
  {
    Menu menu(8, 0);
    menu.open();
    const auto a = menu.choose("Add staff");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::AddStaff>(a[0]));
  }
}

TEST(MeasureMenu, RepeatsAndEndingsShowTheirStateAndCarryTheNewValue) {
  Menu menu(1, 0);
  menu.m.chart.bars[1].notation.repeatStart = true;
  menu.m.chart.bars[1].notation.ending = 3;
  menu.open();
  EXPECT_EQ(menu.m.node("Start repeat  \u2551:")->selected, std::optional(true));
  EXPECT_EQ(menu.m.node("End repeat  :\u2551")->selected, std::optional(false));
  auto a = menu.choose("Start repeat  \u2551:");
  // The repeat is on, so choosing the row carries the opposite value. The chart itself stays as it
  // was.
  EXPECT_EQ(std::get<act::SetRepeatStart>(a.at(0)).on, false);

  menu.open();
  menu.m.h.move_to(menu.m.node("Ending")->rect.center());
  menu.settle();
  EXPECT_EQ(menu.m.node("Ending 3")->selected, std::optional(true));
  EXPECT_EQ(menu.m.node("No ending")->selected, std::optional(false));
  a = menu.choose("Ending 3", "Ending");
  // Choosing the ending already in force sends the same number again; unlike the repeats, it does
  // not toggle.
  EXPECT_EQ(std::get<act::SetEnding>(a.at(0)).ending, std::optional<std::uint8_t>(3));

  // An ending beyond the eight on offer is valid in the chart but matches no row. Neither a number
  // nor No ending may be marked then, as that would misreport the bar.
  menu.m.chart.bars[1].notation.ending = 12;
  menu.open();
  menu.m.h.move_to(menu.m.node("Ending")->rect.center());
  menu.settle();
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(menu.m.node("Ending " + std::to_string(k))->selected, std::optional(false));
  EXPECT_EQ(menu.m.node("No ending")->selected, std::optional(false));
  EXPECT_EQ(menu.m.node("Ending 9"), nullptr);
}

// The anchor is a rectangle without extent at the pointer, so minimum and maximum are equal. It
// has to follow the second right click and not keep the first position.
TEST(MeasureMenu, EachRightClickMovesTheAnchor) {
  Menu menu(1, 0);
  menu.open({150, 150});
  EXPECT_EQ(menu.m.edit.popover_anchor, (Rect{{150, 150}, {150, 150}}));
  menu.m.h.click({10, 10});  // closes the menu, chooses nothing
  menu.settle();
  menu.open({320, 180});
  EXPECT_EQ(menu.m.edit.popover_anchor, (Rect{{320, 180}, {320, 180}}));
}

// Here the menu comes from paint_measure itself, which shows that the staff area passes its own
// staff on: with two staves, the row for removing one appears.
TEST(MeasureMenu, TheStaffAreaCarriesTheMenu) {
  Measure m;
  m.chart = chart_of(2, 2);
  m.staff = 1;
  m.click({300, kTop + 5}, ui::PointerButton::Secondary);
  EXPECT_NE(m.node("Remove this staff"), nullptr);
  EXPECT_EQ(m.edit.popover_anchor, (Rect{{300, kTop + 5}, {300, kTop + 5}}));
}

}  // namespace
