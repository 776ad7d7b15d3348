// The music tools panel over an editor on a temporary profile, drawn in a
// full-screen toolkit window of a headless pass, found and clicked by what
// each widget told assistive tools.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "score_fixture.h"
#include "ui/context.h"

namespace music_tools_test {

using app_test::Harness;
using app_test::VaroviApp;

class PanelRig {
 public:
  explicit PanelRig(app::Session session = app_test::scored_session());

  VaroviApp& editor() { return *editor_; }
  const model::Chart& chart() { return std::as_const(editor_->session).chart; }

  // Frames of the panel until nothing asks for more; `before` runs in each
  // frame inside the window, ahead of the panel.
  void draw();
  void draw_with(const std::function<void(ui::Context&)>& before);
  // Clicks the first widget of this label and role (drawing first).
  void click(std::string_view label, ui::Role role = ui::Role::Button);
  // The widget of this label and role in the last frame, if there was one.
  const ui::AccessNode* find(std::string_view label, ui::Role role = ui::Role::Button);
  bool shows(std::string_view label) { return find(label, ui::Role::Label) != nullptr; }
  // The labels of the buttons after the first widget labelled `from` and
  // before the next one labelled `to` (to the end when empty).
  std::vector<std::string> buttons_between(std::string_view from, std::string_view to);
  // A tooltip window shows in the last frame.
  bool tooltip_shown();

  Harness h;

 private:
  VaroviApp* editor_ = nullptr;
  bool tooltip_ = false;
};

}  // namespace music_tools_test
