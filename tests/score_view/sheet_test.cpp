// The score view through a pass without a window: what the sheet publishes,
// its reveals, the systems' regions and clicks, and what they paint.
#include "score_view/notation_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "chart_view/playhead.h"
#include "chord_controls/wheel_overlay.h"
#include "score_view/colors.h"
#include "score_view/layout.h"
#include "ui/host.h"

namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;
using paint::Rect;
using paint::Vec2;
using score_view::ScoreAction;
namespace act = score_view::action;

ui::FontSetup embedded_fonts() {
  return [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
}

// Each measure holds one four-beat chord and no notes. The fixed row length puts measure m in
// system m / per_row, so with the default of 4 measure 4 opens the second system; many tests below
// rely on that.
model::Chart chart_of(std::size_t bars, std::size_t per_row = 4, std::size_t staves = 1) {
  model::Chart c = model::Chart::make_default();
  c.meter = "4/4";
  c.fixedBarsPerRow = true;
  c.barsPerRow = static_cast<std::uint8_t>(per_row);
  c.notation.visible = true;
  c.notation.staves.assign(staves, notation::Staff{});
  c.bars.clear();
  for (std::size_t i = 0; i < bars; ++i) {
    model::Bar b;
    b.varovi.push_back(model::Chord::make("C", "major", 4));
    c.bars.push_back(std::move(b));
  }
  return c;
}

// Drives the sheet without a window. A test changes the public fields between frames, and the next
// pass reads them as they are then. The actions, the scroll and, through the context, the regions
// and shapes of the passes can be looked at afterwards.
struct Score {
  explicit Score(Vec2 size = {1000, 700}, bool off_screen = true)
      : h({.size = size, .fonts = embedded_fonts(), .off_screen = off_screen}) {}

  ui::Headless h;
  model::Chart chart = chart_of(12);
  score_view::ScoreEditState edit;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  std::optional<chart_view::MeasureRange> range;
  bool zen = false;
  std::optional<chart_view::Playhead> playhead;
  // One entry per pass, since a click may be answered some frames after it was sent. It grows
  // until a test clears it.
  std::vector<std::vector<ScoreAction>> frames;
  float scroll = 0;

  std::function<void(ui::Context&)> view() {
    // The closure holds this Score by pointer, so the object must stay where it is while the view
    // is in use.
    return ui_test::in_window([this](ui::Context& ctx) {
      // Stored before the sheet runs, so that this pass already finds it. Resetting the field
      // later does not remove an entry that was stored.
      if (playhead) ctx.memory().put(chart_view::kPlayheadKey, *playhead);
      auto out = score_view::notation_sheet(ctx, chart, edit, selection, range, zen, 0);
      frames.push_back(std::move(out.actions));
      scroll = out.scroll;
    });
  }
  void frame() { h.frame(view()); }
  void settle() { h.run_until_settled(view(), 64); }
  // Frames until the scroll animation has ended.
  void settle_in_time() {
    settle();
    for (int i = 0; i < 2; ++i) {
      h.advance(1);
      settle();
    }
  }
  std::vector<ScoreAction> all_actions() const {
    std::vector<ScoreAction> all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
  }
  // Clears the earlier frames first, so the result holds just what this click caused. The clock is
  // left to the caller: advancing 1 between two clicks keeps them apart, 0.1 makes them a double
  // click.
  std::vector<ScoreAction> click_and_settle(Vec2 p) {
    frames.clear();
    h.click(p);
    settle();
    return all_actions();
  }
  std::vector<HitRegion> regions() { return chart_view::chart_hit_regions(h.context()); }
  // Without an index this matches only regions that carry none. For clefs, keys, time signatures
  // and staff buttons the index is the staff, for chords the chord. An empty result means no such
  // region was published, which is how the tests see that a measure is out of view.
  std::optional<Rect> region(RegionKind kind, std::size_t bar, std::optional<std::size_t> index = {}) {
    for (const HitRegion& r : regions()) {
      if (r.kind == kind && r.bar == bar && r.chord == index) return Rect::from_min_size({r.x, r.y}, {r.width, r.height});
    }
    return std::nullopt;
  }
  std::size_t count(RegionKind kind) {
    const auto all = regions();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const HitRegion& r) { return r.kind == kind; }));
  }
  // The texts the last frame painted, with where they stand.
  std::vector<std::pair<std::string, Vec2>> texts() const {
    std::vector<std::pair<std::string, Vec2>> out;
    for (const auto& s : h.shapes()) {
      if (const auto* t = std::get_if<paint::Text>(&s.shape); t && t->layout) out.emplace_back(t->layout->text, t->pos);
    }
    return out;
  }
  bool painted_text(std::string_view text) const {
    for (const auto& [t, pos] : texts()) {
      if (t == text) return true;
    }
    return false;
  }
  template <class T>
  std::vector<T> shapes() const {
    std::vector<T> out;
    for (const auto& s : h.shapes()) {
      if (const auto* t = std::get_if<T>(&s.shape)) out.push_back(*t);
    }
    return out;
  }
  // Falls back to a default layout when none was kept. A test that needs to know whether there was
  // one has to ask kept_layout itself.
  score_view::ScoreLayout layout() {
    const auto kept = score_view::kept_layout(h.context().memory());
    return kept ? *kept : score_view::ScoreLayout{};
  }
};

// The tests that compare against these colours leave the context's theme as it is.
const score_view::ScoreColors kDark = score_view::score_colors(theme::Theme::Dark);

// --- The sheet's pass -------------------------------------------------------------------------

TEST(NotationSheet, PendingTranscriptionShowsOnlyTheNotice) {
  Score s;
  notation::ScoreSource source;
  // Pending wins over the error state set next to it: the sheet stops at the notice, and the
  // error's status and message appear inside it.
  source.transcription_pending = true;
  source.import_state = notation::ImportState{notation::ImportState::Error};
  source.import_error = "The scan was unreadable.";
  s.chart.notation.source = source;
  s.chart.bars[1].notation.review = {"Check the tie"};
  s.chart.bars[4].notation.review = {"Beam?", "Rest count"};
  s.settle();
  const ui::Memory& memory = s.h.context().memory();
  // A list stored in this frame but empty differs from no list: clicks and tests see no regions,
  // rather than those of an earlier pass. The entries checked below are absent altogether.
  const auto* regions = memory.get_this_frame<std::vector<HitRegion>>(chart_view::kHitRegionsKey);
  ASSERT_TRUE(regions);
  EXPECT_TRUE(regions->empty());
  EXPECT_FALSE(memory.get<std::optional<score_view::NotationRef>>(score_view::kRevealedSelectionKey));
  EXPECT_FALSE(memory.get<chord_controls::QualityWheelVisual>(chord_controls::kQualityWheelVisualKey));
  EXPECT_FALSE(score_view::kept_layout(memory)) << "no layout either";
  EXPECT_EQ(s.scroll, 0);
  for (const char* t : {"Open original", "Error \u00b7 original retained",
                        "The original is available. Retry recognition from the file menu.",
                        "The scan was unreadable.", "Check the tie", "Beam?", "Rest count"}) {
    EXPECT_TRUE(s.painted_text(t)) << t;
  }
}

TEST(NotationSheet, EveryPassStoresTheRevealAndWheelEntries) {
  for (const bool zen : {false, true}) {
    Score s;
    s.zen = zen;
    // The selected reference names note 0 of measure 2, so that note has to exist.
    s.chart.bars[2].notation.notes = {notation::MidiNote{}};
    s.edit.selected_note = score_view::NotationRef{2, 0};
    s.frame();
    const ui::Memory& memory = s.h.context().memory();
    // Two levels of empty: a null pointer means this pass stored nothing, an empty optional that
    // it stored the absence of a selection. The wheel's entry works alike, present but not
    // visible.
    const auto* stored = memory.get_this_frame<std::optional<score_view::NotationRef>>(score_view::kRevealedSelectionKey);
    ASSERT_TRUE(stored) << zen;
    EXPECT_EQ(*stored, s.edit.selected_note);
    const auto* wheel = memory.get_this_frame<chord_controls::QualityWheelVisual>(chord_controls::kQualityWheelVisualKey);
    ASSERT_TRUE(wheel);
    EXPECT_FALSE(wheel->visible);
    EXPECT_FALSE(s.regions().empty());
  }
}

// 40 one-measure systems in a short window: a selection far down scrolls there.
TEST(NotationSheet, AChangedChartSelectionIsRevealedOnce) {
  Score s({900, 400});
  s.chart = chart_of(40, 1);
  s.settle_in_time();
  ASSERT_TRUE(s.region(RegionKind::Bar, 0));
  s.selection = {{30, 0}};
  s.settle_in_time();
  EXPECT_TRUE(s.region(RegionKind::Bar, 30)) << "scrolled to the selected measure";
  EXPECT_FALSE(s.region(RegionKind::Bar, 0));
  EXPECT_GT(s.scroll, 0);

  // Scrolled back by hand, the same selection stays where the user put it.
  s.h.move_to({400, 200});
  for (int i = 0; i < 40; ++i) s.h.push(ui::Event::wheel({0, 20}));
  s.settle_in_time();
  EXPECT_TRUE(s.region(RegionKind::Bar, 0));
  EXPECT_FALSE(s.region(RegionKind::Bar, 30));

  // A drag in progress reveals nothing; a new selection is revealed.
  s.range = chart_view::MeasureRange{31, 31, true};
  s.selection = {{31, 0}};
  s.settle_in_time();
  EXPECT_FALSE(s.region(RegionKind::Bar, 31));
  s.range.reset();
  s.selection = {{32, 0}};
  s.settle_in_time();
  EXPECT_TRUE(s.region(RegionKind::Bar, 32));
}

TEST(NotationSheet, ANewlySelectedNoteIsRevealedOutsideZenMode) {
  // The note lies far below the window, so whether its measure has a region tells whether the
  // sheet scrolled.
  for (const bool zen : {false, true}) {
    Score s({900, 400});
    s.chart = chart_of(40, 1);
    s.zen = zen;
    notation::MidiNote n;
    n.start = 960;
    s.chart.bars[25].notation.notes = {n};
    s.settle_in_time();
    s.edit.selected_note = score_view::NotationRef{25, 0};
    s.settle_in_time();
    EXPECT_EQ(s.region(RegionKind::Bar, 25).has_value(), !zen) << zen;
  }
}

// The last revealed selection and the scroll belong to a context's memory. If they were shared,
// running the second sheet would move the first one or make its old selection look new.
TEST(NotationSheet, ASecondContextRunsTheSheetOnItsOwn) {
  Score window({900, 400});
  window.chart = chart_of(40, 1);
  window.selection = {{30, 0}};
  window.settle_in_time();
  ASSERT_TRUE(window.region(RegionKind::Bar, 30));
  const auto before = window.regions();

  // The export pass: Zen Mode, nothing selected, a memory of its own.
  Score exported({900, 400});
  exported.chart = window.chart;
  exported.zen = true;
  exported.settle_in_time();
  EXPECT_TRUE(exported.region(RegionKind::Bar, 0));
  EXPECT_FALSE(exported.region(RegionKind::Bar, 30));
  EXPECT_TRUE(exported.all_actions().empty());
  EXPECT_EQ(window.regions(), before);

  // The window's next pass sees its own last selection: no second reveal.
  window.frame();
  EXPECT_EQ(window.regions(), before);
}

// --- Systems and headers ------------------------------------------------------------------------

TEST(ScoreSystems, RegionsOfTheVisibleSystemsOnly) {
  // Two staves make the systems tall enough for the third to start below a window 300 high.
  Score s({1000, 300});
  s.chart = chart_of(12, 4, 2);
  s.chart.bars[0].section = "Intro";
  s.chart.bars[0].varovi.push_back(model::Chord::make("G", "7", 2));
  s.chart.bars[1].notation.review = {"Check"};
  s.settle();
  for (std::size_t m = 0; m < 4; ++m) EXPECT_TRUE(s.region(RegionKind::Bar, m)) << m;
  // The measure that opens the system has a Number region, while the others in its row have a
  // MeasureHeader.
  EXPECT_TRUE(s.region(RegionKind::Number, 0));
  for (std::size_t m = 1; m < 4; ++m) EXPECT_TRUE(s.region(RegionKind::MeasureHeader, m)) << m;
  EXPECT_FALSE(s.region(RegionKind::Number, 1));
  EXPECT_TRUE(s.region(RegionKind::Review, 1));
  EXPECT_TRUE(s.region(RegionKind::Section, 0));
  EXPECT_TRUE(s.region(RegionKind::Chord, 0, 0));
  EXPECT_TRUE(s.region(RegionKind::Chord, 0, 1));
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(s.region(RegionKind::Clef, 0, k));
    EXPECT_TRUE(s.region(RegionKind::KeySignature, 0, k));
    EXPECT_TRUE(s.region(RegionKind::TimeSignature, 0, k));
  }
  EXPECT_FALSE(s.region(RegionKind::Bar, 8)) << "the third system is out of view";
  // Labels count from 1, so a 9 would belong to measure 8, the first of the hidden system: what is
  // out of view is not painted either.
  EXPECT_TRUE(s.painted_text("1"));
  EXPECT_FALSE(s.painted_text("9"));

  s.h.move_to({500, 150});
  for (int i = 0; i < 40; ++i) s.h.push(ui::Event::wheel({0, -20}));
  s.settle();
  EXPECT_TRUE(s.region(RegionKind::Bar, 8));
  EXPECT_FALSE(s.region(RegionKind::Bar, 0));
}

TEST(ScoreSystems, StaffButtonsWhileThePointerIsNearAStaff) {
  struct Case {
    std::size_t staves;
    bool add_enabled, remove_enabled;
  };
  // A score keeps at least one staff and at most eight: with 1 nothing can be removed, with 8
  // nothing can be added, and with 3 both work.
  for (const Case& c : {Case{1, true, false}, Case{3, true, true}, Case{8, false, true}}) {
    Score s({1000, 1400});
    s.chart = chart_of(4, 4, c.staves);
    s.settle();
    EXPECT_EQ(s.count(RegionKind::AddStaff), 0u);
    const Rect bar = *s.region(RegionKind::Bar, 0);
    const float u = s.layout().u;
    // The staff tops are relative to the system, hence the measure's own top is added. Two staff
    // spaces further down is the middle line of the first staff.
    const float y0 = bar.min.y + s.layout().systems[0].staff_tops[0];
    s.h.move_to({bar.min.x + 5, y0 + 2 * u});
    s.settle();
    const auto add = s.region(RegionKind::AddStaff, 0, 0);
    const auto remove = s.region(RegionKind::RemoveStaff, 0, 0);
    // Both buttons have a region even when one is disabled; a disabled one shows itself by
    // answering a click with no action.
    ASSERT_TRUE(add && remove) << c.staves;
    EXPECT_FLOAT_EQ(add->width(), 24);
    EXPECT_FLOAT_EQ(remove->min.y - add->min.y, 27);
    EXPECT_EQ(s.count(RegionKind::AddStaff), 1u) << "only the staff under the pointer";
    const auto added = s.click_and_settle(add->center());
    EXPECT_EQ(added.size(), c.add_enabled ? 1u : 0u) << c.staves;
    if (c.add_enabled) EXPECT_TRUE(std::holds_alternative<act::AddStaff>(added[0]));
    // Lets enough time pass that the next click starts a new one instead of completing a double
    // click.
    s.h.advance(1);
    const auto removed = s.click_and_settle(remove->center());
    ASSERT_EQ(removed.size(), c.remove_enabled ? 1u : 0u) << c.staves;
    if (c.remove_enabled) EXPECT_EQ(std::get<act::RemoveStaff>(removed[0]).staff, 0u);
  }
}

template <class T>
bool is(const std::vector<ScoreAction>& actions, std::size_t bar, std::optional<std::size_t> chord = {}) {
  // Demands exactly one action over all the frames collected, so an extra action beside the right
  // one fails as well.
  if (actions.size() != 1 || !std::holds_alternative<T>(actions[0])) return false;
  const T& a = std::get<T>(actions[0]);
  // Compiled only for actions that have a chord, which lets the same helper serve those that name
  // just a measure. Without a chord argument the chord is not compared.
  if constexpr (requires { a.chord; }) {
    if (chord && a.chord != *chord) return false;
  }
  return a.bar == bar;
}

TEST(ScoreSystems, HeaderStripAndChordCellClicks) {
  Score s;
  s.chart.bars[2].varovi.push_back(model::Chord::make("F", "major", 2));
  s.settle();
  const Vec2 strip = s.region(RegionKind::MeasureHeader, 2)->center();
  EXPECT_TRUE(is<act::SelectChord>(s.click_and_settle(strip), 2, 0));
  // Soon enough after the first click to count as a double click, which on the strip asks for the
  // section. The longer pause after it starts a fresh sequence.
  s.h.advance(0.1);
  EXPECT_TRUE(is<act::EditSection>(s.click_and_settle(strip), 2));
  s.h.advance(1);
  s.click_and_settle(strip);
  s.h.advance(0.1);
  s.h.set_modifiers(ui::Modifiers::shift_only());
  EXPECT_TRUE(is<act::SelectChord>(s.click_and_settle(strip), 2, 0)) << "a Shift double click selects";
  // Modifiers stay set until they are changed, so without this the clicks below would be Shift
  // clicks too.
  s.h.set_modifiers({});

  const Vec2 chord = s.region(RegionKind::Chord, 2, 1)->center();
  s.h.advance(1);
  EXPECT_TRUE(is<act::SelectChord>(s.click_and_settle(chord), 2, 1));
  s.h.advance(0.1);
  EXPECT_TRUE(is<act::EditChord>(s.click_and_settle(chord), 2, 1));

  // A drag from the strip selects measures.
  for (const Vec2 at : {strip, chord}) {
    s.h.advance(1);
    s.frames.clear();
    // Press, move and release go into separate frames, so the sheet sees the pointer travel while
    // it is held. The whole gesture must give one SelectMeasure and no chord selection from the
    // press or the release.
    s.h.press(at);
    s.frame();
    s.h.move_to(at + Vec2{40, 0});
    s.frame();
    s.h.release(at + Vec2{40, 0});
    s.settle();
    EXPECT_TRUE(is<act::SelectMeasure>(s.all_actions(), 2));
  }
}

TEST(ScoreSystems, ZenModeDrawsEverythingAndAsksNothing) {
  Score s({1000, 700}, false);
  s.zen = true;
  s.selection = {{1, 0}};
  s.range = chart_view::MeasureRange{2, 3, false};
  s.chart.bars[1].notation.review = {"Look"};
  s.settle();
  for (const RegionKind kind : {RegionKind::Bar, RegionKind::Number, RegionKind::Chord, RegionKind::Review,
                                RegionKind::Clef, RegionKind::KeySignature, RegionKind::TimeSignature}) {
    EXPECT_GT(s.count(kind), 0u) << chart_view::kind_name(kind);
  }
  const ui::Selection& sel = s.h.context().style().visuals.selection;
  // A chord selection and a range are both set, yet no rectangle may have the selection's fill.
  for (const auto& r : s.shapes<paint::RectShape>()) EXPECT_NE(r.fill, sel.bg_fill.premultiplied());
  // The marks have regions like those outside Zen Mode, so a click here does land on something; it
  // must still ask for nothing.
  for (const Vec2 at : {s.region(RegionKind::Number, 0)->center(), s.region(RegionKind::Chord, 1, 0)->center(),
                        s.region(RegionKind::TimeSignature, 0, 0)->center()}) {
    EXPECT_TRUE(s.click_and_settle(at).empty());
    s.h.advance(1);
  }
  EXPECT_TRUE(s.h.draggable_at(s.region(RegionKind::Bar, 1)->center())) << "the score moves the window";
}

TEST(ScoreSystems, RangeHidesTheChordHighlightAndLongLabelsAreCut) {
  Score s;
  s.selection = {{1, 0}};
  s.chart.bars[0].section = "A very long section label that cannot fit in one measure of the score";
  s.settle();
  const ui::Selection& sel = s.h.context().style().visuals.selection;
  // Finds the chord highlight by its fill alone, wherever it was painted. Measure 1 lies inside
  // the range 0 to 2 set below, and the range itself has to use another fill for the second check
  // to hold.
  auto highlighted = [&] {
    for (const auto& r : s.shapes<paint::RectShape>()) {
      if (r.fill == sel.bg_fill.premultiplied()) return true;
    }
    return false;
  };
  EXPECT_TRUE(highlighted());
  s.range = chart_view::MeasureRange{0, 2, false};
  s.settle();
  EXPECT_FALSE(highlighted()) << "inside the range only the range shows";
  bool cut = false;
  // A cut label keeps its beginning and ends with an ellipsis, so both ends are compared and not
  // the exact length, which depends on the font.
  for (const auto& [text, pos] : s.texts()) {
    if (text.starts_with("A very") && text.ends_with("\u2026")) cut = true;
  }
  EXPECT_TRUE(cut);
  const Rect section = *s.region(RegionKind::Section, 0);
  EXPECT_LT(section.width(), s.layout().measure_width);
}

TEST(ScoreSystems, EndingsRestartAtASystemStartAndCloseOnlyOnARepeat) {
  Score s;
  // The first ending runs over measures 3 and 4 and so across a system break. It is drawn as two
  // brackets, each with its number, which is why 1. is expected twice and 2. once.
  s.chart.bars[3].notation.ending = 1;
  s.chart.bars[4].notation.ending = 1;  // the first measure of the second system
  s.chart.bars[6].notation.ending = 2;
  s.settle();
  auto numbers = [&](std::string_view t) {
    std::size_t n = 0;
    for (const auto& [text, pos] : s.texts()) n += text == t;
    return n;
  };
  EXPECT_EQ(numbers("1."), 2u);
  EXPECT_EQ(numbers("2."), 1u);
  const float u = s.layout().u;
  // Hooks: 1.2u down from 0.7u below the system's top, within measure m's system.
  auto hooks_at = [&](std::size_t m, bool right) {
    const Rect bar = *s.region(RegionKind::Bar, m);
    const float x = right ? bar.max.x : bar.min.x;
    std::size_t n = 0;
    for (const auto& l : s.shapes<paint::LineSegment>()) {
      // Both ends share one x, so the line is vertical; the next two conditions fix where it
      // starts and how long it is, which tells a hook from a bar line at the same edge.
      const bool vertical = l.points[0].x == l.points[1].x && std::abs(l.points[0].x - x) < 0.01f;
      n += vertical && std::abs(l.points[0].y - (bar.min.y + 0.7f * u)) < 0.01f &&
           std::abs(l.points[1].y - l.points[0].y - 1.2f * u) < 0.01f;
    }
    return n;
  };
  EXPECT_EQ(hooks_at(3, false), 1u);
  EXPECT_EQ(hooks_at(3, true), 0u) << "continues into the next system";
  EXPECT_EQ(hooks_at(4, false), 1u) << "restarts at the system start";
  EXPECT_EQ(hooks_at(6, false), 1u);
  EXPECT_EQ(hooks_at(6, true), 0u) << "open without an end repeat";
  // The same ending closes as soon as its last measure has an end repeat; nothing else has
  // changed.
  s.chart.bars[6].notation.repeatEnd = true;
  s.settle();
  EXPECT_EQ(hooks_at(6, true), 1u);
}

TEST(ScoreSystems, BarLinesRepeatSignsAndThePlayhead) {
  Score s;
  s.chart.bars[1].barline = model::Barline::Double;
  s.chart.bars[2].notation.repeatStart = true;
  s.chart.bars[2].notation.repeatEnd = true;
  s.playhead = chart_view::Playhead{true, 1, 0.5f};
  s.settle();
  const float u = s.layout().u;
  const Rect m1 = *s.region(RegionKind::Bar, 1), m2 = *s.region(RegionKind::Bar, 2);
  // The two measures share an edge. The count of one line there shows that it is drawn once and
  // not by both neighbours.
  ASSERT_EQ(m1.max.x, m2.min.x);
  // Vertical lines of the first system at x.
  auto vertical_lines = [&](float x, float width) {
    std::size_t n = 0;
    for (const auto& l : s.shapes<paint::LineSegment>()) {
      n += l.points[0].x == l.points[1].x && std::abs(l.points[0].x - x) < 0.01f &&
           std::abs(l.stroke.width - width) < 0.01f && l.points[0].y >= m1.min.y && l.points[1].y <= m1.max.y + u;
    }
    return n;
  };
  EXPECT_EQ(vertical_lines(m1.max.x, 1.1f), 1u);
  EXPECT_EQ(vertical_lines(m1.max.x - 0.45f * u, 1.1f), 1u) << "the double bar line";
  // A repeat sign is mirrored: from the measure's edge inwards come a thick line at 0.18u, a thin
  // one at 0.68u and dots at 1.2u.
  EXPECT_EQ(vertical_lines(m2.min.x + 0.18f * u, 0.3f * u), 1u);
  EXPECT_EQ(vertical_lines(m2.min.x + 0.68f * u, 1.2f), 1u);
  EXPECT_EQ(vertical_lines(m2.max.x - 0.18f * u, 0.3f * u), 1u);
  EXPECT_EQ(vertical_lines(m2.max.x - 0.68f * u, 1.2f), 1u);
  std::size_t dots = 0;
  for (const auto& c : s.shapes<paint::Circle>()) {
    // The radius separates repeat dots from other circles such as the playhead's. Two signs with
    // two dots each on a single staff give the four expected below.
    if (std::abs(c.radius - 0.17f * u) < 0.01f && c.center.y < m2.max.y) {
      ++dots;
      EXPECT_TRUE(std::abs(c.center.x - (m2.min.x + 1.2f * u)) < 0.01f || std::abs(c.center.x - (m2.max.x - 1.2f * u)) < 0.01f);
    }
  }
  EXPECT_EQ(dots, 4u);

  // Halfway through the empty measure 1: the middle of its usable width.
  const score_view::ScoreLayout l = s.layout();
  // The margins are 1.65u on both sides, which makes 3.3u together, so halfway through the usable
  // width is also the middle of the measure.
  const float left = m1.min.x + 1.65f * u, usable = l.measure_width - 3.3f * u;
  std::size_t heads = 0;
  for (const auto& c : s.shapes<paint::Circle>()) {
    if (c.fill != kDark.playhead) continue;
    ++heads;
    EXPECT_NEAR(c.center.x, left + usable / 2, 0.01f);
    EXPECT_NEAR(c.center.y, m1.min.y + 3.4f * u, 0.01f);
    EXPECT_EQ(c.radius, 3);
  }
  EXPECT_EQ(heads, 1u);
  EXPECT_EQ(vertical_lines(left + usable / 2, 1.8f), 1u);
}

}  // namespace

// --- Signature marks --------------------------------------------------------------------------

#include "score_view/import_banner.h"
#include "score_view/signature_marks.h"

namespace {

TEST(SignatureMarks, TimeSignatureTexts) {
  struct Case {
    std::string meter;
    double beats;
    std::optional<notation::TimeSignature> change;
    score_view::TimeTexts want;
  };
  // Free beats are counted in quarters and written as a fraction where one fits: 2.5 quarters are
  // 5/8 and 0.375 are 3/32. 3.3 fits none and stays a decimal over 4, with the last flag set. In
  // the final case the measure's own 12/16 overrides the free meter.
  for (const Case& c : std::vector<Case>{
           {"4/4", 4, {}, {"4", "4", false}},
           {"custom", 2.5, {}, {"5", "8", false}},
           {"custom", 3.3, {}, {"3.3", "4", true}},
           {"custom", 3, {}, {"3", "4", false}},
           {"custom", 0.375, {}, {"3", "32", false}},
           {"custom", 5.5, notation::TimeSignature{12, 16}, {"12", "16", false}},
       }) {
    model::Chart chart = chart_of(2);
    chart.meter = c.meter;
    chart.beatsPerBar = c.beats;
    chart.bars[1].notation.signatures.meter = c.change;
    EXPECT_EQ(score_view::time_signature_texts(chart, 1), c.want) << c.meter << " " << c.beats;
  }
}

// The music-font texts painted inside a rectangle.
std::vector<std::string> music_texts(const Score& s, const Rect& within) {
  std::vector<std::string> out;
  for (const auto& shape : s.h.shapes()) {
    const auto* t = std::get_if<paint::Text>(&shape.shape);
    if (!t || t->layout->format.family != paint::FontFamily::Music) continue;
    // A text counts as inside when the centre of its layout box is, not its ink. That box can be
    // centred off the visible mark, so some callers widen the rectangle.
    if (within.contains(t->pos + t->layout->size * 0.5f)) out.push_back(t->layout->text);
  }
  return out;
}

TEST(SignatureMarks, ASystemStartShowsEveryMarkAndCMajorGetsItsColumn) {
  Score s;
  s.chart = chart_of(8, 4, 2);
  s.chart.notation.staves[1].clef = notation::Clef::Bass;
  s.settle();
  const float u = s.layout().u;
  // Measure 4 opens the second system and has no signature changes of its own, so its marks are
  // there because of the system start.
  for (std::size_t k = 0; k < 2; ++k) {
    const Rect clef = *s.region(RegionKind::Clef, 4, k);
    const Rect key = *s.region(RegionKind::KeySignature, 4, k);
    const Rect time = *s.region(RegionKind::TimeSignature, 4, k);
    EXPECT_NEAR(clef.width(), 3.3f * u, 1e-3);
    EXPECT_NEAR(key.width(), 2 * u, 1e-3) << "C major still gets two staff spaces";
    EXPECT_EQ(key.min.x, clef.max.x);
    EXPECT_EQ(time.min.x, key.max.x);
    // The columns touch, and together they take exactly the width the layout reserved before the
    // notes.
    EXPECT_NEAR(time.max.x - clef.min.x, s.layout().system_start_width, 1e-3);
  }
  const Rect column = *s.region(RegionKind::Clef, 0, 1);
  // Widened by 20 above and below, without reaching into the neighbouring columns, so the one
  // glyph found is this staff's bass clef.
  EXPECT_EQ(music_texts(s, {column.min - Vec2{0, 20}, column.max + Vec2{0, 20}}), std::vector<std::string>{"\uE062"});
  const Rect time = *s.region(RegionKind::TimeSignature, 0, 0);
  EXPECT_EQ(music_texts(s, time), (std::vector<std::string>{"\uE084", "\uE084"}));

  // Hovering the empty key: the accent at 9 % and a muted "C".
  const Rect key = *s.region(RegionKind::KeySignature, 0, 0);
  s.h.move_to(key.center());
  s.settle();
  bool highlight = false;
  for (const auto& r : s.shapes<paint::RectShape>()) {
    // The fill alone could belong to another mark; the top edge 3 above the region and the
    // rounding tie it to this key.
    highlight |= r.fill == chart_view::faded(kDark.accent, 0.09f) && r.rect.min.y == key.min.y - 3 && r.rounding == 4;
  }
  EXPECT_TRUE(highlight);
  bool muted_c = false;
  for (const auto& shape : s.h.shapes()) {
    const auto* t = std::get_if<paint::Text>(&shape.shape);
    muted_c |= t && t->layout->text == "C" && t->layout->format.color == kDark.muted;
  }
  EXPECT_TRUE(muted_c);
}

TEST(SignatureMarks, KeyChangesCancelWithNaturals) {
  struct Case {
    std::int8_t from, to;
    std::size_t naturals, accidentals;
  };
  // From three sharps to one, two are cancelled and one is written again. Between sharps and flats
  // the whole old key is cancelled, so 2 to -2 takes two naturals and two flats.
  for (const Case& c : {Case{3, 1, 2, 1}, Case{2, -2, 2, 2}, Case{-3, 0, 3, 0}}) {
    Score s;
    s.chart = chart_of(8, 4, 2);
    s.chart.notation.key.fifths = c.from;
    s.chart.bars[5].notation.signatures.key = notation::KeySignature{c.to};
    s.settle();
    const float u = s.layout().u;
    const std::size_t entries = c.naturals + c.accidentals;
    for (std::size_t k = 0; k < 2; ++k) {
      const Rect key = *s.region(RegionKind::KeySignature, 5, k);
      // Three entries take 0.9 * 3 + 1 = 3.7 staff spaces, four take 4.6. The floor of 2 matters
      // for none or one, where the sum would be 1 or 1.9.
      EXPECT_NEAR(key.width(), std::max(0.9f * static_cast<float>(entries) + 1, 2.0f) * u, 1e-3);
      EXPECT_FALSE(s.region(RegionKind::Clef, 5, k)) << "no clef change";
      // Accidentals stand at different heights on the staff, hence the generous margin above and
      // below.
      const auto glyphs = music_texts(s, {key.min - Vec2{0, 6 * u}, key.max + Vec2{0, 6 * u}});
      ASSERT_EQ(glyphs.size(), entries) << int(c.from) << " to " << int(c.to);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Naturals come before the new accidentals, and the sign of the new key decides between
        // flats and sharps.
        EXPECT_EQ(glyphs[i], i < c.naturals ? "\uE261" : (c.to < 0 ? "\uE260" : "\uE262"));
      }
    }
  }
}

TEST(SignatureMarks, AClefChangeOnOneStaffWidensBothAndDrawsOnOne) {
  Score s;
  s.chart = chart_of(8, 4, 2);
  s.chart.notation.staves[1].clef = notation::Clef::Bass;
  s.chart.bars[2].notation.signatures.clefs[1] = notation::Clef{notation::Clef::Treble};
  s.chart.bars[2].notation.signatures.meter = notation::TimeSignature{3, 4};
  s.settle();
  const float u = s.layout().u;
  // The upper staff keeps its clef, so it has no region to click, though its column stays
  // reserved: the time signatures of both staves must line up.
  EXPECT_FALSE(s.region(RegionKind::Clef, 2, 0));
  const Rect clef = *s.region(RegionKind::Clef, 2, 1);
  EXPECT_NEAR(clef.width(), 3.3f * u, 1e-3);
  const Rect time0 = *s.region(RegionKind::TimeSignature, 2, 0);
  EXPECT_NEAR(time0.min.x, clef.max.x, 1e-3) << "the treble staff's time starts after the empty clef column";
  EXPECT_NEAR(time0.width(), 2.7f * u, 1e-3);
  EXPECT_EQ(music_texts(s, time0), (std::vector<std::string>{"\uE083", "\uE084"}));
}

TEST(SignatureMarks, FreeMetersAndLongNumerators) {
  Score s;
  s.chart.meter = "custom";
  s.chart.beatsPerBar = 3.3;
  s.chart.bars[4].notation.signatures.meter = notation::TimeSignature{12, 16};
  s.settle();
  // A free meter that fits no fraction is written in an ordinary font with a word beside it, so
  // only the 4 below it is found among the music glyphs.
  EXPECT_TRUE(s.painted_text("3.3"));
  EXPECT_TRUE(s.painted_text("libre"));
  const Rect time = *s.region(RegionKind::TimeSignature, 0, 0);
  EXPECT_EQ(music_texts(s, time), std::vector<std::string>{"\uE084"});
  // A number of two digits is one text: the glyphs for 1 and 2 stand together above those for 1
  // and 6.
  EXPECT_EQ(music_texts(s, *s.region(RegionKind::TimeSignature, 4, 0)),
            (std::vector<std::string>{"\uE081\uE082", "\uE081\uE086"}));
}

TEST(SignatureMarks, AClickAsksForThePopoverAtTheMark) {
  Score s;
  s.chart.bars[7].notation.signatures.meter = notation::TimeSignature{3, 4};
  s.settle();
  const Rect time = *s.region(RegionKind::TimeSignature, 7, 0);
  const auto actions = s.click_and_settle(time.center());
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<act::EditMeter>(actions[0]));
  EXPECT_EQ(std::get<act::EditMeter>(actions[0]).bar, 7u);
  // The sheet writes the anchor into the edit state it was given; the action carries the measure
  // alone. The anchor has to equal the clicked region, so that the popover opens at the mark.
  ASSERT_TRUE(s.edit.popover_anchor);
  EXPECT_EQ(*s.edit.popover_anchor, time);
  s.h.advance(1);
  const auto clef = s.click_and_settle(s.region(RegionKind::Clef, 4, 0)->center());
  ASSERT_EQ(clef.size(), 1u);
  EXPECT_EQ(std::get<act::EditClef>(clef[0]).bar, 4u);
  s.h.advance(1);
  const auto key = s.click_and_settle(s.region(RegionKind::KeySignature, 0, 0)->center());
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(std::get<act::EditKey>(key[0]).bar, 0u);
}

// --- Import banner --------------------------------------------------------------------------

TEST(ImportBanner, StatusLines) {
  using S = notation::ImportState;
  struct Case {
    std::optional<S::Value> state;
    bool pending;
    std::size_t flagged;
    std::string want;
  };
  // An import state decides the line by itself, even when a transcription is pending or measures
  // are flagged. Without one, pending comes before the count of flagged measures, and with nothing
  // to report the text is empty.
  for (const Case& c : std::vector<Case>{
           {S::Queued, false, 0, "Queued"},
           {S::Processing, false, 0, "Processing"},
           {S::Completed, false, 3, "Complete"},
           {S::Review, false, 0, "Complete \u00b7 review needed"},
           {S::Error, true, 0, "Error \u00b7 original retained"},
           {{}, true, 2, "Original retained \u00b7 transcription awaiting review"},
           {{}, false, 2, "2 measures flagged for review"},
           {{}, false, 0, ""},
       }) {
    notation::ScoreSource source;
    if (c.state) source.import_state = S{*c.state};
    source.transcription_pending = c.pending;
    EXPECT_EQ(score_view::import_status_text(source, c.flagged), c.want);
  }
}

TEST(ImportBanner, AboveTheScoreWithTheSpinnerBeforeProcessing) {
  for (const auto state : {notation::ImportState::Processing, notation::ImportState::Completed}) {
    Score s;
    notation::ScoreSource source;
    source.import_state = notation::ImportState{state};
    s.chart.notation.source = source;
    s.chart.bars[1].notation.review = {"a", "b"};
    s.chart.bars[4].notation.review = {"c"};
    s.frame();
    s.frame();
    std::optional<Vec2> button, status;
    // The row is recognised by its texts: the status word stands right of the button while
    // processing and left of it once complete.
    for (const auto& [text, pos] : s.texts()) {
      if (text == "Open original") button = pos;
      if (text == "Processing" || text == "Complete") status = pos;
    }
    ASSERT_TRUE(button && status);
    if (state == notation::ImportState::Processing) {
      EXPECT_GT(status->x, button->x + 8) << "the spinner stands before the word";
    } else {
      EXPECT_LT(status->x, button->x) << "the label starts the row";
    }
    EXPECT_GT(s.region(RegionKind::Bar, 0)->min.y, status->y) << "the banner pushes the systems down";
    // A text's position is its top left corner, so a small step right and down lands on the
    // button's label.
    const auto open = s.click_and_settle(*button + Vec2{10, 5});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::OpenOriginal>(open[0]));
  }
}

}  // namespace

// --- Any valid chart ---------------------------------------------------------------------------

#include "support/chart_generator.h"

namespace {

// Valid charts of every kind go through passes with the pointer over the
// score, a selection, a range and a playhead, in and out of Zen Mode; each
// region lies inside the visible area and names an existing measure.
TEST(NotationSheet, AnyValidChartPaintsAndPublishes) {
  // The seeds are fixed and printed on failure, so a failing chart can be made again. Every third
  // seed is in Zen Mode and every odd one has a range, which gives all four combinations: 3 has
  // both, 6 just Zen Mode, 1 just the range, 2 neither.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    Score s({700, 500});
    s.chart = test_support::random_chart(seed);
    s.chart.notation.visible = true;
    s.zen = seed % 3 == 0;
    // The remainder keeps the measure inside a chart of any length, and the range below is cut to
    // the last measure for charts shorter than three.
    s.selection = {{seed % s.chart.bars.size(), 0}};
    if (seed % 2) s.range = chart_view::MeasureRange{0, std::min<std::size_t>(2, s.chart.bars.size() - 1), false};
    s.playhead = chart_view::Playhead{true, seed % s.chart.bars.size(), 0.4f};
    // A selected note must exist, and a generated first measure may hold none.
    if (!s.chart.bars[0].notation.notes.empty()) s.edit.selected_note = score_view::NotationRef{0, 0};
    s.h.move_to({60, 120});
    s.settle_in_time();
    for (const HitRegion& r : s.regions()) {
      EXPECT_LT(r.bar, s.chart.bars.size()) << seed;
      EXPECT_GT(r.width, 0) << seed;
      EXPECT_GE(r.x, 0) << seed;
      // Half a point of slack below the window's 500 allows for rounding at the clipped edge.
      EXPECT_LE(r.y + r.height, 500.5f) << seed;
    }
    // The answer is not looked at, since what lies at this spot differs from chart to chart; the
    // sheet just has to get through the click.
    s.click_and_settle({300, 200});
  }
}

}  // namespace
