// The viewport commands carried out on an SDL window.
#pragma once

#include "ui/input.h"
#include "ui/viewport.h"

struct SDL_Window;

namespace runtime {

class SdlViewport final : public ui::ViewportBackend {
 public:
  SdlViewport(SDL_Window* window, ui::InputQueue& input) : window_(window), input_(input) {}

  void apply(const ui::ViewportCommand& command) override;
  ui::ViewportInfo info() const override;

  // The user asked to close the window (its close button, the window manager).
  void request_close() { close_requested_ = true; }
  // Ends the frame's commands; true when the window is to close now: a Close
  // command, or a close request that no CancelClose answered.
  bool end_frame();

 private:
  SDL_Window* window_;
  ui::InputQueue& input_;
  bool close_requested_ = false;
  bool close_now_ = false;
  bool cancelled_ = false;
};

}  // namespace runtime
