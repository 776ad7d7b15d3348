// The transport bar and the sound popover in a real window (SDL's offscreen
// driver, Mesa) with the embedded fonts, in the Light, Dark and Sepia themes,
// written out as screenshots. The popover keeps one look in every theme: the
// pixels inside its card are the same in all three.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include "chart_view/fonts.h"
#include "playback/charts.h"
#include "playback/fake_midi_host.h"
#include "playback/sound_popover.h"
#include "playback/transport_bar.h"
#include "runtime/window_loop.h"
#include "support/recording_starter.h"
#include "ui/ui.h"
#include "theme/theme.h"

namespace {

// The editor's arrangement: the transport panel at the top, the sheet below,
// the popover in its modal area over a dimmed window.
class Host final : public runtime::App {
 public:
  Host() {
    midi.sources = {{"Keystation", "Keystation 61:Keystation 61 MIDI 1"}};
    player.switch_midi_input(true, {});
    player.options->metronome = 1;
    player.popover_open = true;
    chart = playback_test::chart_of(8);
    for (auto& bar : chart.bars) bar.varovi = {playback_test::chord("C")};
  }
  void ui(ui::Context& ctx, runtime::Frame&) override {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("transport", {.side = ui::Side::Top, .size = 46, .frame = ui::PanelFrame::margin(5)},
                 [&] { player.transport_ui(ctx, chart, selection); });
    panels.central(std::nullopt, [] {});
    if (!player.popover_open) return;
    ui::paint_modal_dim(ctx, ui::Color32::rgba(0, 0, 0, 120));
    const ui::Rect content = ctx.screen_rect();
    const float width = playback::sound_popover_width(content.width());
    popover = ui::show_modal(ctx, playback::kSoundPopoverId, {.width = width, .bare = true}, [&] {
                playback::sound_popover(ctx, playback::kSoundTitle, width, content, player, selection);
              }).rect;
  }

  test_support::RecordingStarter engines;
  playback_test::FakeMidi midi;
  playback::Player player{{.start_engine = engines.starter(), .midi_host = std::make_shared<playback_test::FakeHost>(midi)}};
  model::Chart chart;
  playback::Player::Range selection = std::pair<std::uint64_t, std::uint64_t>{2, 6};
  ui::Rect popover;
};

class TransportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    runtime::WindowOptions options{"Varnok", "com.quillet.editor", {1024, 680}, ui::Vec2{360, 220}};
    options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
    auto opened = runtime::WindowLoop::open("Varnok", options);
    ASSERT_TRUE(opened) << opened.error();
    loop_ = std::move(*opened);
    runtime::AppCreator creator = [this](runtime::CreationContext& c) {
      ctx_ = &c.ui;
      auto host = std::make_unique<Host>();
      host_ = host.get();
      return host;
    };
    loop_->create_app(creator);
    loop_->capture_frames(true);
  }
  void settle() {
    for (int i = 0; i < 12; ++i) loop_->step(0.02);
    loop_->run_frame();
  }
  std::vector<std::uint8_t> shot(const std::string& name) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = loop_->read_pixels(w, h);
    EXPECT_EQ(w, 1024);
    stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + name).c_str(), w, h, 4, rgba.data(), w * 4);
    return rgba;
  }

  std::unique_ptr<runtime::WindowLoop> loop_;
  ui::Context* ctx_ = nullptr;
  Host* host_ = nullptr;
};

TEST_F(TransportWindow, BarAndPopoverInEveryTheme) {
  struct Shot {
    theme::Theme theme;
    std::vector<std::uint8_t> pixels;
    ui::Rect popover;
  };
  std::vector<Shot> shots;
  for (theme::Theme t : {theme::Theme::Light, theme::Theme::Dark, theme::Theme::Sepia}) {
    t.apply(*ctx_);
    settle();
    shots.push_back({t, shot("transport_" + std::string(t.name()) + ".png"), host_->popover});
  }
  const ui::Rect card = shots[0].popover;
  ASSERT_GT(card.width(), 180);
  ASSERT_GT(card.height(), 200);
  // Inside the card's rounded corners, pixel by pixel.
  const ui::Rect inner = card.shrink(5);
  int differing = 0;
  for (int y = static_cast<int>(inner.min.y); y < static_cast<int>(inner.max.y); ++y) {
    for (int x = static_cast<int>(inner.min.x); x < static_cast<int>(inner.max.x); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4;
      for (const Shot& s : shots) {
        differing += s.pixels[i] != shots[0].pixels[i] || s.pixels[i + 1] != shots[0].pixels[i + 1] ||
                     s.pixels[i + 2] != shots[0].pixels[i + 2];
      }
    }
  }
  EXPECT_EQ(differing, 0);
  for (const Shot& s : shots) EXPECT_EQ(s.popover, card) << s.theme.name();
  // The card's own fill shows at its top left, just inside the corner.
  const std::size_t at = (static_cast<std::size_t>(card.min.y + 20) * 1024 + static_cast<std::size_t>(card.min.x + 4)) * 4;
  EXPECT_EQ(shots[0].pixels[at], 7);
  EXPECT_EQ(shots[0].pixels[at + 1], 7);
  EXPECT_EQ(shots[0].pixels[at + 2], 8);

  // The bar alone, once the popover is closed.
  host_->player.popover_open = false;
  theme::Theme(theme::Theme::Dark).apply(*ctx_);
  settle();
  shot("transport_bar_dark.png");
}

}  // namespace
