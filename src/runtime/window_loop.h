// The window loop: one SDL2 window with an OpenGL 3.3 context, drawn by the
// UI toolkit, running frames only when needed.
//
// `run_window` opens the window with its options, builds the UI context, calls
// the creator once to build the application object, then calls `App::ui` once
// per frame until the window closes, and `App::on_exit` once before it does.
// Frames run when input arrives or a repaint falls due (requested on the UI
// thread or from any other thread through the context's Repainter); between
// them the loop sleeps in the event wait, using no processor time. Requests
// that arrive after the window has closed are dropped.
//
// The window is moved by dragging the drag regions views publish
// (`ui::Context::add_drag_rect`): SDL's hit test answers "draggable" for a
// point of the last frame's regions that nothing drawn above them covers, and
// the window system moves the window. The mouse cursor follows each frame's.
//
// Window options that exist on this platform: title, class and application id
// (X11 WM_CLASS, Wayland app id), inner size, minimum inner size, centred
// start, decorations. Those of the macOS title bar (content under a
// transparent title bar, hidden title text) have no counterpart and are not
// offered; the window keeps no position or size of its own between runs.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clear_color.h"
#include "ui/context.h"
#include "ui/frame.h"
#include "ui/paint_callback.h"

struct SDL_Window;

namespace runtime {

struct WindowOptions {
  std::string title;
  std::string app_id;  // the window's class and application id
  ui::Vec2 inner_size{1024, 680};
  std::optional<ui::Vec2> min_inner_size;
  bool centered = true;
  bool decorations = true;
  bool resizable = true;
  // The fonts of the window's UI context; the toolkit's own when empty.
  ui::FontSetup fonts;
  // Called once, just before the UI context is created, and may wait: an atlas
  // already holding `fonts`, built meanwhile on another thread while the
  // window opened. The context then starts with it instead of building its own.
  std::function<ui::PreparedFonts()> prepared_fonts;
};

// What the loop tells the application about the frame being drawn.
using Frame = ui::Frame;

// The window's application object (the one interface the loop knows).
class App {
 public:
  virtual ~App() = default;
  virtual void ui(ui::Context& ctx, Frame& frame) = 0;
  // Linear-light floats; by default the panel fill of the visuals.
  virtual std::array<float, 4> clear_color(const ui::Visuals& visuals) const { return runtime::clear_color(visuals); }
  virtual void on_exit() {}
};

struct CreationContext {
  ui::Context& ui;
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// Whether the video driver SDL chose can be used: one that shows windows on a
// screen, or any driver that `requested` (SDL_VIDEODRIVER, a comma-separated
// list of names, or none) names. Without a display SDL falls back to drivers
// that draw nowhere ("offscreen", "dummy", "evdev"), which would leave the
// program running invisibly; tests ask for them by name.
bool usable_video_driver(std::string_view driver, const char* requested);

// Opens the window, runs it until it closes and returns; fails only when the
// window cannot be opened.
std::expected<void, std::string> run_window(std::string_view app_name, const WindowOptions& options,
                                            AppCreator creator);

// The loop in steps, for run_window and for tests that drive a real window.
class WindowLoop {
 public:
  static std::expected<std::unique_ptr<WindowLoop>, std::string> open(std::string_view app_name,
                                                                      const WindowOptions& options);
  ~WindowLoop();
  WindowLoop(const WindowLoop&) = delete;
  WindowLoop& operator=(const WindowLoop&) = delete;

  ui::Context& context() { return *ctx_; }
  void create_app(AppCreator& creator);

  // Waits until a frame is needed (input, a due repaint, a window event) or
  // `max_wait` seconds have passed, then runs at most one frame. False once
  // the window has closed; the app's on_exit has then run.
  bool step(std::optional<double> max_wait = std::nullopt);
  // Runs one frame now.
  void run_frame();
  bool closed() const { return closed_; }
  std::uint64_t frames() const { return frames_; }

  // From now on each frame is read back before it is presented, for
  // screenshots (after the swap the front buffer may hold nothing readable:
  // Mesa under Xvfb gives black).
  void capture_frames(bool on);
  // The last frame captured, as RGBA rows, top row first; empty (and 0 x 0)
  // when none was.
  std::vector<std::uint8_t> read_pixels(int& width, int& height) const;
  SDL_Window* sdl_window() const;
  // What the paint callbacks keep for this window's renderer.
  ui::CallbackResources& callback_resources();

 private:
  struct Impl;
  WindowLoop();
  void handle_event(const void* sdl_event);
  void render();
  void capture_back_buffer(int width, int height);
  void close();

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<ui::Context> ctx_;
  std::unique_ptr<App> app_;
  bool closed_ = false;
  bool frame_wanted_ = true;
  std::uint64_t frames_ = 0;
};

}  // namespace runtime
