// The dialogs' close button through the headless pass: the flag is written
// every frame, the hover text, and Escape left to the dialog's owner.
#include "dialog/close_button.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "ui/ui.h"

namespace {

// Draws one close button in a fixed headless window and records what it did. Each frame of run()
// overwrites clicked and rect and adds the flag to clicks; since later frames clear the flag
// again, the count is what proves a click. A test runs once to learn rect, then puts input into h
// and runs again.
struct Rig {
  ui::Headless h;
  bool clicked = true;  // left over from an earlier frame
  int clicks = 0;
  ui::Rect rect;

  void run() {
    h.run_until_settled([this](ui::Context& ctx) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 100));
      ImGui::Begin("header", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::SetCursorScreenPos(ImVec2(200, 20));
      dialog::close_button_with_escape(ctx, clicked);
      // back() is the node added last, so this has to follow the button directly.
      rect = ctx.accessibility().back().rect;
      clicks += clicked;
      ImGui::End();
    });
  }
  bool tooltip_shown() {
    // GImGui reads the current context, so the rig's own is made current for the search and the
    // outer one put back.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context().imgui());
    bool shown = false;
    for (ImGuiWindow* w : GImGui->Windows) shown = shown || ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active);
    ImGui::SetCurrentContext(outer);
    return shown;
  }
};

TEST(CloseButton, FlagIsWrittenEveryFrameAndOnlyAClickSetsIt) {
  Rig rig;
  rig.run();
  EXPECT_FALSE(rig.clicked) << "a frame without interaction writes false";
  EXPECT_EQ(rig.h.context().accessibility().back().label, "\u00d7");
  const ui::Vec2 size = dialog::close_button_size(rig.h.context());
  EXPECT_FLOAT_EQ(rig.rect.width(), size.x);
  EXPECT_FLOAT_EQ(rig.rect.height(), size.y);

  rig.h.click(rig.rect.center());
  rig.run();
  EXPECT_EQ(rig.clicks, 1);
  EXPECT_FALSE(rig.clicked) << "the frames after the click write false again";
}

TEST(CloseButton, HoverShowsTheTextAndEscapeDoesNotClick) {
  Rig rig;
  rig.run();
  rig.h.move_to(rig.rect.center());
  rig.run();
  rig.h.advance(1);
  rig.run();
  EXPECT_TRUE(rig.tooltip_shown());
  rig.h.key(ui::Key::Escape, ui::Modifiers::none());
  rig.run();
  EXPECT_EQ(rig.clicks, 0);
}

}  // namespace
