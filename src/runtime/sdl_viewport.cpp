/*
 * Carries out the UI's viewport commands on an SDL window and reports the window's state back.
 * Most commands become an SDL call at once, but Close and CancelClose only set flags. Those flags,
 * together with a close request from outside, are weighed in end_frame, which must run once after
 * all commands of a frame. A requested paste comes back through the input queue as an event.
 */
#include "runtime/sdl_viewport.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace runtime {

void SdlViewport::apply(const ui::ViewportCommand& command) {
  using Kind = ui::ViewportCommand::Kind;
  auto pixels = [](float points) { return static_cast<int>(std::lround(points)); };
  switch (command.kind) {
    case Kind::Title: SDL_SetWindowTitle(window_, command.text.c_str()); break;
    case Kind::InnerSize: SDL_SetWindowSize(window_, pixels(command.size.x), pixels(command.size.y)); break;
    case Kind::MinInnerSize: SDL_SetWindowMinimumSize(window_, pixels(command.size.x), pixels(command.size.y)); break;
    case Kind::AlwaysOnTop: SDL_SetWindowAlwaysOnTop(window_, command.flag ? SDL_TRUE : SDL_FALSE); break;
    case Kind::Decorations: SDL_SetWindowBordered(window_, command.flag ? SDL_TRUE : SDL_FALSE); break;
    case Kind::Minimize: SDL_MinimizeWindow(window_); break;
    case Kind::Close: close_now_ = true; break;
    case Kind::CancelClose: cancelled_ = true; break;
    case Kind::RequestPaste:
      if (SDL_HasClipboardText()) {
        char* text = SDL_GetClipboardText();
        input_.push(ui::Event::paste(text ? text : ""));
        SDL_free(text);
      }
      break;
    case Kind::CopyText: SDL_SetClipboardText(command.text.c_str()); break;
    case Kind::OuterPosition: {
      // SDL places the client area; the frame's top and left borders come before it.
      int top = 0, left = 0;
      // With a top border of 30 and a left one of 5, an outer position of (100, 100) puts the
      // client area at (105, 130). Where SDL can't tell the borders, both stay 0.
      SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
      SDL_SetWindowPosition(window_, pixels(command.size.x) + left, pixels(command.size.y) + top);
      break;
    }
  }
}

ui::ViewportInfo SdlViewport::info() const {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  Uint32 flags = SDL_GetWindowFlags(window_);
  ui::ViewportInfo info;
  info.inner_rect = ui::Rect::from_min_size({static_cast<float>(x), static_cast<float>(y)},
                                            {static_cast<float>(w), static_cast<float>(h)});
  info.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  info.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  info.always_on_top = (flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
  info.close_requested = close_requested_;
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(window_);
  // Without a known display the monitor size keeps its default.
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
    info.monitor_size = ui::Vec2{static_cast<float>(bounds.w), static_cast<float>(bounds.h)};
  }
  return info;
}

bool SdlViewport::end_frame() {
  // CancelClose answers a close request but does not hold back a Close command. Clearing all three
  // flags keeps an old answer from deciding a later request.
  bool close = close_now_ || (close_requested_ && !cancelled_);
  close_requested_ = close_now_ = cancelled_ = false;
  return close;
}

}  // namespace runtime
