/*
 * Checks two conversions at the window's edge: premultiplied sRGB bytes to and from the linear
 * floats of a clear colour, and SDL events to the UI's own events. The colour tests call the
 * runtime functions directly with known bytes. The input tests fill in an SDL_Event by hand and
 * pass it through a local helper, which runs the real translation into a queue and drains that
 * queue into one list. No window is opened, so modifiers and clipboard text are arguments.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>

#include "runtime/clear_color.h"
#include "runtime/sdl_input.h"

namespace {

// The byte 10 covers the straight part of the sRGB curve: 10/255 = 0.0392 lies below 0.04045, so
// it is divided by 12.92, giving 0.003035. The byte 20 (0x14) lies above it and takes the power
// curve. With alpha 0 there is nothing to divide by, so the bytes are decoded as they stand.
TEST(ClearColor, PremultipliedSrgbToLinear) {
  struct Case {
    std::uint8_t r, g, b, a;
    std::array<float, 4> linear;
  } cases[] = {
      {0x14, 0x16, 0x15, 255, {0.006995f, 0.008023f, 0.007499f, 1}},  // the base panel fill
      {255, 128, 0, 255, {1, 0.215861f, 0, 1}},
      {64, 64, 64, 128, {0.107440f, 0.107440f, 0.107440f, 0.501961f}},  // x = 0.5, decoded, times alpha
      {10, 200, 0, 0, {0.003035f, 0.577580f, 0, 0}},                   // additive: no un-premultiplying
  };
  for (const Case& c : cases) {
    auto got = runtime::linear_from_premultiplied(c.r, c.g, c.b, c.a);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.linear[i], 2e-6) << int(c.r) << "," << int(c.a) << " channel " << i;
  }
}

// The three channels differ by as little as one byte step and the tolerance is a hundredth of a
// step, so swapped channels fail here too.
TEST(ClearColor, PanelFillOfTheVisualsRoundTripsToItsBytes) {
  ui::Visuals v = ui::Visuals::dark();
  v.panel_fill = ui::Color32::hex(0x141615);
  auto encoded = runtime::srgb_from_linear(runtime::clear_color(v));
  EXPECT_NEAR(encoded[0] * 255, 0x14, 0.01);
  EXPECT_NEAR(encoded[1] * 255, 0x16, 0.01);
  EXPECT_NEAR(encoded[2] * 255, 0x15, 0.01);
  EXPECT_EQ(encoded[3], 1);
}

SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// Joins the frames in queue order, so a test counts the events of one SDL event however the queue
// splits them. A clip of nullopt stands for a clipboard without text.
std::vector<ui::Event> translate(const SDL_Event& e, Uint16 mods = 0, std::optional<std::string> clip = std::nullopt) {
  ui::InputQueue q;
  runtime::translate(e, mods, [&] { return clip; }, q);
  std::vector<ui::Event> out;
  while (!q.empty()) {
    auto frame = q.take_frame();
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

TEST(SdlInput, KeysWithModifiersAndClipboardCommands) {
  auto a = translate(key_event(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].key, ui::Key::A);
  EXPECT_TRUE(a[0].pressed);
  EXPECT_TRUE(a[0].mods.shift);
  EXPECT_FALSE(a[0].mods.command);

  // The key press itself still arrives, ahead of the command made from it. Left Ctrl is tried here
  // and right Ctrl with paste below.
  auto copy = translate(key_event(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].kind, ui::Event::Kind::Key);
  EXPECT_TRUE(copy[0].mods.command);  // Ctrl is the Command key here
  EXPECT_EQ(copy[1].kind, ui::Event::Kind::Copy);

  auto paste = translate(key_event(SDL_KEYDOWN, SDLK_v, KMOD_RCTRL), 0, "| C | G |");
  ASSERT_EQ(paste.size(), 2u);
  EXPECT_EQ(paste[1].kind, ui::Event::Kind::Paste);
  EXPECT_EQ(paste[1].text, "| C | G |");
  EXPECT_EQ(translate(key_event(SDL_KEYDOWN, SDLK_v, KMOD_LCTRL)).size(), 1u);  // nothing to paste

  auto option_c = translate(key_event(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL | KMOD_LALT));
  EXPECT_EQ(option_c.size(), 1u);  // Ctrl+Alt+C is no copy
  auto repeat = translate(key_event(SDL_KEYDOWN, SDLK_BACKSPACE, 0, 1));
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_TRUE(repeat[0].repeat);
  // A key without a counterpart in the UI gives no event at all.
  EXPECT_TRUE(translate(key_event(SDL_KEYDOWN, SDLK_CAPSLOCK, 0)).empty());

  struct Case {
    SDL_Keycode sym;
    ui::Key key;
  } keys[] = {{SDLK_KP_PLUS, ui::Key::Plus}, {SDLK_EQUALS, ui::Key::Equals}, {SDLK_KP_ENTER, ui::Key::Enter},
              {SDLK_COMMA, ui::Key::Comma}, {SDLK_9, ui::Key::Num9}, {SDLK_F12, ui::Key::F12}, {SDLK_z, ui::Key::Z},
              {SDLK_KP_MINUS, ui::Key::Minus}, {SDLK_KP_0, ui::Key::Num0}, {SDLK_LEFTBRACKET, ui::Key::LeftBracket},
              {SDLK_RIGHTBRACKET, ui::Key::RightBracket}};
  for (const Case& c : keys) EXPECT_EQ(runtime::key_from_sdl(c.sym), c.key) << c.sym;
}

TEST(SdlInput, PointerTextDropAndWindowEvents) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_RIGHT;
  down.button.x = 30;
  down.button.y = 40;
  // SDL's mouse events carry no modifier state, so Shift has to come in through the second
  // argument; key events bring their own in keysym.mod.
  auto b = translate(down, KMOD_LSHIFT);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].button, ui::PointerButton::Secondary);
  EXPECT_EQ(b[0].pos, (ui::Vec2{30, 40}));
  EXPECT_TRUE(b[0].mods.shift);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 1.5f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  // A flipped wheel reports the opposite sign, so 1.5 comes out as -1.5.
  EXPECT_EQ(translate(wheel)[0].delta, (ui::Vec2{0, -1.5f}));

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "ñ");
  EXPECT_EQ(translate(text)[0].text, "ñ");

  // The path lives on the stack, so the translation must not free it; that is left to whoever took
  // the event from SDL.
  char path[] = "/tmp/Blues.quillet";
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = path;
  EXPECT_EQ(translate(drop)[0].text, "/tmp/Blues.quillet");

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  auto f = translate(focus);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kind, ui::Event::Kind::WindowFocus);
  EXPECT_FALSE(f[0].pressed);
  focus.window.event = SDL_WINDOWEVENT_LEAVE;
  EXPECT_EQ(translate(focus)[0].kind, ui::Event::Kind::PointerGone);
}

}  // namespace
