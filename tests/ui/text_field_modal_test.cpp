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
}

// A paste event reaches the focused field through its limit, multi-byte
// characters whole; at the limit nothing more goes in.
TEST(TextField, PasteEventGoesThroughTheLimit) {
  struct Case {
    const char* start;
    const char* pasted;
    const char* want;
  } cases[] = {
      {"añ", "ñoño!", "añño\xC3\xB1"},
      {"añoño", "x", "añoño"},
      {"", "ü\xF0\x9F\x8E\xB5" "abcdef", "üabcd"},  // what the toolkit cannot show is left out
      {"a", "b\nc", "abc"},                            // one line
  };
  for (const Case& c : cases) {
    Field f;
    f.options.char_limit = 5;
    f.text = c.start;
    f.focus();
    f.h.key(Key::End);
    f.run();
    f.h.push(ui::Event::paste(c.pasted));
    f.run();
    EXPECT_EQ(f.text, c.want) << c.pasted;
    EXPECT_LE(ui::utf8_length(f.text), 5u);
  }
}

// What the menu hands over reaches the field in the next frame, past the
// input filter and the shortcuts.
TEST(TextField, HandedOverKeysReachOnlyTheField) {
  Field f;
  std::vector<ui::Event> filtered;
  f.h.context().set_input_filter([&](std::vector<ui::Event>& events) {
    filtered.insert(filtered.end(), events.begin(), events.end());
  });
  f.text = "Autumn Leaves";
  f.focus();
  bool shortcut_saw = false;
  f.h.context().hand_over(ui::Event::key_press(Key::A, ui::Modifiers::cmd()));
  f.h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
    shortcut_saw = shortcut_saw || ctx.input().consume_key(ui::Modifiers::cmd(), Key::A);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    f.last = ui::text_field(ctx, "title", f.text, f.options);
  }));
  EXPECT_FALSE(shortcut_saw);
  for (const ui::Event& e : filtered) EXPECT_FALSE(e.kind == ui::Event::Kind::Key && e.key == Key::A);
  f.h.type("Blue");  // replaces the selection
  f.run();
  EXPECT_EQ(f.text, "Blue");
  // Copy, Undo and Redo handed over: the field copies its text, undoes the
  // last typed character and types it again.
  f.h.context().hand_over(ui::Event::key_press(Key::A, ui::Modifiers::cmd()));
  f.run();
  f.h.context().hand_over(ui::Event::copy());
  f.run();
  EXPECT_EQ(f.h.clipboard, "Blue");
  f.h.context().hand_over(ui::Event::key_press(Key::Z, ui::Modifiers::cmd()));
  f.run();
  EXPECT_EQ(f.text, "Blu");
  f.h.context().hand_over(ui::Event::key_press(Key::Z, ui::Modifiers::cmd_shift()));
  f.run();
  EXPECT_EQ(f.text, "Blue") << "Command+Shift+Z redoes";
}

// A key a view consumed never reaches the toolkit: a Tab the sheet took
// leaves the focus where it was.
TEST(TextField, ConsumedTabLeavesTheFocusWhereItWas) {
  Field f;
  f.h.click({600, 400});  // the host window takes the focus, the field does not
  f.run();
  auto with_sheet = ui_test::in_window([&](ui::Context& ctx) {
    ctx.input().consume_key(ui::Modifiers::none(), Key::Tab);
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    f.last = ui::text_field(ctx, "title", f.text, f.options);
  });
  f.h.key(Key::Tab, ui::Modifiers::none());
  f.h.run_until_settled(with_sheet);
  EXPECT_FALSE(f.last.has_focus);
  EXPECT_FALSE(f.h.context().text_field_focused());
  // Nor does an unconsumed Tab move the focus into the field.
  f.h.key(Key::Tab, ui::Modifiers::none());
  f.run();
  EXPECT_FALSE(f.h.context().text_field_focused());
}

// The inner margins move the text; the multi-line field shows its hint.
TEST(TextField, MarginsMoveTheTextAndTheMultiLineHintShows) {
  const ui::Color32 text = ui::Color32::rgb(250, 250, 250);
  auto text_left = [&](float left) {
    ui::Headless h;
    ui::Style style = h.context().style();
    style.visuals.override_text_color = text;
    h.context().set_style(ui::ThemePreference::Dark, style);
    std::string title = "Blues";
    ui::TextFieldOptions o{.width = 300, .margins = {left, 8, 4, 4}};
    h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ui::text_field(ctx, "title", title, o);
    }));
    auto box = h.drawn_bounds(text, {{20, 20}, {320, 60}});
    return box ? box->min.x : -1.0f;
  };
  const float narrow = text_left(8), wide = text_left(34);
  ASSERT_GT(narrow, 20);
  EXPECT_NEAR(wide - narrow, 26, 0.5f);

  ui::Headless h;
  std::string notes;
  h.run_until_settled(ui_test::in_window([&](ui::Context& ctx) {
    ui::text_field(ctx, "notes", notes, {.hint = "Enter a title…", .multiline = true});
  }));
  const auto& shapes = h.shapes();
  const bool hint = std::any_of(shapes.begin(), shapes.end(), [](const paint::ClippedShape& s) {
    const auto* t = std::get_if<paint::Text>(&s.shape);
    return t && t->layout->text == "Enter a title…";
  });
  EXPECT_TRUE(hint);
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
