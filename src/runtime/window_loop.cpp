// The window loop
//
//   1. Opening: SDL, the window and its OpenGL context, the UI context
//   2. Waiting and frames
//   3. Painting and reading back
#include "runtime/window_loop.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <GL/gl.h>

#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/sdl_input.h"
#include "runtime/sdl_viewport.h"
#include "sdl_guard/sdl_guard.h"

namespace runtime {

namespace {

// Frames asked for by repaint requests alone are at least this far apart, so
// a running animation cannot spin the processor where swaps do not wait.
constexpr double kMinFrameInterval = 1.0 / 240.0;

// The cross-thread wake-up: a user event pushed into SDL's queue, only while
// the window is open.
struct Waker {
  // Guards `alive`, and is held during the push, so the loop's destructor cannot get as far as
  // SDL_Quit while another thread is still pushing.
  std::mutex mutex;
  bool alive = true;
  Uint32 type = 0;

  void wake() {
    std::lock_guard lock(mutex);
    if (!alive) return;
    SDL_Event e{};
    e.type = type;
    // No handler acts on this event. Its arrival ends the wait in step, which then asks the
    // repaint hub again what is due.
    SDL_PushEvent(&e);
  }
};

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

// Xlib converts window titles through the character type of the C locale;
// in the default "C" locale a title with any non-ASCII character ("Blues —
// Varnok") reaches the window manager garbled or not at all.
void use_utf8_ctype() {
  // Only the character type is taken from the environment; number formatting and the other
  // categories stay as they were. Where that gives no UTF-8, the C.UTF-8 locale stands in.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The drag regions of the last frame, for SDL's hit test, which runs on the
// window system's event path.
struct DragSnapshot {
  std::mutex mutex;
  std::vector<ui::DragRegion> regions;
};

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* point, void* data) {
  auto* snapshot = static_cast<DragSnapshot*>(data);
  // run_frame replaces the regions under the same lock, so a hit test sees one frame's list whole.
  std::lock_guard lock(snapshot->mutex);
  const ui::Vec2 p{static_cast<float>(point->x), static_cast<float>(point->y)};
  return ui::draggable_at(snapshot->regions, p) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

SDL_SystemCursor system_cursor(ui::Cursor c) {
  switch (c) {
    case ui::Cursor::ResizeHorizontal: return SDL_SYSTEM_CURSOR_SIZEWE;
    case ui::Cursor::ResizeVertical: return SDL_SYSTEM_CURSOR_SIZENS;
    case ui::Cursor::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case ui::Cursor::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case ui::Cursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case ui::Cursor::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case ui::Cursor::Default: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char may hold, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Tells whether a driver can show a window. A headless driver passes only when the request names
// it: "dummy" with the request "x11,dummy" is accepted, while "dummy" with no request is refused
// because SDL fell back to it by itself. Names are compared without regard to case.
bool usable_video_driver(std::string_view driver, const char* requested) {
  for (std::string_view list = requested ? requested : ""; !list.empty();) {
    const std::size_t comma = list.find(',');
    if (same_name(list.substr(0, comma), driver)) return true;
    // Drops the entry just compared; after the last one the list becomes empty and the loop ends.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  for (std::string_view headless : {"offscreen", "dummy", "evdev"}) {
    if (same_name(driver, headless)) return false;
  }
  return true;
}

struct WindowLoop::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  // Shared with the repaint hub's callback, so a late wake-up still finds a valid object after the
  // loop is gone.
  std::shared_ptr<Waker> waker = std::make_shared<Waker>();
  double start = ui::steady_seconds();
  // Lies before the clock's zero, so the minimum frame interval never delays the first frame.
  double last_frame = -1;
  ui::InputQueue queue;
  std::unique_ptr<SdlViewport> viewport;
  // True once the OpenGL backend is initialised; the font callback and the destructor touch the
  // backend only then.
  bool renderer = false;
  bool shown = false;
  ui::CallbackResources callback_resources;
  DragSnapshot drag;
  ui::Cursor cursor = ui::Cursor::Default;
  std::array<SDL_Cursor*, ui::kCursorCount> cursors{};  // made on first use, one per kind
  bool capture = false;
  std::vector<std::uint8_t> captured;  // bottom row first, as GL reads it
  int captured_width = 0, captured_height = 0;

  double now() const { return ui::steady_seconds() - start; }
};

// --- 1. Opening ------------------------------------------------------------------

WindowLoop::WindowLoop() : impl_(std::make_unique<Impl>()) {}

// Builds the loop step by step inside a unique_ptr. A failure at any step returns a message, and
// the destructor takes down what exists so far, which is why it tests each part before releasing
// it.
std::expected<std::unique_ptr<WindowLoop>, std::string> WindowLoop::open(std::string_view app_name,
                                                                      const WindowOptions& options) {
  std::unique_ptr<WindowLoop> loop(new WindowLoop());
  Impl& s = *loop->impl_;
  if (!options.app_id.empty()) {
    // SDL reads these variables when its video driver starts, so they must be set before SDL_Init.
    setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 1);
  }
  use_utf8_ctype();
  std::string name(app_name);
  SDL_SetHint(SDL_HINT_APP_NAME, name.c_str());
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  {
    auto guard = sdl_guard::lock();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(sdl_error("The window system could not start"));
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || !usable_video_driver(driver, std::getenv("SDL_VIDEODRIVER"))) {
    return std::unexpected(std::string("No display to show the window on (SDL's video driver \"") +
                           (driver ? driver : "") + "\" shows nothing). Set DISPLAY or WAYLAND_DISPLAY.");
  }

  // The attributes apply to windows and contexts created afterwards, so they come before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The window stays hidden until render has swapped in the first painted frame, so it never
  // appears empty.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!options.decorations) flags |= SDL_WINDOW_BORDERLESS;
  int pos = options.centered ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
  s.window = SDL_CreateWindow(options.title.c_str(), pos, pos, static_cast<int>(std::lround(options.inner_size.x)),
                              static_cast<int>(std::lround(options.inner_size.y)), flags);
  if (!s.window) return std::unexpected(sdl_error("The window could not be opened"));
  if (options.min_inner_size) {
    SDL_SetWindowMinimumSize(s.window, static_cast<int>(std::lround(options.min_inner_size->x)),
                             static_cast<int>(std::lround(options.min_inner_size->y)));
  }
  s.gl = SDL_GL_CreateContext(s.window);
  if (!s.gl) return std::unexpected(sdl_error("OpenGL 3.3 is not available"));
  SDL_GL_MakeCurrent(s.window, s.gl);
  SDL_GL_SetSwapInterval(1);

  // SDL keeps this pointer; `drag` lives in the heap-allocated Impl, and the destructor removes
  // the hit test before that goes.
  SDL_SetWindowHitTest(s.window, hit_test, &s.drag);
  s.waker->type = SDL_RegisterEvents(1);
  s.viewport = std::make_unique<SdlViewport>(s.window, s.queue);

  WindowLoop* self = loop.get();
  ui::ContextOptions context_options;
  // Repainters may outlive the loop; their clock must not reach into it.
  context_options.clock = [start = s.start] { return ui::steady_seconds() - start; };
  if (options.fonts) context_options.fonts = options.fonts;
  if (options.prepared_fonts) {
    ui::PreparedFonts prepared = options.prepared_fonts();
    context_options.font_atlas = std::move(prepared.atlas);
    context_options.font_set = std::move(prepared.fonts);
  }
  context_options.fonts_built = [self] {
    // Fonts may be built before the backend runs; there is then no texture to replace. Later
    // rebuilds swap the old texture for a new one.
    if (!self->impl_->renderer) return;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  };
  loop->ctx_ = std::make_unique<ui::Context>(std::move(context_options));
  loop->ctx_->set_clipboard_source([] {
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
  });
  {
    // The backend works on ImGui's current context, so the loop's own is made current for the call
    // and the caller's is put back on both paths.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(loop->ctx_->imgui());
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
      ImGui::SetCurrentContext(outer);
      return std::unexpected("The OpenGL renderer could not start.");
    }
    s.renderer = true;
    ImGui::SetCurrentContext(outer);
  }
  auto waker = s.waker;
  // Captures the shared waker rather than the loop, since repainters on other threads can outlive
  // the loop.
  loop->ctx_->repaint_hub().set_waker([waker] { waker->wake(); });
  return loop;
}

// Takes things down in the reverse order of need: the app first, while context and window still
// work, then the waker, the GL resources, the UI context, the GL context, the window and at last
// SDL itself.
WindowLoop::~WindowLoop() {
  if (!impl_) return;
  close();
  {
    std::lock_guard lock(impl_->waker->mutex);
    impl_->waker->alive = false;
  }
  if (ctx_) ctx_->repaint_hub().set_waker(nullptr);
  if (impl_->gl) {
    // Deleting GL objects needs their context to be current, here and in the backend's shutdown
    // below.
    SDL_GL_MakeCurrent(impl_->window, impl_->gl);
    impl_->callback_resources.clear();
  }
  if (impl_->renderer && ctx_) {
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx_->imgui());
    ImGui_ImplOpenGL3_Shutdown();
    // If the loop's own context was the current one, null is set instead, because ctx_.reset() is
    // about to destroy it.
    ImGui::SetCurrentContext(outer == ctx_->imgui() ? nullptr : outer);
  }
  ctx_.reset();
  if (impl_->gl) SDL_GL_DeleteContext(impl_->gl);
  if (impl_->window) {
    SDL_SetWindowHitTest(impl_->window, nullptr, nullptr);
    SDL_DestroyWindow(impl_->window);
  }
  for (SDL_Cursor* cursor : impl_->cursors) {
    if (cursor) SDL_FreeCursor(cursor);
  }
  auto guard = sdl_guard::lock();
  SDL_Quit();
}

void WindowLoop::create_app(AppCreator& creator) {
  CreationContext creation{*ctx_};
  app_ = creator(creation);
}

SDL_Window* WindowLoop::sdl_window() const { return impl_->window; }

ui::CallbackResources& WindowLoop::callback_resources() { return impl_->callback_resources; }

// --- 2. Waiting and frames -----------------------------------------------------------

void WindowLoop::handle_event(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  Impl& s = *impl_;
  auto clipboard = []() -> std::optional<std::string> {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
  };
  translate(e, static_cast<Uint16>(SDL_GetModState()), clipboard, s.queue);
  // SDL hands the string of a drop event to the receiver to free. This waits until translate has
  // read it, and covers dropped text too, which translate ignores.
  if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
  if (e.type == SDL_QUIT) {
    // Only a request: the app sees it in the next frame's viewport info and may answer with
    // CancelClose.
    s.viewport->request_close();
    frame_wanted_ = true;
  }
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        s.viewport->request_close();
        frame_wanted_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
        // The window's content or size may have changed without any UI event, so a repaint is
        // asked for directly.
        frame_wanted_ = true;
        break;
      default:
        break;
    }
  }
}

// Waits for work, takes in all pending events and runs at most one frame. `max_wait` in seconds
// limits the wait; without it and with no repaint due, the wait lasts until an event comes.
// Returns false once the loop is closed.
bool WindowLoop::step(std::optional<double> max_wait) {
  if (closed_) return false;
  Impl& s = *impl_;
  auto due_now = [&] {
    std::optional<double> due = ctx_->repaint_hub().next_due();
    if (!due) return std::optional<double>();
    // A repaint due 1 ms after the last frame is moved to about 4.2 ms after it. Input and wanted
    // frames are not held back by this.
    return std::optional<double>(std::max(*due, s.last_frame + kMinFrameInterval));
  };
  bool needed = frame_wanted_ || !s.queue.empty();
  if (!needed) {
    std::optional<double> due = due_now();
    double now = s.now();
    std::optional<double> wait;
    if (due) wait = std::max(*due - now, 0.0);
    // The shorter of the two limits wins: a repaint due in 0.5 s with a `max_wait` of 0.1 waits
    // 0.1 s.
    if (max_wait) wait = wait ? std::min(*wait, *max_wait) : *max_wait;
    SDL_Event e;
    // Rounded up to whole milliseconds: 0.3 ms becomes 1, where rounding down to 0 would return at
    // once and spin until the repaint is due.
    int got = wait ? SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(*wait * 1000))) : SDL_WaitEvent(&e);
    if (got) handle_event(&e);
  }
  // Draining the queue lets a burst of events, such as pointer motion, share one frame.
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(&e);
  // Asked anew, since time has passed and another thread may have requested a repaint during the
  // wait.
  std::optional<double> due = due_now();
  needed = frame_wanted_ || !s.queue.empty() || (due && *due <= s.now());
  if (needed) run_frame();
  return !closed_;
}

void WindowLoop::run_frame() {
  Impl& s = *impl_;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  SDL_GL_GetDrawableSize(s.window, &dw, &dh);
  ui::FrameInput in;
  in.time = s.now();
  in.screen_size = {static_cast<float>(w), static_cast<float>(h)};
  // 1600 drawable pixels across a window 800 wide give 2; a width of 0 falls back to 1 instead of
  // dividing by it.
  in.pixels_per_point = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
  in.events = s.queue.take_frame();
  // Read after the events were handled, so a close request reaches the app in this frame, before
  // end_frame below decides on it.
  in.viewport = s.viewport->info();
  in.repaint_causes = ctx_->repaint_hub().take_due(in.time);
  s.last_frame = in.time;

  Frame frame{true};
  ctx_->begin_frame(std::move(in));
  if (app_) app_->ui(*ctx_, frame);
  ui::FrameOutput out = ctx_->end_frame();
  for (const ui::ViewportCommand& c : out.commands) s.viewport->apply(c);
  {
    std::lock_guard lock(s.drag.mutex);
    s.drag.regions = ctx_->drag_regions();
  }
  if (out.cursor != s.cursor) {
    s.cursor = out.cursor;
    SDL_Cursor*& cursor = s.cursors.at(static_cast<std::size_t>(out.cursor));
    // Each kind of cursor is created once and kept for the destructor to free. If creation fails,
    // the pointer keeps its former shape and the next change to this kind tries again.
    if (!cursor) cursor = SDL_CreateSystemCursor(system_cursor(out.cursor));
    if (cursor) SDL_SetCursor(cursor);
  }
  // Replaces the flag rather than adding to it: this frame has served the earlier wishes, and only
  // the UI's own wish for another remains.
  frame_wanted_ = out.wants_another_frame;
  ++frames_;
  render();
  // Comes after render, so the frame that closes the window is still painted.
  if (s.viewport->end_frame()) close();
}

void WindowLoop::close() {
  if (closed_) return;
  // Set before on_exit, so a nested or repeated call returns early and the app is told once.
  closed_ = true;
  if (app_) app_->on_exit();
  app_.reset();
}

// --- 3. Painting and reading back ----------------------------------------------------

void WindowLoop::render() {
  Impl& s = *impl_;
  SDL_GL_MakeCurrent(s.window, s.gl);
  int dw = 0, dh = 0;
  // The viewport is measured in drawable pixels, which differ from window units on high-density
  // displays.
  SDL_GL_GetDrawableSize(s.window, &dw, &dh);
  glViewport(0, 0, dw, dh);
  std::array<float, 4> linear = app_ ? app_->clear_color(ctx_->style().visuals) : clear_color(ctx_->style().visuals);
  // The framebuffer stores sRGB-encoded values and does not encode on write.
  std::array<float, 4> c = srgb_from_linear(linear);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGuiContext* outer = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_->imgui());
  ImGui_ImplOpenGL3_NewFrame();  // creates the renderer's shaders and buffers once
  if (ImDrawData* data = ctx_->draw_data()) {
    ui::ScreenDescriptor screen{dw, dh, ctx_->pixels_per_point()};
    ui::prepare_paint_callbacks(*data, screen, s.callback_resources);
    // Must stay alive while the draw data is rendered, so its scope encloses that call.
    ui::PaintPass pass(screen, s.callback_resources);
    ImGui_ImplOpenGL3_RenderDrawData(data);
  }
  ImGui::SetCurrentContext(outer);
  // Read before the swap, after which the back buffer's content is undefined.
  if (s.capture) capture_back_buffer(dw, dh);
  SDL_GL_SwapWindow(s.window);
  if (!s.shown) {
    SDL_ShowWindow(s.window);
    s.shown = true;
  }
}

void WindowLoop::capture_frames(bool on) {
  impl_->capture = on;
  // Switching off also drops the last picture, so read_pixels then returns nothing.
  if (!on) impl_->captured.clear();
}

void WindowLoop::capture_back_buffer(int width, int height) {
  Impl& s = *impl_;
  // Four bytes per pixel: 800 by 600 takes 1,920,000. The cast comes first so the product is
  // computed in size_t, not int.
  s.captured.resize(static_cast<std::size_t>(width) * height * 4);
  glReadBuffer(GL_BACK);
  // Rows are packed without padding, as read_pixels counts on when it steps by width * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s.captured.data());
  s.captured_width = width;
  s.captured_height = height;
}

// Returns the last captured frame with its top row first, or an empty vector and a size of 0 by 0
// when there is none.
std::vector<std::uint8_t> WindowLoop::read_pixels(int& width, int& height) const {
  const Impl& s = *impl_;
  if (s.captured.empty()) {
    width = height = 0;
    return {};
  }
  width = s.captured_width;
  height = s.captured_height;
  std::vector<std::uint8_t> flipped(s.captured.size());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    // GL's bottom row goes last: with a height of 3, row 0 lands in row 2 and row 1 stays in the
    // middle.
    std::copy_n(s.captured.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                flipped.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
  }
  return flipped;
}

std::expected<void, std::string> run_window(std::string_view app_name, const WindowOptions& options,
                                            AppCreator creator) {
  auto loop = WindowLoop::open(app_name, options);
  if (!loop) return std::unexpected(loop.error());
  (*loop)->create_app(creator);
  // The body is empty because step does the waiting and the painting; the loop is destroyed on
  // return.
  while ((*loop)->step()) {
  }
  return {};
}

}  // namespace runtime
