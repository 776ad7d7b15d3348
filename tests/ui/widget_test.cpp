// Widgets driven through the headless pass: responses, overlap, hover texts,
// accessibility, viewport commands and animation.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <thread>

#include "host.h"

namespace {

using ui::PointerButton;
using ui::Rect;
using ui::Vec2;

// What one widget reported over a run of frames.
struct Seen {
  // Running totals over all frames added so far. Nothing resets them, so a later expectation in a
  // test includes what earlier steps counted.
  int pressed = 0, clicked = 0, double_clicked = 0, secondary = 0, drag_started = 0, drag_stopped = 0;
  int hovered_frames = 0;
  void add(const ui::Response& r) {
    pressed += r.pressed;
    clicked += r.clicked;
    double_clicked += r.double_clicked;
    secondary += r.secondary_clicked;
    drag_started += r.drag_started;
    drag_stopped += r.drag_stopped;
    hovered_frames += r.hovered;
  }
};

// Holds one widget and its totals across several runs. Tests queue pointer input on h and then
// call run(). The input calls take no view, so the widget can report on that input only once run()
// draws it.
struct OneWidget {
  ui::Headless h;
  Seen seen;
  Rect rect{{100, 100}, {200, 140}};
  ui::Sense sense = ui::Sense::click_and_drag();

  OneWidget() { run(); }  // the window exists before the pointer comes
  void run() {
    // The callback captures this and reads rect and sense when a frame runs, so a test may change
    // either field after construction and the next run() uses the new value.
    h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      seen.add(ui::interact(ctx, ui::widget_id("cell"), rect, sense));
    }));
  }
};

TEST(Response, ClickDoubleClickAndSecondaryClick) {
  OneWidget w;
  w.h.click({150, 120});
  w.run();
  EXPECT_EQ(w.seen.pressed, 1);
  EXPECT_EQ(w.seen.clicked, 1);
  EXPECT_EQ(w.seen.double_clicked, 0);

  // A gap of 0.1 and a shift of one pixel each way still pair this click with the one before, so
  // clicked goes from 1 to 2 and double_clicked from 0 to 1.
  w.h.advance(0.1);
  w.h.click({151, 121});
  w.run();
  EXPECT_EQ(w.seen.clicked, 2);  // the double click's release is a click too
  EXPECT_EQ(w.seen.double_clicked, 1);

  // Moving the clock on by 1 separates this click from the earlier pair. The secondary button has
  // its own count, and clicked stays at 2.
  w.h.advance(1);
  w.h.click({150, 120}, PointerButton::Secondary);
  w.run();
  EXPECT_EQ(w.seen.secondary, 1);
  EXPECT_EQ(w.seen.clicked, 2);
}

TEST(Response, DragStartsOnceBeyondTheThresholdAndIsNoClick) {
  OneWidget w;
  w.h.press({110, 120});
  // The pointer is 4 from the press point here, then 20 and at least 50 after the next two moves.
  // Several moves follow the press, yet drag_started must be counted once.
  w.h.move_to({114, 120});
  w.h.move_to({130, 120});
  w.h.move_to({160, 125});
  // The release is still inside the widget, so it is the drag, not the release position, that
  // rules out a click.
  w.h.release({160, 125});
  w.run();
  EXPECT_EQ(w.seen.drag_started, 1);
  EXPECT_EQ(w.seen.drag_stopped, 1);
  EXPECT_EQ(w.seen.clicked, 0);
}

TEST(Response, DragOutsideAndBackStillEndsWithoutClick) {
  OneWidget w;
  // Replaces the sense used by the constructor's frames, so the gesture below meets a widget that
  // takes clicks but not drags.
  w.sense = ui::Sense::click_only();
  w.h.press({110, 120});
  w.h.move_to({300, 300});
  // Press and release share the same point, so comparing those two positions alone would give a
  // click. The trip outside has to be remembered for the count to stay 0.
  w.h.move_to({110, 120});
  w.h.release({110, 120});
  w.run();
  EXPECT_EQ(w.seen.clicked, 0);
  EXPECT_EQ(w.seen.drag_started, 0);  // a click-only widget reports no drag
}

TEST(Response, PressOutsideReleaseInsideIsNoClick) {
  OneWidget w;
  // A click needs its press on the widget as well as its release. The press lands outside, so
  // pressed stays 0 too.
  w.h.press({10, 10});
  w.h.release({150, 120});
  w.run();
  EXPECT_EQ(w.seen.clicked, 0);
  EXPECT_EQ(w.seen.pressed, 0);
}

TEST(Response, LaterWidgetOnTopTakesThePointer) {
  ui::Headless h;
  Seen below, above, area;
  // Submission order decides who is on top: sheet first, then bar, then chord. The point (120,
  // 120) lies in all three, so the first click tests the overlap.
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    area.add(ui::interact(ctx, ui::widget_id("sheet"), {{0, 0}, {400, 400}}, ui::Sense::hover()));
    below.add(ui::interact(ctx, ui::widget_id("bar"), {{50, 50}, {250, 150}}, ui::Sense::click_only()));
    above.add(ui::interact(ctx, ui::widget_id("chord"), {{100, 100}, {150, 140}}, ui::Sense::click_only()));
  });
  h.move_to({120, 120});
  h.run_until_settled(view);
  h.click({120, 120});
  h.run_until_settled(view);
  EXPECT_EQ(above.clicked, 1);
  EXPECT_EQ(below.clicked, 0);
  EXPECT_GT(area.hovered_frames, 0);  // a hover-only area does not take the pointer

  h.advance(1);
  h.click({60, 60});  // outside the chord, inside the bar
  h.run_until_settled(view);
  EXPECT_EQ(below.clicked, 1);
  EXPECT_EQ(above.clicked, 1);
}

TEST(Response, HoverTextWaitsForTheDelayAndAsksForAFrame) {
  ui::Headless h;
  ui::Style style = h.context().style();
  // The delay is set here so that the 0.3 expected below does not depend on the default style.
  style.tooltip_delay = 0.3;
  h.context().set_style(ui::ThemePreference::Dark, style);
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ui::Response r = ui::interact(ctx, ui::widget_id("toggle"), {{0, 0}, {28, 30}}, ui::Sense::click_only());
    ui::hover_text(ctx, r, "Show or hide files");
  });
  h.move_to({10, 10});
  h.run_until_settled(view);
  // Stops the test if no frame was asked for, since the next line dereferences the optional.
  ASSERT_TRUE(h.next_repaint_in().has_value());
  EXPECT_NEAR(*h.next_repaint_in(), 0.3, 1e-6);
  // Moves the clock by the whole delay, so a single further frame must show the text.
  h.advance(0.3);
  h.frame(view);
  bool tooltip = false;
  // GImGui refers to the current ImGui context, so the headless one is made current for the window
  // scan and the former one is put back afterwards.
  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context().imgui());
  // ImGui keeps windows in this list after they stop being shown, so the flag alone is not enough.
  // Active limits the match to a tooltip submitted in the latest frame.
  for (ImGuiWindow* win : GImGui->Windows) tooltip = tooltip || ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active);
  ImGui::SetCurrentContext(outer);
  EXPECT_TRUE(tooltip);
}

TEST(Accessibility, RecordedPerFrame) {
  ui::Headless h;
  bool selected = true;
  auto view = [&](ui::Context& ctx) {
    ctx.describe({11, ui::Role::Cell, "Cmaj7, measure 3", selected, true});
    ctx.describe({12, ui::Role::Toggle, "Files panel", false, true});
  };
  h.frame(view);
  // An assertion rather than an expectation, because the lines below index into the list.
  ASSERT_EQ(h.context().accessibility().size(), 2u);
  EXPECT_EQ(h.context().accessibility()[0].label, "Cmaj7, measure 3");
  EXPECT_EQ(h.context().accessibility()[0].selected, true);
  h.frame([](ui::Context&) {});
  EXPECT_TRUE(h.context().accessibility().empty());  // replaced every frame
}

TEST(Viewport, CommandsReachTheWindowAfterTheFrame) {
  ui::Headless h;
  h.frame([](ui::Context& ctx) {
    ctx.send(ui::ViewportCommand::title("Blues — Varnok"));
    ctx.send(ui::ViewportCommand::always_on_top(true));
    ctx.send(ui::ViewportCommand::min_inner_size({360, 220}));
    ctx.copy_text("varnok-measures:{}");
  });
  EXPECT_EQ(h.viewport().title, "Blues — Varnok");
  EXPECT_TRUE(h.viewport().info().always_on_top);
  EXPECT_EQ(h.viewport().min_inner_size, (Vec2{360, 220}));
  EXPECT_EQ(h.clipboard, "varnok-measures:{}");

  // A close request is granted unless the frame cancels it.
  h.viewport().request_close();
  h.frame([](ui::Context& ctx) {
    EXPECT_TRUE(ctx.viewport().close_requested);
    ctx.send(ui::ViewportCommand::cancel_close());
  });
  EXPECT_FALSE(h.viewport().closed);
  // The cancellation covered the earlier request only. This one meets a frame that sends nothing,
  // so the window closes.
  h.viewport().request_close();
  h.frame([](ui::Context&) {});
  EXPECT_TRUE(h.viewport().closed);
}

TEST(Viewport, RequestPasteDeliversTheClipboardInALaterFrame) {
  ui::Headless h;
  h.clipboard = "| C | F |";
  std::vector<std::string> pasted;
  auto view = [&](ui::Context& ctx) {
    // Collects over all the settled frames, so the single-element expectation also shows that the
    // text is delivered once and not again in the next frame.
    if (auto text = ctx.input().take_paste()) pasted.push_back(*text);
  };
  // This frame only sends the request and does not look for a paste. The reading view runs in the
  // frames after it.
  h.frame([](ui::Context& ctx) { ctx.send(ui::ViewportCommand::request_paste()); });
  h.run_until_settled(view);
  EXPECT_EQ(pasted, std::vector<std::string>{"| C | F |"});
}

TEST(Animation, MovesLinearlyOverItsDurationAndAsksForFrames) {
  ui::Headless h;
  ui::Id id = ui::Id::key("panel");
  // Starts outside the 0 to 1 range, so the first expectation of 0 shows that the frame wrote the
  // value.
  float v = -1;
  auto view = [&](bool target) {
    // target is captured by value because it is a parameter of the outer lambda and is gone by the
    // time the returned callback runs. id and v outlive the frames and are captured by reference.
    return [&, target](ui::Context& ctx) { v = ctx.animate_bool(id, target, 0.2f); };
  };
  h.frame(view(false));
  EXPECT_EQ(v, 0);  // a new id starts at its target
  EXPECT_EQ(h.next_repaint_in(), std::nullopt);
  h.frame(view(true));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(h.next_repaint_in(), 0.0);  // moving: the next frame is due now
  h.advance(0.05);
  h.frame(view(true));
  // 0.05 of a 0.2 duration is a quarter of the way from 0 to 1.
  EXPECT_NEAR(v, 0.25, 1e-5);
  h.advance(0.05);
  h.frame(view(false));  // turning back from halfway
  EXPECT_NEAR(v, 0.5, 1e-5);
  h.advance(0.05);
  h.frame(view(false));
  // The way back keeps the same speed: another 0.05 takes 0.25 off 0.5. Spreading the remaining
  // half over a fresh 0.2 would give 0.375 instead.
  EXPECT_NEAR(v, 0.25, 1e-5);
  h.advance(1);
  // Takes requests that are already due off the hub, so the final check concerns what the resting
  // frame itself asks for.
  h.context().repaint_hub().take_due(h.time());
  h.frame(view(false));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(h.next_repaint_in(), std::nullopt);  // at rest: no frames asked for
}

TEST(Animation, ValueInterpolatesFromWhatIsShown) {
  ui::Headless h;
  ui::Id id = ui::Id::key("scroll");
  float v = 0;
  h.frame([&](ui::Context& ctx) { v = ctx.animate_value(id, 10, 1); });
  EXPECT_EQ(v, 10);
  // The new target starts a move from 10 at the current time. Half of the duration of 1 later, the
  // value is 10 + 0.5 * 10 = 15.
  h.frame([&](ui::Context& ctx) { v = ctx.animate_value(id, 20, 1); });
  h.advance(0.5);
  h.frame([&](ui::Context& ctx) { v = ctx.animate_value(id, 20, 1); });
  EXPECT_NEAR(v, 15, 1e-4);
  h.frame([&](ui::Context& ctx) { v = ctx.animate_value(id, 0, 1); });  // retarget from 15
  h.advance(0.5);
  h.frame([&](ui::Context& ctx) { v = ctx.animate_value(id, 0, 1); });
  // The retarget takes a full new duration from the value shown: halfway from 15 to 0 is 7.5.
  // Starting from the old target 20 would give 10.
  EXPECT_NEAR(v, 7.5, 1e-4);
}

TEST(Frames, CausesOfAFrameAreTheRequestsThatCameDue) {
  ui::Headless h;
  ui::Repainter r = h.context().repainter();
  h.frame([](ui::Context&) {});
  // Requests a frame from another thread. The join makes sure the request has arrived before the
  // next frame runs, which keeps the result predictable.
  std::thread([r] { r.request("files listed"); }).join();
  r.request_after(2, "reveal closes");
  std::vector<std::string> causes;
  auto view = [&](ui::Context& ctx) {
    // Cleared on each call, so the list holds the causes of the latest frame alone. The third
    // frame finds it empty because both requests have been used up.
    causes.clear();
    for (const auto& c : ctx.repaint_causes()) causes.push_back(c.reason);
  };
  h.frame(view);
  EXPECT_EQ(causes, std::vector<std::string>{"files listed"});
  h.advance(2);
  h.frame(view);
  EXPECT_EQ(causes, std::vector<std::string>{"reveal closes"});
  h.frame(view);
  EXPECT_TRUE(causes.empty());
}

TEST(Frames, SeparateContextsKeepSeparateMemory) {
  ui::Headless window, page;
  window.frame([&](ui::Context& ctx) {
    ctx.memory().put("app_theme", std::uint8_t{1});
    // An export pass runs its own context in the middle of the window's frame.
    page.frame([](ui::Context& p) { p.memory().put("app_theme", std::uint8_t{0}); });
    // ImGui's current context is global state, so the nested frame must restore it, or the rest of
    // the outer frame would draw into the wrong context.
    EXPECT_EQ(ImGui::GetCurrentContext(), ctx.imgui());
  });
  EXPECT_EQ(*window.context().memory().get<std::uint8_t>("app_theme"), 1);
  EXPECT_EQ(*page.context().memory().get<std::uint8_t>("app_theme"), 0);
}

}  // namespace

namespace {

TEST(Frames, LongDrawListsSplitInsteadOfOverflowing) {
  ui::Headless h;
  h.frame(ui_test::in_window([](ui::Context&) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // 20,000 rectangles of 4 vertices each go past the 65,536 vertices that 16-bit indices can
    // address. They are laid out 200 to a row in 100 rows.
    for (int i = 0; i < 20000; ++i) {  // 80,000 vertices in one list
      float x = static_cast<float>(i % 200) * 5, y = static_cast<float>(i / 200) * 5;
      list->AddRectFilled(ImVec2(x, y), ImVec2(x + 4, y + 4), IM_COL32_WHITE);
    }
  }));
  ImDrawData* data = h.context().draw_data();
  ASSERT_NE(data, nullptr);
  // A lower bound, since the window may add vertices of its own.
  EXPECT_GE(data->TotalVtxCount, 80000);
  bool offset_used = false;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    // A non-zero VtxOffset means a draw command counts its indices from a later base vertex, which
    // is how ImGui continues a list beyond the index range.
    for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) offset_used = offset_used || cmd.VtxOffset > 0;
  }
  EXPECT_TRUE(offset_used);
}

}  // namespace

namespace {

// A style scope is in force for its span only, for the context's readers and
// the toolkit alike, and keeps the dimming of a disabled scope around it.
TEST(StyleScope, NestsAndRestoresTheStyleInForce) {
  ui::Headless h;
  ui::Style popover;
  popover.spacing.item_spacing = {8, 0};
  popover.visuals.extreme_bg_color = ui::Color32::rgb(12, 12, 12);
  std::vector<float> spacing;
  std::vector<float> toolkit_spacing;
  float dimmed_alpha = 0, alpha_inside = 0;
  h.frame(ui_test::in_window([&](ui::Context& ctx) {
    // Samples the context's style and ImGui's own at the same moment, so the two lists can be
    // compared entry by entry.
    auto look = [&] {
      spacing.push_back(ctx.style().spacing.item_spacing.y);
      toolkit_spacing.push_back(ImGui::GetStyle().ItemSpacing.y);
    };
    look();
    {
      ui::StyleScope outer(ctx, popover);
      look();
      // Copied while the popover style is in force, so the inner scope differs from it in the
      // vertical spacing alone and still carries its background colour.
      ui::Style body = ctx.style();
      body.spacing.item_spacing.y = 10;
      {
        ui::StyleScope inner(ctx, body);
        look();
        EXPECT_EQ(ctx.style().visuals.extreme_bg_color, ui::Color32::rgb(12, 12, 12));
      }
      look();
    }
    look();
    ui::DisabledScope off(ctx, true);
    dimmed_alpha = ImGui::GetStyle().Alpha;
    // Declared after the disabled scope and so destroyed before it, which keeps the two properly
    // nested when the callback ends.
    ui::StyleScope inside(ctx, popover);
    alpha_inside = ImGui::GetStyle().Alpha;
  }));
  const float base = spacing.front();
  // The five samples are before, outer, inner, back in outer, and after. The default spacing is
  // read from the first one rather than written out here.
  EXPECT_EQ(spacing, (std::vector<float>{base, 0, 10, 0, base}));
  EXPECT_EQ(toolkit_spacing, spacing);
  EXPECT_LT(dimmed_alpha, 1);
  EXPECT_EQ(alpha_inside, dimmed_alpha);
}

// A number typed into a bounded drag value is kept within its range.
TEST(Widgets, TypedNumberStaysWithinItsRange) {
  ui::Headless h;
  int tempo = 100;
  int changes = 0;
  const ui::NumberOptions options{.min = 20, .max = 320, .width = 80, .suffix = " bpm"};
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    changes += ui::drag_value(ctx, "tempo", tempo, options);
  });
  h.run_until_settled(view);
  EXPECT_EQ(h.context().accessibility().back().label, "100 bpm");
  // The widget starts at (20, 20) with a width of 80, so this point falls on it. Two clicks 0.1
  // apart make the double click that opens the text field.
  h.click({60, 28});
  h.advance(0.1);
  h.click({60, 28});
  h.run_until_settled(view);
  ASSERT_TRUE(h.context().text_field_focused()) << "a double click types into it";
  h.type("999");
  h.key(ui::Key::Enter, ui::Modifiers::none());
  h.run_until_settled(view);
  // 999 is above the maximum, so the value ends at 320.
  EXPECT_EQ(tempo, 320);
  EXPECT_GT(changes, 0);
  EXPECT_FALSE(h.context().text_field_focused());

  // Escape ends the typing and keeps what was typed.
  h.advance(1);
  h.click({60, 28});
  h.advance(0.1);
  h.click({60, 28});
  h.run_until_settled(view);
  h.type("64");
  // Lets the typed text be handled in frames of its own before Escape arrives.
  h.run_until_settled(view);
  h.key(ui::Key::Escape, ui::Modifiers::none());
  h.run_until_settled(view);
  EXPECT_FALSE(h.context().text_field_focused());
  // 64 lies within 20 to 320 and so is kept as typed. It also shows that typing replaced the old
  // 320 instead of adding to it.
  EXPECT_EQ(tempo, 64);
}

}  // namespace
