// Text fields and the modal layer through the headless pass.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "host.h"

namespace {

using ui::Key;
using ui::Vec2;

struct Field {
  ui::Headless h;
  std::string text;
  ui::TextFieldOptions options;
  ui::TextFieldResponse last;
  int submitted = 0, lost = 0, gained = 0;

  Field() { run(); }
  void run() {
    h.run_until_settled(ui_test::in_window([this](ui::Context& ctx) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      options.width = 300;
      last = ui::text_field(ctx, "title", text, options);
      submitted += last.submitted;
      lost += last.lost_focus;
      gained += last.gained_focus;
      options.request_focus = false;
    }));
  }
  void focus() {
    options.request_focus = true;
    run();
  }
};

TEST(TextField, TypesAndSubmitsWithEnter) {
  Field f;
  f.h.click({40, 28});
  f.run();
  EXPECT_TRUE(f.last.has_focus);
  EXPECT_TRUE(f.h.context().text_field_focused());
  EXPECT_EQ(f.h.context().focused_widget(), f.last.id);
  f.h.type("Blue Bossa");
  f.run();
  EXPECT_EQ(f.text, "Blue Bossa");
  f.h.key(Key::Backspace);
  f.run();
  EXPECT_EQ(f.text, "Blue Boss");
  f.h.key(Key::Enter);
  f.run();
  EXPECT_EQ(f.submitted, 1);
  EXPECT_FALSE(f.last.has_focus);
  EXPECT_FALSE(f.h.context().text_field_focused());
}

TEST(TextField, LimitCountsCharactersNotBytes) {
  Field f;
  f.options.char_limit = 5;
  f.focus();
  f.h.type("añoño");  // five characters, seven bytes
  f.run();
  EXPECT_EQ(f.text, "añoño");
  f.h.type("xyz");
  f.run();
  EXPECT_EQ(f.text, "añoño");
  f.h.key(Key::Home);
  f.run();
  f.h.clipboard = "ZZZZZZ";
  f.h.key(Key::V, ui::Modifiers::cmd());
  f.run();
  EXPECT_EQ(ui::utf8_length(f.text), 5u);  // a paste in front is cut to fit
}

TEST(TextField, EscapeEndsEditingAndKeepsTheText) {
  Field f;
  f.text = "Autumn";
  f.focus();
  f.h.key(Key::End);
  f.h.type(" Leaves");
  f.run();
  f.h.key(Key::Escape);
  f.run();
  EXPECT_EQ(f.text, "Autumn Leaves");
  EXPECT_EQ(f.lost, 1);
  EXPECT_EQ(f.submitted, 0);
}

TEST(TextField, CursorIsKeptPerFieldBetweenVisits) {
  Field f;
  f.text = "abcdef";
  f.focus();
  f.h.key(Key::Home);
  f.h.key(Key::ArrowRight);
  f.h.key(Key::ArrowRight);
  f.run();
  f.h.context().surrender_focus();
  f.run();
  EXPECT_EQ(f.lost, 1);
  f.focus();  // back by a focus request: the cursor returns to where it was
  f.h.type("X");
  f.run();
  EXPECT_EQ(f.text, "abXcdef");
}

TEST(TextField, FocusRequestByIdAndSurrender) {
  Field f;
  ui::WidgetId id = f.last.id;
  f.h.context().request_focus(id);
  f.run();
  EXPECT_TRUE(f.last.has_focus);
  EXPECT_EQ(f.gained, 1);
  f.h.context().surrender_focus();
  f.run();
  EXPECT_FALSE(f.last.has_focus);
  EXPECT_EQ(f.h.context().focused_widget(), std::nullopt);
}

// Two dialogs open at once, drawn in a fixed order, over a button.
struct Dialogs {
  ui::Headless h;
  bool first_open = true, second_open = true;
  int under_clicked = 0, first_button = 0;
  bool popup = false;

  Dialogs() { run(); }
  void run() {
    h.run_until_settled([this](ui::Context& ctx) {
      ui_test::in_window([this](ui::Context& c) {
        under_clicked += ui::interact(c, ui::widget_id("under"), {{0, 0}, {100, 100}}, ui::Sense::click_only()).clicked;
      })(ctx);
      if (first_open || second_open) ui::paint_modal_dim(ctx, ui::Color32::rgba(0, 0, 0, 200));
      if (first_open) {
        auto r = ui::show_modal(ctx, "first", {.width = 300}, [&] {
          first_button += ImGui::Button("Apply", ImVec2(200, 30));
          if (popup) {
            ImGui::OpenPopup("menu");
            popup = false;
          }
          if (ImGui::BeginPopup("menu")) {
            ImGui::Text("item");
            ImGui::EndPopup();
          }
        });
        if (r.should_close) first_open = false;
      }
      if (second_open) {
        auto r = ui::show_modal(ctx, "second", {.width = 200}, [&] { ImGui::Text("Shared library"); });
        if (r.should_close) second_open = false;
      }
    });
  }
};

TEST(Modal, EscapeClosesOnlyTheTopmostAndIsConsumed) {
  Dialogs d;
  int escapes_left = -1;
  d.h.key(Key::Escape);
  d.h.run_until_settled([&](ui::Context& ctx) {
    ui_test::in_window([](ui::Context&) {})(ctx);
    if (d.first_open) ui::show_modal(ctx, "first", {.width = 300}, [] {});
    if (d.second_open && ui::show_modal(ctx, "second", {.width = 200}, [] {}).should_close) d.second_open = false;
    if (escapes_left < 0 && !ctx.input().all_events().empty()) {
      escapes_left = ctx.input().consume_key(ui::Modifiers::none(), Key::Escape) ? 1 : 0;
    }
  });
  EXPECT_FALSE(d.second_open);
  EXPECT_TRUE(d.first_open);
  EXPECT_EQ(escapes_left, 0);  // the dialog took the key
  d.h.key(Key::Escape);
  d.run();
  EXPECT_FALSE(d.first_open);
}

TEST(Modal, OutsideClickClosesTheTopmostAndNothingBeneathReacts) {
  Dialogs d;
  d.h.click({50, 50});  // on the button under both dialogs
  d.run();
  EXPECT_FALSE(d.second_open);
  EXPECT_TRUE(d.first_open);
  EXPECT_EQ(d.under_clicked, 0);
  d.h.advance(1);
  d.h.click({50, 50});
  d.run();
  EXPECT_FALSE(d.first_open);
  EXPECT_EQ(d.under_clicked, 0);
  d.h.advance(1);
  d.h.click({50, 50});  // no dialog left: the button is reachable again
  d.run();
  EXPECT_EQ(d.under_clicked, 1);
}

TEST(Modal, LowerDialogIsBlockedWhileAnotherLiesAbove) {
  Dialogs d;
  ui::Rect screen = d.h.context().screen_rect();
  Vec2 center = screen.center();  // the first dialog's button lies under the second dialog
  d.h.click(center);
  d.run();
  EXPECT_EQ(d.first_button, 0);
  EXPECT_TRUE(d.second_open);  // a click inside the top dialog does not close it
  d.second_open = false;
  d.run();
  d.h.advance(1);
  d.h.click({center.x, center.y - 4});
  d.run();
  EXPECT_EQ(d.first_button, 1);
}

TEST(Modal, EscapeWaitsWhileAPopupIsOpen) {
  Dialogs d;
  d.second_open = false;
  d.run();
  d.popup = true;
  d.run();
  d.h.key(Key::Escape);
  d.run();
  EXPECT_TRUE(d.first_open);  // the dialog leaves the key to its popup
  d.h.frame([](ui::Context&) { ui::close_all_popups(); });  // as the editor's Escape step does
  d.run();
  d.h.key(Key::Escape);
  d.run();
  EXPECT_FALSE(d.first_open);
}

TEST(Modal, LayersBeneathTheDialogs) {
  Dialogs d;
  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(d.h.context().imgui());
  std::vector<std::string> order;
  for (ImGuiWindow* w : GImGui->Windows) {
    if (w->Active) order.push_back(w->Name);
  }
  ImGui::SetCurrentContext(outer);
  std::vector<std::string> expected = {"host", "modal_dim", "##modal_backdrop_first", "##modal_first",
                                       "##modal_backdrop_second", "##modal_second"};
  EXPECT_EQ(order, expected);
}

}  // namespace
