// The sheet host on a full editor in a pass without a window: the column's
// width grip, each tab's scroll, what keeps the quality wheel from showing,
// the heading, and the off-screen pass of export.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "app/title_field.h"
#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "chart_view/sheet_colors.h"
#include "editor_harness.h"
#include "support/fake_profiles.h"
#include "ui/response.h"

namespace app_test {
namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;

std::optional<std::size_t> first_bar_shown(const ui::Context& ctx) {
  for (const HitRegion& r : chart_view::chart_hit_regions(ctx)) {
    if (r.kind == RegionKind::Bar) return r.bar;
  }
  return std::nullopt;
}

class Grip : public ::testing::Test {
 protected:
  explicit Grip(ui::Vec2 size = {1024, 680}) : h_(Harness::with_fonts(size)) {}

  VaroviApp& make(float width) {
    Session s;
    s.chart = chart_of(8);
    s.sheet_width = width;
    s.sidebar_visible = false;  // the sheet beside the 60-point navigation bar only
    VaroviApp& e = h_.make(std::move(s), profiles_.files());
    h_.settle();
    return e;
  }
  // A drag of the grip from its middle by dx, frame by frame; `release` ends it.
  void drag(float grip_x, float dx, bool release = true) {
    const ui::Vec2 at{grip_x, 340};
    h_.h.press(at);
    h_.frame();
    h_.h.move_to(at + ui::Vec2{dx, 0});
    h_.frame();
    if (release) {
      h_.h.release(at + ui::Vec2{dx, 0});
      h_.frame();
    }
  }
  std::size_t saves() {
    h_.editor().finish_session_writes();
    return profiles_.saved.size();
  }

  test_support::FakeProfiles profiles_;
  Harness h_;
};

// The window is 1024 points wide; beside the navigation bar the central area
// runs from 60, so 940 are available beside the grip, and a column of 600
// runs from 242 to 842, its grip from 842 to 854.
TEST_F(Grip, TheColumnGrowsByTwiceTheDragAndIsSavedOnceAtTheRelease) {
  constexpr float kCentre = 542;
  VaroviApp& e = make(600);
  EXPECT_EQ(saves(), 0u);
  h_.h.move_to({kCentre + 306, 340});
  h_.frame();
  EXPECT_EQ(h_.h.cursor(), ui::Cursor::ResizeHorizontal);

  drag(kCentre + 306, 10, false);
  EXPECT_EQ(e.session.sheet_width, 620);
  EXPECT_EQ(e.width_drag_start, 600);
  EXPECT_EQ(saves(), 0u) << "nothing is written while dragging";
  h_.h.move_to({kCentre + 306 + 30, 340});
  h_.frame();
  EXPECT_EQ(e.session.sheet_width, 660) << "the whole movement since the press counts";
  h_.h.release({kCentre + 336, 340});
  h_.frame();
  ASSERT_EQ(saves(), 1u);
  EXPECT_EQ(profiles_.saved.back().session.sheet_width, 660);
  EXPECT_FALSE(e.width_drag_start);
  EXPECT_FALSE(e.width_changed);

  // The chord sheet follows the column: its bars start at its left edge.
  h_.settle();
  const HitRegion first = chart_view::chart_hit_regions(h_.h.context()).front();
  EXPECT_NEAR(first.x, kCentre - 330, 1.5f);

  // Far to the right it stops at the available width, far to the left at
  // 320. (The writer keeps only the newest of the sessions waiting for it, so
  // each drag's write is waited for.)
  drag(kCentre + 330 + 6, 2000);
  EXPECT_EQ(e.session.sheet_width, 940);
  EXPECT_EQ(saves(), 2u);
  drag(kCentre + 470 + 6, -2000);
  EXPECT_EQ(e.session.sheet_width, 320);
  EXPECT_EQ(saves(), 3u);

  // A drag that cannot change the width writes nothing; nor does a press.
  drag(kCentre + 160 + 6, -200);
  EXPECT_EQ(e.session.sheet_width, 320);
  h_.h.click({kCentre + 160 + 6, 340});
  h_.settle();
  EXPECT_EQ(saves(), 3u);
}

TEST_F(Grip, InZenModeThereIsNoGripAndTheColumnMayTakeTheWholeWidth) {
  VaroviApp& e = make(5000);
  e.session.zen = true;
  h_.settle();
  const HitRegion first = chart_view::chart_hit_regions(h_.h.context()).front();
  EXPECT_NEAR(first.x, 0, 1.5f) << "1024 wide, from the window's edge";
  h_.h.move_to({1020, 340});
  h_.frame();
  EXPECT_EQ(h_.h.cursor(), ui::Cursor::Default);
  EXPECT_EQ(e.session.sheet_width, 5000) << "the stored width stays";
}

class NarrowGrip : public Grip {
 protected:
  NarrowGrip() : Grip({300, 400}) {}
};

// Beside the navigation bar 216 points are available: below 320, the
// column cannot be made narrower.
TEST_F(NarrowGrip, BelowTheLeastWidthTheColumnKeepsTheAvailableWidth) {
  VaroviApp& e = make(600);
  drag(180 + 108 + 6, -100);
  EXPECT_EQ(e.session.sheet_width, 600) << "no change of the stored width";
  EXPECT_EQ(saves(), 0u);
  drag(180 + 108 + 6, 50);
  EXPECT_EQ(e.session.sheet_width, 600);
}

TEST(SheetWidth, DraggedWidthTable) {
  struct Case {
    float start, dx, available, want;
  };
  const Case cases[] = {
      {600, 10, 1000, 620}, {600, -10, 1000, 580}, {600, 500, 1000, 1000},
      {600, -500, 1000, 320}, {276, -50, 276, 276}, {276, 50, 276, 276}, {1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::dragged_sheet_width(c.start, c.dx, c.available), c.want) << c.start << " + 2 x " << c.dx;
  }
}

TEST(SheetScroll, EachTabKeepsItsOwnScroll) {
  Harness h(Harness::with_fonts());
  Session s;
  s.chart = chart_of(64, "First");
  s.tabs = {app::StoredTab{s.chart, std::nullopt, false}, app::StoredTab{chart_of(64, "Second"), std::nullopt, false}};
  VaroviApp& e = h.make(std::move(s));
  h.settle();
  ASSERT_EQ(first_bar_shown(h.h.context()), 0u);
  h.h.move_to({512, 400});
  h.h.push(ui::Event::wheel({0, -12}));
  h.settle();
  const std::optional<std::size_t> scrolled = first_bar_shown(h.h.context());
  ASSERT_TRUE(scrolled && *scrolled >= 8) << "scrolled down by rows";

  e.switch_tab(1);
  h.settle();
  EXPECT_EQ(e.session.chart.title, "Second");
  EXPECT_EQ(first_bar_shown(h.h.context()), 0u) << "the other tab at its top";
  e.switch_tab(0);
  h.settle();
  EXPECT_EQ(first_bar_shown(h.h.context()), scrolled) << "back where it was";
}

// Each of these keeps the wheel from showing in the frame; with none of them
// the wheel of the selected chord shows.
TEST(QualityWheel, Blockers) {
  Harness h(Harness::with_fonts());
  struct Case {
    const char* why;
    std::function<void(VaroviApp&)> before;        // on the editor, before the frame
    std::function<void(ui::Context&)> in_frame;    // inside the frame, before the test
  };
  auto editor = [](std::function<void(VaroviApp&)> f) { return f; };
  auto none = [](ui::Context&) {};
  const Case cases[] = {
      {"Zen Mode", editor([](VaroviApp& e) { e.session.zen = true; }), none},
      {"locked", editor([](VaroviApp& e) { e.locked = true; }), none},
      {"chord editor", editor([](VaroviApp& e) { e.chord_editor = std::pair{0, 0}; }), none},
      {"chart settings", editor([](VaroviApp& e) { e.chart_settings_open = true; }), none},
      {"general settings", editor([](VaroviApp& e) { e.general_settings_open = true; }), none},
      {"account profile", editor([](VaroviApp& e) { e.account_profile_open = true; }), none},
      {"creation dialog", editor([](VaroviApp& e) { e.creation = app::Creation{}; }), none},
      {"section editor", editor([](VaroviApp& e) { e.section_editor = app::SectionEditor{}; }), none},
      {"open pending", editor([](VaroviApp& e) { e.pending_open = "/lib/a.json"; }), none},
      {"open postponed", editor([](VaroviApp& e) { e.deferred_open = "/lib/a.json"; }), none},
      {"popup open", nullptr, [](ui::Context&) { ui::open_popup(ui::widget_id("a popup")); }},
  };
  auto fresh = [&] {
    Session s;
    s.chart = chart_of(4);
    VaroviApp& e = h.make(std::move(s));
    e.selection = at(1, 0);
    h.settle();
    return &e;
  };
  auto blocked_now = [&](VaroviApp& e, const std::function<void(ui::Context&)>& in_frame) {
    bool blocked = false;
    h.h.frame([&](ui::Context& ctx) {
      in_frame(ctx);
      blocked = e.quality_wheel_blocked(ctx);
      ui::close_all_popups();
    });
    return blocked;
  };

  VaroviApp* e = fresh();
  EXPECT_FALSE(blocked_now(*e, none)) << "nothing in the way";
  for (const Case& c : cases) {
    e = fresh();
    if (c.before) c.before(*e);
    EXPECT_TRUE(blocked_now(*e, c.in_frame)) << c.why;
  }

  // A scroll in this frame, a focused text field, the window without focus.
  e = fresh();
  h.h.push(ui::Event::wheel({0, 1}));
  EXPECT_TRUE(blocked_now(*e, none)) << "a scroll";
  e->title_editing = true;
  h.settle();
  ASSERT_TRUE(h.h.context().text_field_focused());
  EXPECT_TRUE(blocked_now(*e, none)) << "the title field focused";
  h.h.context().surrender_focus();
  EXPECT_FALSE(blocked_now(*e, none));
  h.h.set_window_focus(false);
  EXPECT_TRUE(blocked_now(*e, none)) << "the window without the keyboard focus";
  h.h.set_window_focus(true);

  // What the frame does with it: a blocked wheel is made inactive.
  e = fresh();
  const std::uint64_t tab = e->tabs[e->current_tab].id;
  chord_controls::turn_quality_wheel(e->quality_wheel, {tab, 1, 0}, "major", "minor", 1, h.h.time());
  ASSERT_TRUE(e->quality_wheel.active);
  h.frame();
  EXPECT_TRUE(e->quality_wheel.active) << "shown, and kept";
  e->chart_settings_open = true;
  h.frame();
  EXPECT_FALSE(e->quality_wheel.active);
}

TEST(Heading, FloatsIntoTheBreadcrumbBarAsTheSheetScrolls) {
  const ui::Rect column{{200, 30}, {800, 680}}, bar{{0, 0}, {1024, 30}};
  const float inset = 39;
  const app::ChartHeadingLayout rest = app::floating_heading(0, inset, column, bar);
  EXPECT_EQ(rest, (app::ChartHeadingLayout{{{200, 30}, {800, 69}}, 25, 0}));
  const app::ChartHeadingLayout half = app::floating_heading(inset / 2, inset, column, bar);
  EXPECT_FLOAT_EQ(half.size, 19.5f);
  EXPECT_FLOAT_EQ(half.progress, 0.5f);
  EXPECT_FLOAT_EQ(half.rect.min.y, 15);
  EXPECT_FLOAT_EQ(half.rect.max.y, (69 + 30) / 2.0f);
  EXPECT_FLOAT_EQ(half.rect.min.x, 200) << "the bar's buttons end left of the column";
  const app::ChartHeadingLayout inside = app::floating_heading(500, inset, column, bar);
  EXPECT_EQ(inside, (app::ChartHeadingLayout{{{200, 0}, {800, 30}}, 14, 1}));
  EXPECT_EQ(app::floating_heading(-20, inset, column, bar), rest) << "an overscroll leaves it at rest";
  // A column reaching the window's left edge: the floated title keeps off the buttons.
  EXPECT_FLOAT_EQ(app::floating_heading(500, inset, {{0, 30}, {600, 680}}, bar).rect.min.x, 80);
}

std::vector<ui::AccessNode> drawn(const ui::Context& ctx, ui::Role role) {
  std::vector<ui::AccessNode> out;
  for (const ui::AccessNode& n : ctx.accessibility()) {
    if (n.role == role) out.push_back(n);
  }
  return out;
}

TEST(Heading, ALabelInZenModeAndTheTitleFieldOtherwise) {
  Harness h(Harness::with_fonts());
  Session s;
  s.chart = chart_of(4, "Autumn Leaves");
  VaroviApp& e = h.make(std::move(s));
  h.settle();
  // The title field, not the transport's tempo field.
  std::vector<ui::AccessNode> fields = drawn(h.h.context(), ui::Role::TextField);
  std::erase_if(fields, [](const ui::AccessNode& n) { return n.label.ends_with(" bpm"); });
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].label, "Autumn Leaves");
  EXPECT_TRUE(fields[0].enabled);
  const ui::WidgetId* published = h.h.context().memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey);
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(*published, fields[0].id);
  const HitRegion first = chart_view::chart_hit_regions(h.h.context()).front();
  EXPECT_GT(first.y, fields[0].rect.max.y) << "the sheet under its title";

  e.session.zen = true;
  h.settle();
  EXPECT_TRUE(drawn(h.h.context(), ui::Role::TextField).empty());
  bool labelled = false;
  for (const ui::AccessNode& n : drawn(h.h.context(), ui::Role::Label)) labelled = labelled || n.label == "Autumn Leaves";
  EXPECT_TRUE(labelled);
  EXPECT_FALSE(h.h.context().memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey));

  e.session.chart.title = "";
  h.settle();
  for (const ui::AccessNode& n : drawn(h.h.context(), ui::Role::Label)) EXPECT_NE(n.label, "");
  EXPECT_NEAR(chart_view::chart_hit_regions(h.h.context()).front().y, 0, 20) << "no heading at all";
}

// Export's pass runs in a context of its own, here inside a frame of the
// window's: it publishes there what the view drew, shows no selection, and
// leaves the window's context as it was.
TEST(RenderRootPass, OwnContextNothingSelectedWindowUntouched) {
  Harness h(Harness::with_fonts());
  Session s;
  s.chart = chart_of(8, "Export me");
  VaroviApp& e = h.make(std::move(s));
  e.selection = at(2, 0, 5);
  h.settle();
  const std::vector<HitRegion> window_regions = chart_view::chart_hit_regions(h.h.context());

  ui::ContextOptions options;
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  options.record_shapes = true;
  ui::Context page(std::move(options));
  ui::FrameInput input;
  input.screen_size = {600, 800};
  h.h.frame([&](ui::Context& ctx) {
    ImGuiContext* before = ImGui::GetCurrentContext();
    const ui::FrameOutput out = page.run(input, [&](ui::Context& c) { app::render_root_pass(e.session.chart, c); });
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(ImGui::GetCurrentContext(), before);
    e.ui(ctx, ctx.screen_rect(), ui::Frame{false});
  });
  EXPECT_EQ(chart_view::chart_hit_regions(h.h.context()), window_regions);
  EXPECT_EQ(e.selection, at(2, 0, 5));
  EXPECT_TRUE(e.undo.empty());

  const std::vector<HitRegion> regions = chart_view::chart_hit_regions(page);
  std::size_t bars = 0;
  for (const HitRegion& r : regions) bars += r.kind == RegionKind::Bar;
  EXPECT_EQ(bars, 8u);
  EXPECT_NEAR(regions.front().y, 0, 20) << "no title, no inset";
  const paint::Color selected = chart_view::sheet_colors(theme::Theme::Dark).selected_fill;
  for (const paint::ClippedShape& shape : page.shapes()) {
    if (const auto* r = std::get_if<paint::RectShape>(&shape.shape)) EXPECT_FALSE(r->fill == selected);
  }
  EXPECT_TRUE(drawn(page, ui::Role::Cell).empty()) << "Zen Mode: no chord cells to click";
}

}  // namespace
}  // namespace app_test
