// The Edit menu's key equivalents with the menu bar installed and no text
// field focused: Ctrl+A, C, X, V, Z and Shift+Ctrl+Z act on the document
// through the editor's commands, the clipboard included.
#include <gtest/gtest.h>

#include <chrono>

#include "runtime/desktop_app.h"
#include "support/fake_profiles.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using namespace std::chrono_literals;

model::Chart four_bars() {
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text("| C | Dm7 | G7 | C |", 4));
  return *model::Chart::normalize(c);
}

class MenuKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = test_support::local_access(dir_.path());
    account::AccountGate gate(dir_.path(), false, profiles_.files());
    app_ = std::make_unique<runtime::DesktopApp>(h_.context(), std::move(gate), std::nullopt,
                                                 std::chrono::steady_clock::now());
    frame();
    ASSERT_NE(app_->editor(), nullptr);
    editor().session.chart = four_bars();
    frame();  // the menu takes the editor's state
  }
  void frame() {
    h_.frame([&](ui::Context& ctx) {
      runtime::Frame f{false};
      app_->ui(ctx, f);
    });
  }
  // The key pressed and released with Ctrl (and Shift), and the frames that follow.
  void press(ui::Key key, bool shift = false) {
    h_.key(key, shift ? ui::Modifiers::cmd_shift() : ui::Modifiers::cmd());
    for (int i = 0; i < 4; ++i) frame();
  }
  app::VaroviApp& editor() { return *app_->editor(); }
  std::string text() { return model::Chart::to_text(editor().session.chart.bars); }

  test_support::ScratchDir dir_;
  test_support::FakeProfiles profiles_;
  std::filesystem::path profile_;  // opened at start
  ui::Headless h_;
  std::unique_ptr<runtime::DesktopApp> app_;
};

TEST_F(MenuKeys, TheEditKeysActOnTheDocument) {
  ASSERT_FALSE(h_.context().text_field_focused());
  editor().selection.cursor = std::pair<std::size_t, std::size_t>{2, 0};
  editor().selection.anchor = 1;

  press(ui::Key::C);
  EXPECT_TRUE(h_.clipboard.starts_with("varnok-measures:{")) << h_.clipboard;

  press(ui::Key::X);
  EXPECT_EQ(text(), "| C | C |");
  EXPECT_EQ(editor().undo.size(), 1u);

  // The cut measures back in place of the first bar.
  editor().selection = app::SheetSelection{std::pair<std::size_t, std::size_t>{0, 0}, std::nullopt};
  press(ui::Key::V);
  EXPECT_EQ(text(), "| D\u22127 | G7 | C |");
  EXPECT_EQ(editor().undo.size(), 2u);

  press(ui::Key::Z);
  EXPECT_EQ(text(), "| C | C |");
  press(ui::Key::Z, true);
  EXPECT_EQ(text(), "| D\u22127 | G7 | C |");

  // Select All, then Copy: the whole chart.
  press(ui::Key::A);
  EXPECT_EQ(editor().selection, app::SheetSelection{});
  press(ui::Key::C);
  EXPECT_EQ(h_.clipboard, *editor().session.chart.to_json());
}

}  // namespace
