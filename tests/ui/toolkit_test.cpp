// The toolkit services views paint and lay out with, driven headless: the
// painter on and off screen, the fonts of a windowless pass, widgets, scroll
// areas, panels, and what reaches a focused text field.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <map>

#include "chart_view/fonts.h"
#include "host.h"
#include "paint/shape.h"
#include "ui/panels.h"
#include "ui/paint.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace {

using ui::Color32;
using ui::Event;
using ui::Key;
using ui::Modifiers;
using ui::Rect;
using ui::Vec2;

// The tests find shapes and vertices by exact colour, so kInk and kFill must differ from each
// other and from whatever the toolkit draws itself in those views. Both are opaque, which keeps
// their premultiplied form equal to the plain one.
constexpr Color32 kInk = Color32::rgb(0xcd, 0xcd, 0xcd);
constexpr Color32 kFill = Color32::rgb(0x1e, 0x1e, 0x1e);

// --- Painting ---------------------------------------------------------------------------

// A small view inside a scroll area: a cell larger than the area, a line
// crossing its edge and a text, faded in part.
void little_view(ui::Context& ctx, Rect& viewport) {
  ImGui::SetCursorScreenPos(ImVec2(50, 50));
  ui::ScrollOutput out = ui::scroll_area(ctx, "sheet", {.width = 200, .height = 100}, [&] {
    paint::Painter p = ui::painter(ctx);
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // The cell starts 20 points left of the content and ends 60 points past the 200-point width,
    // so the area has to cut it on both sides. Fill and border together make one shape.
    p.rect({{o.x - 20, o.y + 10}, {o.x + 260, o.y + 60}}, 3, kFill.premultiplied(), {1, kInk.premultiplied()});
    p.line_segment({o.x + 10, o.y + 80}, {o.x + 10, o.y + 300}, {1.25f, kInk.premultiplied()});
    p.text({o.x + 12, o.y + 14}, ui::layout(ctx, "Cmaj7", {paint::FontFamily::Jazz, 28}, kInk));
    // The fade lasts to the end of the content callback, and the circle is painted through a
    // painter fetched inside it. Keep the circle last: the test reads it as the last recorded
    // shape.
    ui::FadeScope fade(ctx, 0.5f);
    ui::painter(ctx).circle_filled({o.x + 150, o.y + 40}, 3, kInk.premultiplied());
    ImGui::Dummy(ImVec2(200, 400));
  });
  viewport = out.viewport;
}

// Gives one clip rectangle per draw command that uses at least one vertex of exactly this colour,
// and an empty list when none does. Faded vertices differ in alpha and do not match, so pass a
// colour that is drawn unfaded somewhere.
std::vector<Rect> draw_clips_of(const ImDrawData* data, Color32 c) {
  std::vector<Rect> clips;
  const ImU32 want = IM_COL32(c.r, c.g, c.b, c.a);
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        // The commands of a list share its buffers. IdxOffset finds the command's first index, and
        // the index read there counts from VtxOffset, so leaving out either offset would look at
        // another command's vertices.
        if (list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]].col != want) continue;
        clips.push_back({{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}});
        break;
      }
    }
  }
  return clips;
}

// Shared edges count as inside, so a clip equal to the whole viewport passes.
bool within(Rect inner, Rect outer) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

TEST(Painter, OnAndOffScreenTheSameShapesNoneOutsideTheClip) {
  ui::Headless screen;
  ui::Headless paper({.off_screen = true});
  Rect screen_view, paper_view;
  // Both passes draw the same number of frames, so state carried from one frame to the next has
  // gone equally far when the results are compared.
  for (int i = 0; i < 3; ++i) {
    screen.frame(ui_test::in_window([&](ui::Context& ctx) { little_view(ctx, screen_view); }));
    paper.frame(ui_test::in_window([&](ui::Context& ctx) { little_view(ctx, paper_view); }));
  }
  ASSERT_EQ(screen_view, paper_view);
  // The four are the cell, the line, the text and the circle. The count is fatal because the
  // checks below read the last shape.
  ASSERT_EQ(screen.shapes().size(), 4u);
  EXPECT_EQ(screen.shapes(), paper.shapes());
  // This checks the clip recorded with the shape, not the shape's own bounds: the cell and the
  // line do reach past the area.
  for (const paint::ClippedShape& s : paper.shapes()) EXPECT_TRUE(within(s.clip, paper_view));
  // The faded circle: half of its colour, premultiplied.
  EXPECT_EQ(std::get<paint::Circle>(paper.shapes().back().shape).fill, paint::multiply_opacity(kInk.premultiplied(), 0.5f));
  // On screen every draw command of the view's colours is clipped to the area;
  // off screen nothing of them reaches the draw lists.
  for (Color32 c : {kInk, kFill}) {
    const std::vector<Rect> clips = draw_clips_of(screen.context().draw_data(), c);
    EXPECT_FALSE(clips.empty());
    for (const Rect& clip : clips) EXPECT_TRUE(within(clip, screen_view));
    EXPECT_TRUE(draw_clips_of(paper.context().draw_data(), c).empty());
  }
  // The cell is reported cut to the area.
  const std::vector<ui::PaintedShape> fills = screen.shapes_of(kFill);
  ASSERT_EQ(fills.size(), 1u);
  // The cell was painted from 20 points left of the content, so a rectangle reported uncut would
  // start left of the viewport and fail here.
  EXPECT_EQ(fills[0].rect.min.x, screen_view.min.x);
}

// The window's fonts in a pass without a window: text is laid out and drawn
// with the embedded families, not the toolkit's own font.
TEST(Painter, HeadlessPassPaintsWithTheEmbeddedFonts) {
  ui::Headless h({.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); }});
  std::shared_ptr<const paint::TextLayout> laid;
  h.frame(ui_test::in_window([&](ui::Context& ctx) {
    laid = ui::layout(ctx, "Cm7", {paint::FontFamily::Jazz, 28}, kInk);
    ui::painter(ctx).text({100, 100}, laid);
  }));
  const ui::Context& ctx = h.context();
  EXPECT_EQ(ctx.font_error(), "");
  // Fatal, because a baked Jazz font is read through a pointer just below.
  ASSERT_FALSE(ctx.fonts().baked(paint::FontFamily::Jazz).empty());
  ASSERT_FALSE(ctx.fonts().baked(paint::FontFamily::Music).empty());
  const paint::BakedFont* jazz = ctx.fonts().find(paint::FontFamily::Jazz, 28);
  // Shows that the two families have their own font; if both fell back to one shared font, the
  // pointers would be equal.
  EXPECT_NE(jazz->font, ctx.fonts().find(paint::FontFamily::Proportional, 18)->font);
  // Measured with MuseJazz: the layout is as wide as its glyphs' advances there.
  const paint::AtlasMeasurer direct(ctx.fonts());
  // A plain sum of advances at size 28, without kerning or rounding. It matches the layout's width
  // only as long as the layout adds neither.
  float advance = 0;
  for (char32_t c : std::u32string(U"Cm7")) advance += direct.glyph(paint::FontFamily::Jazz, 28, c).advance;
  EXPECT_FLOAT_EQ(laid->size.x, advance);
  EXPECT_TRUE(h.drawn_bounds(kInk, ctx.screen_rect()).has_value()) << "the glyphs were drawn from the atlas";
}

// --- Widgets ------------------------------------------------------------------------------

TEST(Widgets, ButtonTextAtTheStylesButtonSize) {
  ui::Headless h;
  ui::Style style = h.context().style();
  // The size is set here and not passed to the button, so a label laid out at 15 must have taken
  // it from the style. The style has to be set before the frame is drawn.
  style.text.button = {paint::FontFamily::Proportional, 15};
  h.context().set_style(ui::ThemePreference::Dark, style);
  h.frame(ui_test::in_window([&](ui::Context& ctx) { ui::button(ctx, "Done"); }));
  const auto& shapes = h.shapes();
  // Searches for the first text instead of taking a fixed index, so the test does not depend on
  // how many background shapes the button paints before its label.
  auto text = std::find_if(shapes.begin(), shapes.end(), [](const paint::ClippedShape& s) {
    return std::holds_alternative<paint::Text>(s.shape);
  });
  ASSERT_NE(text, shapes.end());
  EXPECT_EQ(std::get<paint::Text>(text->shape).layout->format.size, 15);
  EXPECT_EQ(std::get<paint::Text>(text->shape).layout->text, "Done");
  const auto access = h.context().accessibility();
  ASSERT_EQ(access.size(), 1u);
  EXPECT_EQ(access[0].role, ui::Role::Button);
  EXPECT_EQ(access[0].label, "Done");
}

// A button scrolled out of a clipped body is told as drawn only where it can
// be seen, and one wholly outside as drawn nowhere: what is found through the
// told rectangles must be clickable.
TEST(Widgets, ButtonsAreToldOnlyWhereTheClipShowsThem) {
  ui::Headless h;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // The body covers y from 20 to 20 + 50 = 70, which is the 70 checked below. Four stacked
    // buttons need more height than that, so the last one falls outside.
    ImGui::BeginChild("body", ImVec2(200, 50), false, ImGuiWindowFlags_NoScrollbar);
    for (const char* label : {"One", "Two", "Three", "Four"}) ui::button(ctx, label);
    ImGui::EndChild();
  });
  h.run_until_settled(view);
  const auto access = h.context().accessibility();
  // Buttons that are clipped away still have their node, in call order; what marks them as not
  // visible is a rectangle without a positive size.
  ASSERT_EQ(access.size(), 4u);
  EXPECT_TRUE(access[0].rect.is_positive());
  EXPECT_GE(access[0].rect.min.y, 20.0f);
  for (const ui::AccessNode& node : access) {
    // A node without a visible part has no position worth checking, so the loop skips it.
    if (!node.rect.is_positive()) continue;
    EXPECT_LE(node.rect.max.y, 70.0f) << node.label;
  }
  EXPECT_FALSE(access[3].rect.is_positive()) << "a button below the body is not clickable";
}

TEST(Widgets, DisabledButtonIsDimmedAndInert) {
  ui::Headless h;
  int clicks = 0;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // The scope object must live until after the button call; it ends with the callback.
    ui::DisabledScope off(ctx, true);
    clicks += ui::button(ctx, "Save", {.text_color = kInk}).clicked;
  });
  h.run_until_settled(view);
  h.click({30, 28});
  h.run_until_settled(view);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(h.context().accessibility()[0].enabled);
  // The custom-painted text fades with the widget.
  const auto& shapes = h.shapes();
  // Relies on the label being the last thing painted in the view. kInk has alpha 255, so a lower
  // value can only come from the fade.
  const auto& text = std::get<paint::Text>(shapes.back().shape);
  EXPECT_LT(text.color.a, 255);
}

TEST(Widgets, EscapeClosesAnOpenComboListFirst) {
  ui::Headless h;
  bool open = false, escape_seen = false;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    open = ui::combo(ctx, "meter", "4/4", [&] { ui::selectable(ctx, "3/4", false); }, {.width = 120});
    // Asked after the combo on purpose: the view gets Escape only if the list has left it. Placed
    // before the combo, this call would take the key away from the list. Once seen, the key is not
    // consumed again.
    escape_seen = escape_seen || ctx.input().consume_key(Modifiers::none(), Key::Escape);
  });
  h.run_until_settled(view);
  h.click({40, 28});
  h.run_until_settled(view);
  // Without an open list the first Escape would go straight to the view, and the checks below
  // would say nothing about who comes first.
  ASSERT_TRUE(open);
  h.key(Key::Escape, Modifiers::none());
  h.run_until_settled(view);
  EXPECT_FALSE(open);
  EXPECT_FALSE(escape_seen) << "the list took Escape";
  h.key(Key::Escape, Modifiers::none());
  h.run_until_settled(view);
  EXPECT_TRUE(escape_seen) << "with the list closed Escape goes on";
}

// A click on each widget of a row, and a drag across the number.
TEST(Widgets, CheckboxHeaderAndNumbersAnswerThePointer) {
  ui::Headless h;
  bool metronome = false, header_open = false;
  double tempo = 120;
  std::map<std::string, Rect> at;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // The rectangle is kept from the response so that the click below can aim at its centre
    // whatever size the checkbox has.
    at["box"] = ui::checkbox(ctx, "Metronome", metronome).rect;
    ImGui::SetCursorScreenPos(ImVec2(20, 60));
    header_open = ui::collapsing_header(ctx, "Tensions");
    ImGui::SetCursorScreenPos(ImVec2(20, 100));
    ui::drag_value(ctx, "tempo", tempo, {.min = 40, .max = 240, .speed = 1, .width = 100});
    at["tempo"] = {{20, 100}, {120, 120}};
  });
  h.run_until_settled(view);
  h.click(at["box"].center());
  h.run_until_settled(view);
  EXPECT_TRUE(metronome);
  h.advance(1);
  h.click({40, 66});
  h.run_until_settled(view);
  EXPECT_TRUE(header_open);
  h.advance(1);
  h.press({60, 108});
  // The press at x = 60 lies inside the number, which spans 20 to 120. The pointer then travels 30
  // points right in two moves, and the button stays down until the pass has settled, so the value
  // changes during the drag and not on release.
  h.move_to({70, 108});
  h.move_to({90, 108});
  h.run_until_settled(view);
  h.release({90, 108});
  h.run_until_settled(view);
  EXPECT_GT(tempo, 120) << "dragged to the right";
  h.press({60, 108});
  // The pointer goes 940 points to the right, far past the widget, while the range has at most 120
  // left above the starting tempo.
  h.move_to({1000, 108});
  h.release({1000, 108});
  h.run_until_settled(view);
  EXPECT_LE(tempo, 240) << "kept within its range";
  const auto access = h.context().accessibility();
  EXPECT_TRUE(std::any_of(access.begin(), access.end(), [](const ui::AccessNode& n) {
    return n.role == ui::Role::Toggle && n.label == "Metronome" && n.selected == true;
  }));
}

// --- Scroll areas -------------------------------------------------------------------------

struct Sheet {
  ui::Headless h;
  // A one-time request: the content callback passes it on and clears it, so the later frames of
  // the same run do not ask again and restart the scroll.
  std::optional<std::pair<float, float>> reveal;  // content top and bottom to show
  bool animate = false;
  bool capture = false;  // a widget at the top of the content takes the wheel
  ui::ScrollOutput out;
  bool wheeled = false;   // the wheel moved the area in some frame of the last run
  bool scrolled = false;  // ...or a scroll event came, taken or not

  // A run may draw several frames and the wheel event shows up in just one of them, so both flags
  // are cleared here and gathered with "or". `out` holds the last frame's result alone.
  void run() {
    wheeled = scrolled = false;
    h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      ImGui::SetCursorScreenPos(ImVec2(100, 100));
      out = ui::scroll_area(ctx, "sheet", {.width = 300, .height = 200}, [&] {
        const ImVec2 o = ImGui::GetCursorScreenPos();
        if (reveal) {
          // The request is in screen coordinates while `reveal` counts from the content's top, so
          // the origin is added. At offset 500 the origin is at y = 100 - 500 = -400, and content
          // at 900 lies at y = 500, below the view's bottom edge at 300.
          ui::scroll_to_rect(ctx, {{o.x, o.y + reveal->first}, {o.x + 10, o.y + reveal->second}}, animate);
          reveal.reset();
        }
        const Rect grabber{{o.x, o.y}, {o.x + 300, o.y + 40}};
        ui::Response r = ui::interact(ctx, ui::widget_id("grabber"), grabber, ui::Sense::click_and_drag());
        // Must happen inside the content callback, before the scroll area returns, so that the
        // area can still leave the wheel alone.
        if (capture && r.hovered) ctx.input().take_wheel();
        // With 2000 points of content in a 200-point view the offset can reach 1800, so none of
        // the offsets the tests expect, at most 850, is cut short by the end of the content.
        ImGui::Dummy(ImVec2(280, 2000));
      });
      wheeled = wheeled || out.wheel_scrolled;
      scrolled = scrolled || ctx.input().scrolled();
    }));
  }
  // Scrolls at once to `offset` (a point just below the 200-point view).
  void start_at(float offset) {
    // Showing a one-point strip whose bottom is at offset + 200 puts that bottom on the view's
    // lower edge: for 500 the strip is 699 to 700, and 700 - 200 = 500. This holds when scrolling
    // down from a smaller offset, with `animate` off.
    reveal = {{offset + 199, offset + 200}};
    run();
  }
};

// A rectangle above the view is aligned by its top, one below by its bottom (950 - 200 = 750), and
// a visible one moves nothing. One taller than the view is aligned by its top from either side, so
// its beginning shows.
TEST(ScrollArea, ScrollsTheLeastDistanceThatShowsARectangle) {
  struct Case {
    const char* what;
    float top, bottom, from, want;
  } cases[] = {
      {"above the view", 100, 150, 500, 100},
      {"below the view", 900, 950, 500, 750},
      {"inside the view", 550, 600, 500, 500},
      {"larger than the view, its top above", 400, 1000, 500, 400},
      {"larger than the view, its top below", 800, 1200, 500, 800},
  };
  for (const Case& c : cases) {
    Sheet s;
    s.run();
    s.start_at(c.from);
    // A wrong start could make a case pass by accident, so the test stops here before the request
    // that matters.
    ASSERT_FLOAT_EQ(s.out.offset, c.from) << c.what << ": the starting offset";
    s.reveal = {{c.top, c.bottom}};
    s.run();
    EXPECT_FLOAT_EQ(s.out.offset, c.want) << c.what;
  }
}

TEST(ScrollArea, RevealIsAnimatedAndTheWheelIsCapturedByAWidget) {
  Sheet s;
  s.run();
  s.animate = true;
  s.reveal = {{900, 950}};
  s.run();
  s.h.advance(0.05);
  s.run();
  EXPECT_GT(s.out.offset, 0);
  // Just the ends are excluded, 0 and the target 950 - 200 = 750, so the easing curve may change
  // without breaking this.
  EXPECT_LT(s.out.offset, 750) << "half way after 50 ms";
  s.h.advance(1);
  s.run();
  EXPECT_FLOAT_EQ(s.out.offset, 750);

  // One wheel line is 50 points; a widget that takes the wheel keeps its area still.
  s.h.move_to({200, 250});
  // Two lines down are 100 points, from 750 to 850. The pointer is inside the area but far below
  // the grabber, which has scrolled out of sight.
  s.h.push(Event::wheel({0, -2}));
  s.run();
  EXPECT_FLOAT_EQ(s.out.offset, 850);
  EXPECT_TRUE(s.wheeled);
  s.capture = true;
  s.animate = false;
  // Brings the content's top back, so that the grabber lies at y 100 to 140 where the pointer goes
  // next. With the animation off this needs no time to pass.
  s.reveal = {{0, 10}};
  s.run();
  ASSERT_FLOAT_EQ(s.out.offset, 0);
  s.h.move_to({200, 110});  // over the grabber at the content's top
  // Three lines down would move the area to 150 if the wheel were not taken. Scrolling up would
  // prove nothing, since the offset is already 0.
  s.h.push(Event::wheel({0, -3}));
  s.run();
  EXPECT_FLOAT_EQ(s.out.offset, 0);
  EXPECT_FALSE(s.wheeled);
  EXPECT_TRUE(s.scrolled) << "the scroll event is still reported";
}

// --- Panels ---------------------------------------------------------------------------------

struct Workspace {
  ui::Headless h;
  std::map<std::string, Rect> rects;
  Rect central;
  void run() {
    h.run_until_settled([this](ui::Context& ctx) {
      // Every panel call cuts its strip off the space that is left, so the order of the calls
      // below decides the layout: an earlier strip runs along the full edge and a later one fits
      // between those before it.
      ui::PanelLayout panels(ctx, ctx.screen_rect());
      auto none = [] {};
      const ui::PanelFrame plain{};
      rects["breadcrumb"] = panels.panel("breadcrumb", {.side = ui::Side::Top, .size = 30, .frame = plain}, none);
      rects["workspace_actions"] =
          panels.panel("workspace_actions", {.side = ui::Side::Top, .size = 44, .separator = true}, none);
      rects["notation_mode"] = panels.panel("notation_mode", {.side = ui::Side::Bottom, .size = 44, .frame = plain}, none);
      rects["score_navigation"] =
          panels.panel("score_navigation", {.side = ui::Side::Left, .size = 60, .frame = ui::PanelFrame::margin(8)}, none);
      // Must be read after the navigation strip is placed: 1024 - 60 = 964 points are left, and
      // 0.55 of that is 530.2, cut to 400. The lower bound equals the strip's minimum, which keeps
      // the range valid in a narrow window.
      const float w = std::clamp(0.55f * panels.remaining().width(), 155.0f, 400.0f);
      rects["file_explorer"] = panels.panel(
          "file_explorer",
          {.side = ui::Side::Left, .size = 220, .separator = true, .resizable = true, .min = 155, .max = w}, none);
      rects["message"] = panels.panel("message", {.side = ui::Side::Bottom, .size = 20, .grows = true,
                                                  .frame = ui::PanelFrame::margin(4)},
                                      [&] { ImGui::Dummy(ImVec2(100, 24)); });
      // Comes last because it takes whatever the strips have left.
      central = panels.central(ui::PanelFrame{}, [] {});
    });
  }
};

TEST(Panels, StripsInCallOrderAtTheWindowSize) {
  Workspace ws;
  ws.run();
  ws.run();  // the message strip has measured its content
  // In a window of 1024 x 680 the top strips end at 30 + 44 = 74, the bottom one starts at 680 -
  // 44 = 636, and the left ones end at 60 + 220 = 280. The message was added after the explorer,
  // so it begins at 280 and not at the window's edge.
  struct Case {
    const char* id;
    Rect want;
  } cases[] = {
      {"breadcrumb", {{0, 0}, {1024, 30}}},
      {"workspace_actions", {{0, 30}, {1024, 74}}},
      {"notation_mode", {{0, 636}, {1024, 680}}},
      {"score_navigation", {{0, 74}, {60, 636}}},
      {"file_explorer", {{60, 74}, {280, 636}}},
      {"message", {{280, 604}, {1024, 636}}},  // 24 of content and 4 + 4 of margin
  };
  for (const Case& c : cases) EXPECT_EQ(ws.rects[c.id], c.want) << c.id;
  EXPECT_EQ(ws.central, (Rect{{280, 74}, {1024, 604}}));
}

TEST(Panels, ResizedStripIsClampedAndKept) {
  Workspace ws;
  ws.run();
  // w = clamp(0.55 x 964, 155, 400) = 400.
  ws.h.press({278, 300});
  ws.h.move_to({290, 300});
  // Following the pointer to 700 would make the strip about 700 - 60 = 640 wide, well over its
  // maximum of 400.
  ws.h.move_to({700, 300});
  // Drawn with the button still down, so the cursor checked next is the one shown during the drag.
  ws.run();
  EXPECT_EQ(ws.h.cursor(), ui::Cursor::ResizeHorizontal);
  ws.h.release({700, 300});
  ws.run();
  EXPECT_FLOAT_EQ(ws.rects["file_explorer"].width(), 400);
  ws.run();
  // The view passes a size of 220 in every frame, so 400 can only come from the width remembered
  // after the drag.
  EXPECT_FLOAT_EQ(ws.rects["file_explorer"].width(), 400) << "kept from frame to frame";
  EXPECT_FLOAT_EQ(ws.central.min.x, 460);
  ws.h.press({458, 300});
  ws.h.move_to({440, 300});
  // At x = 100 the strip would be about 40 wide, so the minimum of 155 holds it.
  ws.h.move_to({100, 300});
  ws.h.release({100, 300});
  ws.run();
  EXPECT_FLOAT_EQ(ws.rects["file_explorer"].width(), 155);
}

TEST(Panels, WidthKeptWithinTheRangeAndTheSpaceLeft) {
  EXPECT_FLOAT_EQ(ui::clamp_panel_width(220, 155, 400, 900), 220);
  EXPECT_FLOAT_EQ(ui::clamp_panel_width(500, 155, 400, 900), 400);
  EXPECT_FLOAT_EQ(ui::clamp_panel_width(100, 155, 400, 900), 155);
  EXPECT_FLOAT_EQ(ui::clamp_panel_width(300, 155, 400, 250), 250) << "never wider than what is left";
  // The space left outranks even the minimum: with 100 available the result is 100, although the
  // range starts at 155.
  EXPECT_FLOAT_EQ(ui::clamp_panel_width(300, 155, 400, 100), 100);
}

TEST(Panels, AnAreaAnchoredToACorner) {
  ui::Headless h;
  Rect drawn;
  h.run_until_settled([&](ui::Context& ctx) {
    ui::anchored_area(ctx, "sync_indicator", ctx.screen_rect(), ui::Corner::BottomRight, {12, 10}, [&] {
      ImGui::Dummy(ImVec2(100, 30));
      // Read inside the callback, where the area's own window is the current one. Later frames
      // overwrite the value, so the check sees the settled position and size.
      const ImGuiWindow* w = ImGui::GetCurrentWindow();
      drawn = {{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
    });
  });
  // The offset is taken inwards from the corner: right edge 1024 - 12 = 1012, bottom 680 - 10 =
  // 670. The 100 x 30 content then gives the other corner, with no padding around it.
  EXPECT_EQ(drawn, (Rect{{912, 640}, {1012, 670}}));
}

// --- Drag regions ---------------------------------------------------------------------------

TEST(DragRegions, DraggableWhereNothingDrawnAboveCovers) {
  ui::Headless h;
  h.frame(ui_test::in_window([](ui::Context& ctx) {
    // The call order is what is tested: this widget comes before the handle and the button after
    // it, and both overlap it.
    ui::interact(ctx, ui::widget_id("under"), {{0, 0}, {40, 40}}, ui::Sense::click_only());
    ctx.add_drag_rect({{0, 0}, {400, 30}});
    ImGui::SetCursorScreenPos(ImVec2(300, 5));
    ui::button(ctx, "Share");
  }));
  EXPECT_TRUE(h.draggable_at({20, 10})) << "a widget drawn before the handle lies beneath it";
  EXPECT_TRUE(h.draggable_at({200, 10}));
  EXPECT_FALSE(h.draggable_at({310, 12})) << "the button drawn above takes the press";
  // The handle ends at y = 30, five points above this one.
  EXPECT_FALSE(h.draggable_at({200, 35})) << "outside the handle";
}

}  // namespace
