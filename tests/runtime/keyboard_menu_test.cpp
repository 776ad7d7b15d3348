// One path per key press with the in-window menu bar installed: a Ctrl press
// that an enabled item owns is taken by the menu before the frame begins and
// never reaches the editor's keyboard step; every other press does. So each
// key both know acts exactly once, with and without a focused text field,
// and a disabled item leaves its key to the keyboard step's own rules.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "runtime/desktop_app.h"
#include "support/fake_profiles.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using ui::Key;

model::Chart four_bars() {
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text("| C | Dm7 | G7 | C |", 4));
  return *model::Chart::normalize(c);
}

// The shell with a profile open on four bars, then every menu item enabled:
// something to undo and to redo, a closed tab, a selected bar.
class Shell {
 public:
  Shell() {
    profile_ = test_support::local_access(dir_.path());
    account::AccountGate gate(dir_.path(), false, profiles_.files());
    app_ = std::make_unique<runtime::DesktopApp>(h_.context(), std::move(gate), std::nullopt,
                                                 std::chrono::steady_clock::now());
    frame();
    app::VaroviApp& e = editor();
    e.session.chart = four_bars();
    e.selection = app::SheetSelection{std::pair<std::size_t, std::size_t>{1, 0}, std::nullopt};
    e.add_measure();
    e.add_measure();
    e.add_measure();
    e.step_history(false);
    e.new_tab();
    e.close_tab(1);
    e.selection = app::SheetSelection{std::pair<std::size_t, std::size_t>{1, 0}, 1};  // bar 1 as a range
    settle();
    h_.viewport().commands.clear();
  }
  void frame() {
    h_.frame([&](ui::Context& ctx) {
      runtime::Frame f{false};
      app_->ui(ctx, f);
      // What the editor's keyboard step could see of the frame's presses.
      for (const ui::Event& e : ctx.input().all_events()) {
        if (e.kind == ui::Event::Kind::Key && e.pressed) seen_.push_back(e.key);
      }
    });
  }
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
  // The key pressed and released with these modifiers; whether the keyboard step saw it.
  bool press(Key key, ui::Modifiers mods) {
    seen_.clear();
    h_.key(key, mods);
    settle();
    return std::ranges::find(seen_, key) != seen_.end();
  }
  bool press(Key key, bool shift) { return press(key, shift ? ui::Modifiers::cmd_shift() : ui::Modifiers::cmd()); }
  app::VaroviApp& editor() { return *app_->editor(); }
  ui::Headless& headless() { return h_; }
  std::size_t commands(ui::ViewportCommand::Kind kind) {
    return std::ranges::count_if(h_.viewport().commands, [&](const auto& c) { return c.kind == kind; });
  }

 private:
  test_support::ScratchDir dir_;
  test_support::FakeProfiles profiles_;
  std::filesystem::path profile_;  // opened at start
  ui::Headless h_;
  std::unique_ptr<runtime::DesktopApp> app_;
  std::vector<Key> seen_;
};

struct Case {
  const char* name;
  Key key;
  bool shift;
  // Checked after the press; the state before is that of SetUp.
  std::function<void(app::VaroviApp&, std::size_t copies, std::size_t paste_requests)> check;
};

const std::vector<Case>& cases() {
  using E = app::VaroviApp;
  static const std::vector<Case> all = {
      {"Ctrl+N", Key::N, false, [](E&, auto, auto) {}},
      {"Ctrl+T", Key::T, false, [](E& e, auto, auto) { EXPECT_EQ(e.tabs.size(), 2u); }},
      {"Ctrl+W", Key::W, false, [](E& e, auto, auto) { EXPECT_EQ(e.tabs.size(), 1u); }},
      {"Ctrl+O", Key::O, false, [](E&, auto, auto) {}},
      {"Ctrl+I", Key::I, false, [](E&, auto, auto) {}},
      {"Ctrl+S", Key::S, false, [](E&, auto, auto) {}},
      {"Ctrl+Shift+S", Key::S, true, [](E&, auto, auto) {}},
      {"Ctrl+B", Key::B, false, [](E& e, auto, auto) { EXPECT_FALSE(e.session.sidebar_visible); }},
      {"Ctrl+,", Key::Comma, false, [](E& e, auto, auto) { EXPECT_TRUE(e.general_settings_open); }},
      {"Ctrl+K", Key::K, false, [](E&, auto, auto) {}},
      {"Ctrl+D", Key::D, false, [](E& e, auto, auto) { EXPECT_EQ(e.session.chart.bars.size(), 7u); }},
      {"Ctrl+Z", Key::Z, false, [](E& e, auto, auto) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Ctrl+Shift+Z", Key::Z, true, [](E& e, auto, auto) { EXPECT_EQ(e.session.chart.bars.size(), 7u); }},
      {"Ctrl+X", Key::X, false, [](E& e, auto, auto) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Ctrl+C", Key::C, false, [](E&, std::size_t copies, auto) { EXPECT_EQ(copies, 1u); }},
      {"Ctrl+V", Key::V, false, [](E&, auto, std::size_t requests) { EXPECT_EQ(requests, 1u); }},
      {"Ctrl+Shift+T", Key::T, true, [](E& e, auto, auto) { EXPECT_EQ(e.tabs.size(), 2u); }},
  };
  return all;
}

TEST(KeyboardWithMenu, EveryKeyBothKnowActsOnceThroughTheMenu) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Shell shell;
    ASSERT_EQ(shell.editor().session.chart.bars.size(), 6u);
    EXPECT_FALSE(shell.press(c.key, c.shift)) << "the menu took it";
    c.check(shell.editor(), shell.commands(ui::ViewportCommand::Kind::CopyText),
            shell.commands(ui::ViewportCommand::Kind::RequestPaste));
  }
}

TEST(KeyboardWithMenu, WithAFocusedFieldTheEditKeysGoToTheFieldAndTheRestActOnce) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Shell shell;
    shell.editor().title_editing = true;
    shell.settle();
    ASSERT_TRUE(shell.headless().context().text_field_focused());
    EXPECT_FALSE(shell.press(c.key, c.shift)) << "the menu took it";
    const std::string_view name = c.name;
    if (name == "Ctrl+Z" || name == "Ctrl+Shift+Z" || name == "Ctrl+X") {
      EXPECT_EQ(shell.editor().session.chart.bars.size(), 6u) << "handed to the field, not the chart";
    } else if (name == "Ctrl+C") {
      EXPECT_LE(shell.commands(ui::ViewportCommand::Kind::CopyText), 1u);
    } else {
      c.check(shell.editor(), shell.commands(ui::ViewportCommand::Kind::CopyText),
              shell.commands(ui::ViewportCommand::Kind::RequestPaste));
    }
  }
}

TEST(KeyboardWithMenu, ADisabledItemLeavesItsKeyToTheKeyboardStep) {
  // The chord editor open: Copy and Cut are disabled, Undo is not.
  {
    Shell shell;
    shell.editor().chord_editor = std::pair<std::size_t, std::size_t>{1, 0};
    shell.settle();
    EXPECT_TRUE(shell.press(Key::C, false));
    EXPECT_TRUE(shell.press(Key::X, false));
    EXPECT_EQ(shell.commands(ui::ViewportCommand::Kind::CopyText), 0u);
    EXPECT_EQ(shell.editor().session.chart.bars.size(), 6u);
    EXPECT_FALSE(shell.press(Key::Z, false));
    EXPECT_EQ(shell.editor().session.chart.bars.size(), 5u) << "undone once";
  }
  // Zen Mode: Undo is disabled and the keyboard step ignores it too.
  {
    Shell shell;
    shell.editor().toggle_zen(shell.headless().context());
    shell.settle();
    EXPECT_TRUE(shell.press(Key::Z, false));
    EXPECT_EQ(shell.editor().session.chart.bars.size(), 6u);
  }
  // Plain P is no menu press: the keyboard step shows the staff view, once.
  {
    Shell shell;
    EXPECT_TRUE(shell.press(Key::P, ui::Modifiers::none()));
    EXPECT_TRUE(shell.editor().session.chart.notation.visible);
  }
}

}  // namespace
