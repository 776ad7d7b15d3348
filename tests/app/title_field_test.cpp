// The chart's title field on a full editor in a pass without a window:
// typing edits the chart, one undo entry per changed frame, within 200
// characters; each tab keeps its cursor; the field is dimmed while the
// document takes no edits; Enter leaves it; an empty title shows the hint.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "app/title_field.h"
#include "editor_harness.h"
#include "ui/text_field.h"

namespace app_test {
namespace {

class TitleField : public ::testing::Test {
 protected:
  TitleField() : h_(Harness::with_fonts()) {}

  VaroviApp& make(std::string title, std::size_t tabs = 1) {
    Session s;
    s.chart = chart_of(4, title);
    for (std::size_t i = 0; i < tabs; ++i) {
      s.tabs.push_back({chart_of(4, i == 0 ? title : title + " " + std::to_string(i + 1)), std::nullopt, false});
    }
    VaroviApp& e = h_.make(std::move(s));
    h_.settle();
    return e;
  }
  // Asks for the field's focus as the title command does, and waits for it.
  void focus() {
    h_.editor().title_editing = true;
    h_.settle();
  }
  void type(std::string_view text) {
    h_.h.type(text);
    h_.settle();
  }
  void key(ui::Key k) {
    h_.h.key(k, ui::Modifiers::none());
    h_.settle();
  }
  std::optional<ui::AccessNode> field() {
    const ui::WidgetId* id = h_.h.context().memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey);
    for (const ui::AccessNode& n : h_.h.context().accessibility()) {
      if (n.role == ui::Role::TextField && id && n.id == *id) return n;
    }
    return std::nullopt;
  }

  Harness h_;
};

TEST_F(TitleField, TypingEditsTheChartOneUndoEntryPerChangedFrame) {
  VaroviApp& e = make("Blue");
  focus();
  ASSERT_TRUE(h_.h.context().text_field_focused());
  EXPECT_FALSE(e.title_editing) << "the request is used up";
  const ui::WidgetId* id = h_.h.context().memory().get_this_frame<ui::WidgetId>(app::kTitleFieldKey);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(h_.h.context().focused_widget(), *id) << "the published id is the field's";
  key(ui::Key::End);
  type(" Bossa");
  EXPECT_EQ(e.session.chart.title, "Blue Bossa");
  EXPECT_EQ(e.undo.size(), 1u) << "one frame's typing, one entry";
  type("!");
  type("!");
  EXPECT_EQ(e.session.chart.title, "Blue Bossa!!");
  EXPECT_EQ(e.undo.size(), 3u);
  EXPECT_EQ(h_.h.viewport().title, "Blue Bossa!! \u2014 Varnok") << "the window title follows";
  key(ui::Key::Backspace);
  EXPECT_EQ(e.session.chart.title, "Blue Bossa!");
  EXPECT_EQ(e.undo.size(), 4u);

  // The document's undo takes whole edits back, and the field shows the title.
  h_.h.context().surrender_focus();
  e.step_history(false);
  h_.settle();
  EXPECT_EQ(e.session.chart.title, "Blue Bossa!!");
  EXPECT_EQ(field()->label, "Blue Bossa!!");
}

TEST_F(TitleField, EnterLeavesTheField) {
  VaroviApp& e = make("Blue");
  focus();
  type("s");
  key(ui::Key::Enter);
  EXPECT_FALSE(h_.h.context().text_field_focused());
  EXPECT_EQ(e.session.chart.title, "sBlue") << "a field focused on request starts at its start";
  EXPECT_EQ(e.undo.size(), 1u);
}

// 199 characters, then a character of two bytes makes 200; a 201st of one or
// three bytes is refused.
TEST_F(TitleField, TheTwoHundredAndFirstCharacterIsRefused) {
  VaroviApp& e = make(std::string(199, 'a'));
  focus();
  key(ui::Key::End);
  type("\u00e9");
  EXPECT_EQ(e.session.chart.title, std::string(199, 'a') + "\u00e9");
  EXPECT_EQ(ui::utf8_length(e.session.chart.title), 200u);
  type("b");
  type("\u20ac");
  EXPECT_EQ(e.session.chart.title, std::string(199, 'a') + "\u00e9");
  EXPECT_EQ(e.undo.size(), 1u) << "a refused character makes no edit";
  key(ui::Key::Backspace);
  type("\u20ac");
  EXPECT_EQ(e.session.chart.title, std::string(199, 'a') + "\u20ac");
}

TEST_F(TitleField, EachTabKeepsItsCursor) {
  VaroviApp& e = make("Alpha", 2);
  focus();
  key(ui::Key::End);
  key(ui::Key::ArrowLeft);
  key(ui::Key::ArrowLeft);
  e.switch_tab(1);
  h_.settle();
  focus();
  key(ui::Key::End);
  type("X");
  EXPECT_EQ(e.session.chart.title, "Alpha 2X");
  e.switch_tab(0);
  h_.settle();
  focus();
  type("Y");
  EXPECT_EQ(e.session.chart.title, "AlpYha") << "where the cursor was left";
  e.switch_tab(1);
  h_.settle();
  focus();
  type("Z");
  EXPECT_EQ(e.session.chart.title, "Alpha 2XZ");
}

// While the document takes no edits the title is dimmed and cannot change.
TEST_F(TitleField, DimmedAndInertWhileTheGateIsClosed) {
  struct Case {
    const char* why;
    std::function<void(VaroviApp&)> close;
  };
  auto source = [](notation::ImportState state) {
    notation::ScoreSource s;
    s.import_state = state;
    s.extension = "pdf";
    s.data = "JVBERi0=";
    return s;
  };
  const Case cases[] = {
      {"locked", [](VaroviApp& e) { e.locked = true; }},
      {"import queued", [&](VaroviApp& e) { e.session.chart.notation.source = source(notation::ImportState::Queued); }},
      {"import processing",
       [&](VaroviApp& e) { e.session.chart.notation.source = source(notation::ImportState::Processing); }},
      {"open pending", [this](VaroviApp& e) { e.pending_open = h_.library_file("a.json"); }},
      {"open postponed", [this](VaroviApp& e) { e.deferred_open = h_.library_file("a.json"); }},
  };
  for (const Case& c : cases) {
    VaroviApp& e = make("Blue");
    ASSERT_TRUE(field() && field()->enabled);
    c.close(e);
    focus();
    EXPECT_FALSE(field()->enabled) << c.why;
    EXPECT_FALSE(h_.h.context().text_field_focused()) << c.why;
    // A click into it takes no focus either.
    h_.h.click(field()->rect.center());
    type("x");
    EXPECT_EQ(e.session.chart.title, "Blue") << c.why;
    EXPECT_TRUE(e.undo.empty()) << c.why;
  }
}

// What the toolkit drew inside the field in this colour of its style.
std::optional<ui::Rect> drawn_in_field(Harness& h, ImGuiCol colour, ui::Rect field) {
  ImU32 packed = 0;
  h.h.frame([&](ui::Context& ctx) {
    packed = ImGui::GetColorU32(colour);
    h.editor().ui(ctx, ctx.screen_rect(), ui::Frame{false});
  });
  const ui::Color32 c{static_cast<std::uint8_t>(packed >> IM_COL32_R_SHIFT),
                      static_cast<std::uint8_t>(packed >> IM_COL32_G_SHIFT),
                      static_cast<std::uint8_t>(packed >> IM_COL32_B_SHIFT),
                      static_cast<std::uint8_t>(packed >> IM_COL32_A_SHIFT)};
  return h.h.drawn_bounds(c, field);
}

TEST_F(TitleField, AnEmptyTitleShowsTheHintAndTheScoreViewMovesTheText) {
  VaroviApp& e = make("");
  const ui::Rect rect = field()->rect;
  EXPECT_GT(rect.height(), 25) << "the title's size";
  const std::optional<ui::Rect> hint = drawn_in_field(h_, ImGuiCol_TextDisabled, rect);
  ASSERT_TRUE(hint) << "the hint is drawn";
  EXPECT_NEAR(hint->min.x, rect.min.x + 8, 3);
  EXPECT_GT(hint->width(), 120) << "\"Enter a title\u2026\" at 25 points";

  e.session.chart.title = "Blue";
  h_.settle();
  EXPECT_FALSE(drawn_in_field(h_, ImGuiCol_TextDisabled, rect)) << "no hint over a title";
  const std::optional<ui::Rect> text = drawn_in_field(h_, ImGuiCol_Text, rect);
  ASSERT_TRUE(text);
  e.session.chart.notation.visible = true;
  h_.settle();
  const std::optional<ui::Rect> moved = drawn_in_field(h_, ImGuiCol_Text, field()->rect);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->min.x - text->min.x, 26, 0.5f) << "room for the staff buttons";
}

}  // namespace
}  // namespace app_test
