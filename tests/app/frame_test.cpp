// The editor's frame: its steps in their order, the playhead it publishes for
// the views, the window size it keeps, the window state it sends and the zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart_view/playhead.h"
#include "chart_view/sheet_colors.h"
#include "editor_harness.h"
#include "support/fake_profiles.h"

namespace app_test {
namespace {

using app::FrameStep;
using playback::BarMark;
using playback::Sequence;
using playback::Transport;

TEST(FrameOrder, EveryStepRunsOnceInItsPlace) {
  const std::vector<FrameStep> all = {
      FrameStep::WindowSize,    FrameStep::ExplorerEvents, FrameStep::SyncStatus,     FrameStep::RepertoireSync,
      FrameStep::LiveMode,      FrameStep::SharedScores,   FrameStep::Import,         FrameStep::DroppedFiles,
      FrameStep::Keyboard,      FrameStep::Playback,       FrameStep::Playhead,       FrameStep::Panels,
      FrameStep::Sheet,         FrameStep::SheetActions,   FrameStep::SyncIndicator,  FrameStep::DialogBackdrop,
      FrameStep::Dialogs,       FrameStep::FileDropOverlay, FrameStep::WindowTitle};
  // The enum values start at 1 and follow this list: WindowSize is 1 and WindowTitle, the
  // nineteenth entry, is 19. A step added in the middle of the enum has to be added at the same
  // place here.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(static_cast<int>(all[i]), static_cast<int>(i) + 1);

  Harness h;
  VaroviApp& e = h.make();
  std::vector<FrameStep> trace;
  // The editor appends to this local list through a plain pointer, so the list has to live for as
  // long as the pointer is set.
  e.frame_trace = &trace;
  h.frame();
  EXPECT_EQ(trace, all);
  // Zen Mode draws less but runs the same steps.
  trace.clear();
  e.session.zen = true;
  h.frame();
  EXPECT_EQ(trace, all);
  // The list still holds the nineteen steps of the Zen frame and is deliberately not cleared. A
  // step recorded after this point would make it longer than `all`.
  e.frame_trace = nullptr;
  h.frame();
  EXPECT_EQ(trace, all) << "no trace without a list";
}

// The playhead is published before the sheet runs, so the sheet of the same
// frame draws it.
TEST(FrameOrder, TheSheetDrawsThePlayheadOfItsOwnFrame) {
  Harness h(Harness::with_fonts());
  VaroviApp& e = h.make();
  e.session.chart = chart_of(4);
  h.frame();
  const paint::Color colour = chart_view::sheet_colors(theme::Theme::Dark).playhead;
  // Nothing else on the sheet has the playhead's colour, so a shape found in it later can be taken
  // for the playhead.
  EXPECT_TRUE(h.h.shapes_of(ui::Color32::from_premultiplied(colour)).empty());
  e.player.transport = std::make_shared<Transport>(Sequence::from_chart(e.session.chart, std::nullopt));
  // No audio engine advances the tick, so the test sets it. Each bar of the chart is 1920 ticks,
  // so 2880 lies 960 ticks into the second bar: index 1, fraction 960 / 1920 = 0.5.
  e.player.transport->playhead.store(1920 + 960);
  h.frame();
  const auto* published = h.h.context().memory().get_this_frame<chart_view::Playhead>(chart_view::kPlayheadKey);
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(*published, (chart_view::Playhead{true, 1, 0.5f}));
  EXPECT_FALSE(h.h.shapes_of(ui::Color32::from_premultiplied(colour)).empty()) << "line and dot in bar 2";

  // After a stop the transport is still there, and the frame publishes a playhead marked as not
  // present instead of leaving the value out.
  e.player.transport->stop();
  h.frame();
  published = h.h.context().memory().get_this_frame<chart_view::Playhead>(chart_view::kPlayheadKey);
  ASSERT_NE(published, nullptr) << "rewritten every frame";
  EXPECT_FALSE(published->present);
}

// Two bars of 1920 ticks starting at 480 (a sequence whose first mark is late
// exists only here), then a bar of 960.
TEST(Playhead, LastMarkAtOrBeforeTheTick) {
  Sequence s;
  // Each mark gives the bar's index, its first tick and its length. The marks adjoin: 480 + 1920 =
  // 2400, 2400 + 1920 = 4320, and 4320 + 960 = 5280, the sequence's length. The indices 0, 3, 1
  // are out of order, so a result that counted marks instead of reading the bar's index would
  // fail.
  s.bars = {BarMark{0, 480, 1920, 480}, BarMark{3, 2400, 1920, 480}, BarMark{1, 4320, 960, 480}};
  s.length = 5280;
  struct Case {
    std::uint32_t tick;
    std::optional<chart_view::PlayheadPosition> want;
    const char* why;
  };
  const Case cases[] = {
      {0, std::nullopt, "before the first mark"},
      {479, std::nullopt, "just before the first mark"},
      {480, chart_view::PlayheadPosition{0, 0}, "at the first mark's start"},
      {480 + 960, chart_view::PlayheadPosition{0, 0.5f}, "halfway"},
      {2399, chart_view::PlayheadPosition{0, 1919.0f / 1920}, "the last tick of a mark"},
      {2400, chart_view::PlayheadPosition{3, 0}, "the next mark's start"},
      {4320 + 240, chart_view::PlayheadPosition{1, 0.25f}, "a bar played out of order"},
      {5279, chart_view::PlayheadPosition{1, 959.0f / 960}, "the last tick"},
      {5280, std::nullopt, "at the end"},
      {6000, std::nullopt, "past the end"},
      {Transport::kStop, std::nullopt, "stopped"},
  };
  // The expected fraction is the tick's distance from the start of its mark over that mark's
  // length. Tick 4560 is 240 past 4320 in a mark of 960, which gives bar 1 at 0.25. The end is
  // exclusive: 5279 still has a place and 5280 has none.
  for (const Case& c : cases) {
    Transport t(s);
    t.playhead.store(c.tick);
    EXPECT_EQ(app::playhead_at(&t), c.want) << c.why;
  }
  EXPECT_EQ(app::playhead_at(nullptr), std::nullopt) << "no playback";
  Transport paused(s);
  paused.playhead.store(2400);
  paused.toggle_pause();
  EXPECT_EQ(app::playhead_at(&paused), (chart_view::PlayheadPosition{3, 0})) << "a paused run keeps its place";
}

TEST(WindowSize, KeptOnlyForAKnownFiniteNonEmptyWindow) {
  Harness h;
  VaroviApp& e = h.make();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ui::ViewportInfo info;
    std::optional<std::array<float, 2>> want;  // none: left as it was
    const char* why;
  };
  auto window = [](ui::Rect r) { return ui::ViewportInfo{r, false, true, false, false, false}; };
  // This window and the full screen one have a usable 700 by 400 rectangle, so the flag alone must
  // make the editor refuse the size.
  ui::ViewportInfo minimised = window({{0, 0}, {700, 400}});
  minimised.minimized = true;
  ui::ViewportInfo full = window({{0, 0}, {700, 400}});
  full.fullscreen = true;
  const Case cases[] = {
      {window({{128, 60}, {928, 560}}), std::array<float, 2>{800, 500}, "the inner rectangle's size"},
      {minimised, std::nullopt, "minimised"},
      {full, std::nullopt, "full screen"},
      {ui::ViewportInfo{std::nullopt, false, true, false, false, false}, std::nullopt, "no inner rectangle"},
      {window({{0, 0}, {0, 400}}), std::nullopt, "no width"},
      {window({{0, 0}, {700, 0}}), std::nullopt, "no height"},
      {window({{0, 0}, {inf, 400}}), std::nullopt, "an infinite width"},
      {window({{0, 0}, {700, nan}}), std::nullopt, "no number"},
      {window({{10, 10}, {370, 230}}), std::array<float, 2>{360, 220}, "the least window"},
  };
  for (const Case& c : cases) {
    // A size that no case uses is put back before every frame, so finding it afterwards shows that
    // the frame left the size alone. Without the reset, a refused case could pass or fail on the
    // size kept by the case before.
    e.session.window_size = std::array<float, 2>{1, 2};
    // The window's state has to be set before the frame, which reads it in its first step. The
    // first case gives 928 - 128 = 800 by 560 - 60 = 500.
    h.h.viewport().set_info(c.info);
    h.frame();
    EXPECT_EQ(e.session.window_size, c.want.value_or(std::array<float, 2>{1, 2})) << c.why;
  }
}

// Takes the commands recorded since the last call, since the list is cleared on the way out. Paste
// requests are dropped because the tests compare the whole list and its order.
std::vector<ui::ViewportCommand> window_state_commands(ui::RecordingViewport& viewport) {
  std::vector<ui::ViewportCommand> out;
  for (const ui::ViewportCommand& c : viewport.commands) {
    if (c.kind != ui::ViewportCommand::Kind::RequestPaste) out.push_back(c);
  }
  viewport.commands.clear();
  return out;
}

TEST(WindowState, ZenSendsItsFourCommandsInOrderAndSaves) {
  Harness h;
  test_support::FakeProfiles profiles;
  VaroviApp& e = h.make(Session{}, profiles.files());
  e.session.chart.title = "Autumn";
  // Both are opened beforehand so that the checks below can show that entering Zen Mode closes
  // them.
  e.chord_editor = std::pair{0, 0};
  e.chart_settings_open = true;
  h.h.viewport().commands.clear();
  // The frame calls toggle_zen alone and does not draw the editor, so the commands recorded are
  // those of the toggle, without any a full editor frame would add.
  h.h.frame([&](ui::Context& ctx) { e.toggle_zen(ctx); });
  using C = ui::ViewportCommand;
  const std::string title = "Autumn \u2014 Varnok";
  EXPECT_EQ(window_state_commands(h.h.viewport()),
            (std::vector<C>{C::always_on_top(true), C::decorations(false), C::min_inner_size({260, 100}), C::title(title)}));
  EXPECT_TRUE(e.session.zen);
  EXPECT_FALSE(e.chord_editor);
  EXPECT_FALSE(e.chart_settings_open);
  EXPECT_TRUE(e.release_focus);
  // The save has to be finished before the saved list is read. Exactly one entry means that the
  // toggle saved once.
  e.finish_session_writes();
  ASSERT_EQ(profiles.saved.size(), 1u);
  EXPECT_TRUE(profiles.saved.back().session.zen);
  EXPECT_FALSE(h.h.viewport().decorations);
  EXPECT_EQ(h.h.viewport().min_inner_size, (ui::Vec2{260, 100}));

  // Back, with the window level off.
  e.session.floating = false;
  // Leaving sends the same four kinds of command in the same order. The window level is off, the
  // decorations return, and the least size goes from 260 by 100 back to 360 by 220.
  h.h.frame([&](ui::Context& ctx) { e.toggle_zen(ctx); });
  EXPECT_EQ(window_state_commands(h.h.viewport()),
            (std::vector<C>{C::always_on_top(false), C::decorations(true), C::min_inner_size({360, 220}), C::title(title)}));
  EXPECT_FALSE(e.session.zen);

  // Never while locked.
  VaroviApp& locked = h.make(std::unexpected(std::string("Invalid saved chart JSON: EOF")), profiles.files());
  // Building the locked editor destroyed the first one, so `e` must not be used from here on.
  // Commands from the start-up are cleared, so an empty list below means that the toggle itself
  // sent nothing.
  h.h.viewport().commands.clear();
  h.h.frame([&](ui::Context& ctx) { locked.toggle_zen(ctx); });
  EXPECT_FALSE(locked.session.zen);
  EXPECT_TRUE(window_state_commands(h.h.viewport()).empty());
}

TEST(Zoom, HeldWithinItsLimitsAsOneEdit) {
  Harness h;
  VaroviApp& e = h.make();
  // The zoom is set directly, which records no edit, so the undo count starts at zero. Adding 10
  // to 235 gives 245, held at 240.
  e.session.chart.zoom = 235;
  e.set_zoom(e.session.chart.zoom + 10);
  EXPECT_EQ(e.session.chart.zoom, 240);
  EXPECT_EQ(e.undo.size(), 1u);
  e.set_zoom(e.session.chart.zoom + 10);
  EXPECT_EQ(e.session.chart.zoom, 240);
  EXPECT_EQ(e.undo.size(), 1u) << "an unchanged zoom is no edit";
  // A request for 10 is raised to the lower limit of 35 and counts as the second edit; the change
  // to 100 is the third.
  e.set_zoom(10);
  EXPECT_EQ(e.session.chart.zoom, 35);
  e.set_zoom(100);
  EXPECT_EQ(e.session.chart.zoom, 100);
  EXPECT_EQ(e.undo.size(), 3u);
  // Undoing takes back the change from 35 to 100 and leaves two edits on the stack, the count that
  // the refused Zen Mode zoom must not alter.
  e.step_history(false);
  EXPECT_EQ(e.session.chart.zoom, 35) << "undone like any edit";

  e.session.zen = true;
  e.set_zoom(150);
  EXPECT_EQ(e.session.chart.zoom, 35) << "refused in Zen Mode";
  EXPECT_EQ(e.undo.size(), 2u);

  // The menu's zoom commands: ten up, ten down, back to 100; none in Zen Mode.
  auto command = [&](app::MenuCommand::Tag tag) {
    h.h.frame([&](ui::Context& ctx) { e.run_command(ctx, app::MenuCommand{tag}); });
  };
  command(app::MenuCommand::EnlargeVarovi);
  // Still in Zen Mode, so the command changes nothing. Once it is off, enlarging gives 45, the
  // first shrink gives 35, and the second would give 25 but is held at 35.
  EXPECT_EQ(e.session.chart.zoom, 35);
  e.session.zen = false;
  command(app::MenuCommand::EnlargeVarovi);
  EXPECT_EQ(e.session.chart.zoom, 45);
  command(app::MenuCommand::ShrinkVarovi);
  command(app::MenuCommand::ShrinkVarovi);
  EXPECT_EQ(e.session.chart.zoom, 35);
  command(app::MenuCommand::ResetZoom);
  EXPECT_EQ(e.session.chart.zoom, 100);
}

}  // namespace
}  // namespace app_test
