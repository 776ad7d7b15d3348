// The desktop shell's frame without a window: menu commands before and after
// the editor exists, the frame counter and the report it writes, sign-out, and
// what start-up installs into the UI context.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "json/read.h"
#include "runtime/desktop.h"
#include "runtime/desktop_app.h"
#include "support/fake_profiles.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Shell : public ::testing::Test {
 protected:
  void make(std::optional<std::filesystem::path> report = {}) {
    account::AccountGate gate(dir_.path(), false, profiles_.files());
    app_ = std::make_unique<runtime::DesktopApp>(h_.context(), std::move(gate), std::move(report),
                                                 std::chrono::steady_clock::now() - 40ms);
  }
  void frame() {
    h_.frame([&](ui::Context& ctx) {
      runtime::Frame f{false};
      app_->ui(ctx, f);
    });
    app_->wait_for_report();
  }
  // A key equivalent of the menu bar, pressed (not yet released).
  void press_ctrl(ui::Key key) { h_.push(ui::Event::key_press(key, ui::Modifiers::cmd())); }
  void release_keys() {
    h_.push(ui::Event::key_release(ui::Key::B, ui::Modifiers::none()));
    h_.push(ui::Event::key_release(ui::Key::M, ui::Modifiers::none()));
  }

  test_support::ScratchDir dir_;
  test_support::FakeProfiles profiles_;
  ui::Headless h_;
  std::unique_ptr<runtime::DesktopApp> app_;
};

TEST_F(Shell, TheFirstFrameOpensTheGuestProfile) {
  make();
  EXPECT_EQ(app_->editor(), nullptr);
  frame();
  ASSERT_NE(app_->editor(), nullptr);
  ASSERT_EQ(profiles_.loaded.size(), 1u);
  EXPECT_EQ(profiles_.loaded[0], dir_.path() / "guest");
  EXPECT_EQ(app_->frames(), 1u);
  EXPECT_EQ(h_.viewport().title, "Chord chart \u2014 Varnok");
}

TEST_F(Shell, ACommandChosenBeforeTheEditorExistsIsDropped) {
  make();
  press_ctrl(ui::Key::B);  // Show File Explorer, in the frame that builds the editor
  frame();
  release_keys();
  frame();
  frame();
  ASSERT_NE(app_->editor(), nullptr);
  EXPECT_TRUE(app_->editor()->session.sidebar_visible);
  EXPECT_TRUE(profiles_.saved.empty());

  // The same key once the editor exists reaches it.
  press_ctrl(ui::Key::B);
  frame();
  EXPECT_FALSE(app_->editor()->session.sidebar_visible);
  app_->editor()->finish_session_writes();
  EXPECT_EQ(profiles_.saved.size(), 1u);
}

TEST_F(Shell, TwoCommandsOfOneFrameRunInTheOrderChosen) {
  make();
  frame();
  // Show File Explorer, then Zen Mode. The other order would leave Zen Mode
  // again and show the sidebar.
  press_ctrl(ui::Key::B);
  press_ctrl(ui::Key::M);
  frame();
  const app::Session& s = app_->editor()->session;
  EXPECT_FALSE(s.sidebar_visible);
  EXPECT_TRUE(s.zen);
  // Both saved; the session writer may have written only the newer state.
  app_->editor()->finish_session_writes();
  ASSERT_FALSE(profiles_.saved.empty());
  EXPECT_LE(profiles_.saved.size(), 2u);
  EXPECT_FALSE(profiles_.saved.back().session.sidebar_visible);
  EXPECT_TRUE(profiles_.saved.back().session.zen);
}

TEST_F(Shell, TheReportOfTheFirstFrameSaysFramesOne) {
  const std::filesystem::path report = dir_ / "state.json";
  make(report);
  frame();
  auto first = json::parse(read_file(report));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->find("frames")->as_unsigned(), 1u);
  const double ms = first->find("first_frame_ms")->as_float();
  EXPECT_GE(ms, 40.0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "state.writing"));

  frame();
  auto second = json::parse(read_file(report));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->find("frames")->as_unsigned(), 2u);
  EXPECT_EQ(second->find("first_frame_ms")->as_float(), ms) << "the first-frame time is kept";
}

TEST_F(Shell, SignOutEndsTheEditorWritesNoReportAndRebuildsTheMenu) {
  const std::filesystem::path report = dir_ / "state";
  make(report);
  frame();
  ASSERT_NE(app_->editor(), nullptr);
  app_->editor()->sign_out_requested = true;
  frame();
  EXPECT_EQ(app_->editor(), nullptr);
  EXPECT_EQ(app_->frames(), 1u) << "the sign-out frame is not counted";
  EXPECT_EQ(profiles_.saved.size(), 1u) << "the editor saved its session as it ended";
  EXPECT_FALSE(app_->gate().device_start_page()) << "a profile without account leads to the sign-in screen";
  EXPECT_EQ(h_.viewport().title, "Varnok");
  EXPECT_TRUE(h_.viewport().decorations);
  auto last = json::parse(read_file(report));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->find("frames")->as_unsigned(), 1u);

  // Without an editor, commands go nowhere and frames are not counted.
  press_ctrl(ui::Key::B);
  frame();
  frame();
  EXPECT_EQ(app_->frames(), 1u);
}

TEST_F(Shell, OnExitSavesTheEditorsSession) {
  make();
  app_->on_exit();  // no editor yet: nothing
  EXPECT_TRUE(profiles_.saved.empty());
  frame();
  app_->on_exit();
  ASSERT_EQ(profiles_.saved.size(), 1u);
  EXPECT_EQ(profiles_.saved[0].folder, dir_.path() / "guest");
}

// The menu bar takes Ctrl+A, C, X, V, Z and Shift+Ctrl+Z as its key
// equivalents; while the title field has the focus its commands go to the
// field, whose text changes as edits of the title. The document's history
// is never stepped: every change of the field adds an entry, none goes back.
TEST_F(Shell, WithTheTitleFieldFocusedTheMenusTextKeysActOnTheField) {
  make();
  frame();
  app::VaroviApp& e = *app_->editor();
  e.session.chart.title = "Blue Bossa";
  e.selection.cursor = std::pair<std::size_t, std::size_t>{1, 0};
  e.title_editing = true;
  auto settle = [&] {
    h_.run_until_settled([&](ui::Context& ctx) {
      runtime::Frame f{false};
      app_->ui(ctx, f);
    });
  };
  settle();
  ASSERT_TRUE(h_.context().text_field_focused());
  std::size_t entries = e.undo.size();
  auto chord = [&](ui::Key k, ui::Modifiers m, const std::string& title, const char* why) {
    h_.key(k, m);
    settle();
    EXPECT_EQ(e.session.chart.title, title) << why;
    EXPECT_TRUE(h_.context().text_field_focused()) << why;
    EXPECT_TRUE(e.redo.empty()) << why;
    EXPECT_GE(e.undo.size(), entries) << why << ": the document's undo never ran";
    EXPECT_LE(e.undo.size(), entries + 1) << why;
    entries = e.undo.size();
  };
  const ui::Modifiers ctrl = ui::Modifiers::cmd(), shift_ctrl = ui::Modifiers::cmd_shift();
  chord(ui::Key::A, ctrl, "Blue Bossa", "select all");
  chord(ui::Key::C, ctrl, "Blue Bossa", "copy");
  EXPECT_EQ(h_.clipboard, "Blue Bossa");
  chord(ui::Key::X, ctrl, "", "cut");
  chord(ui::Key::Z, ctrl, "Blue Bossa", "the field's undo");
  chord(ui::Key::Z, shift_ctrl, "", "the field's redo");
  h_.clipboard = "Summertime";
  chord(ui::Key::V, ctrl, "Summertime", "paste");
  EXPECT_EQ(e.undo.size(), 4u) << "cut, undo, redo and paste: four edits of the title";
  EXPECT_EQ(e.selection.cursor, (std::pair<std::size_t, std::size_t>{1, 0})) << "Select All went to the field only";
}

TEST(StartUp, CreateAppInstallsFontsStyleAndNoEditor) {
  test_support::ScratchDir dir;
  test_support::FakeProfiles profiles;
  ui::Headless h;
  ui::Context& ctx = h.context();
  ctx.set_theme_preference(ui::ThemePreference::Light);
  runtime::CreationContext creation{ctx};
  runtime::StartValues values{dir.path(), std::nullopt, std::chrono::steady_clock::now(), profiles.files(), {}};
  std::unique_ptr<runtime::DesktopApp> app = runtime::create_app(std::move(values), creation);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->editor(), nullptr);
  EXPECT_EQ(app->frames(), 0u);
  EXPECT_EQ(app->gate().data_folder(), dir.path());
  EXPECT_FALSE(app->gate().saved_session_available()) << "no secret store answers yes here";

  EXPECT_EQ(ctx.theme_preference(), ui::ThemePreference::Dark);
  const ui::Style& style = ctx.style_for(ui::ThemePreference::Dark);
  EXPECT_EQ(style.visuals.override_text_color, ui::Color32::hex(0xeee8dc));
  EXPECT_EQ(style.visuals.selection.bg_fill, ui::Color32::hex(0x413c31));
  EXPECT_EQ(style.visuals.selection.stroke.color, ui::Color32::hex(0xd8bb7d));
  EXPECT_EQ(style.visuals.selection.stroke.width, ui::Visuals::dark().selection.stroke.width);
  EXPECT_EQ(style.visuals.window_fill, ui::Color32::hex(0x2a2d2b));
  EXPECT_EQ(style.visuals.panel_fill, ui::Color32::hex(0x141615));
  EXPECT_EQ(style.spacing.window_margin, (ui::Vec2{10, 10}));
  EXPECT_DOUBLE_EQ(style.tooltip_delay, 0.3);
  EXPECT_EQ(style.text.body, (ui::TextStyle{paint::FontFamily::Proportional, 18}));
  EXPECT_EQ(style.text.button, (ui::TextStyle{paint::FontFamily::Proportional, 15}));

  // The fonts are in the atlas from the first frame on; body text is 18 points.
  h.frame([](ui::Context&) {});
  const paint::BakedFont* body = ctx.fonts().find(paint::FontFamily::Proportional, 18);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->size, 18);
  EXPECT_EQ(ctx.font_atlas().Fonts[0], body->font) << "the default font is the body text";
  EXPECT_NE(ctx.fonts().find(paint::FontFamily::Music, 24), nullptr);
}

// The clear colour of the base style: its panel fill #141615, from sRGB to
// linear light.
TEST(StartUp, ClearColourOfTheBaseStyle) {
  test_support::ScratchDir dir;
  test_support::FakeProfiles profiles;
  ui::Headless h;
  account::AccountGate gate(dir.path(), false, profiles.files());
  runtime::DesktopApp app(h.context(), std::move(gate), std::nullopt, std::chrono::steady_clock::now());
  const std::array<float, 4> c = app.clear_color(runtime::base_style(ui::Style{}).visuals);
  auto decode = [](double byte) {
    const double x = byte / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  EXPECT_NEAR(c[0], decode(0x14), 1e-6);
  EXPECT_NEAR(c[1], decode(0x16), 1e-6);
  EXPECT_NEAR(c[2], decode(0x15), 1e-6);
  EXPECT_EQ(c[3], 1.0f);
}

}  // namespace
