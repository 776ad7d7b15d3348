// Commands to the window, and what the window reports back each frame.
//
// Views send commands with `ui::Context::send`; the frame hands them to the
// window loop, which applies them through a `ViewportBackend` (the SDL window,
// or the recording fake of the headless pass and the tests).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"

namespace ui {

struct ViewportInfo {
  std::optional<Rect> inner_rect;  // the window's inner rectangle on the screen, in points
  bool minimized = false;
  bool focused = true;
  bool close_requested = false;  // the user asked to close the window this frame
  bool always_on_top = false;
  bool fullscreen = false;
  std::optional<Vec2> monitor_size;  // the monitor the window is on, in points, when known
  friend bool operator==(const ViewportInfo&, const ViewportInfo&) = default;
};

struct ViewportCommand {
  enum class Kind : std::uint8_t {
    Title,          // text
    InnerSize,      // size
    MinInnerSize,   // size
    AlwaysOnTop,    // flag
    Decorations,    // flag: the window's frame and title bar shown
    Minimize,       // iconify the window
    Close,          // close the window after this frame
    CancelClose,    // keep the window open although the user asked to close it
    RequestPaste,   // the clipboard's text arrives as a Paste event in a later frame
    CopyText,       // text goes to the clipboard
    OuterPosition,  // size: the window's top-left corner on the screen, frame included
  };
  Kind kind = Kind::Title;
  std::string text;
  Vec2 size;
  bool flag = false;

  static ViewportCommand title(std::string text) { return {Kind::Title, std::move(text), {}, false}; }
  static ViewportCommand inner_size(Vec2 s) { return {Kind::InnerSize, {}, s, false}; }
  static ViewportCommand min_inner_size(Vec2 s) { return {Kind::MinInnerSize, {}, s, false}; }
  static ViewportCommand always_on_top(bool on) { return {Kind::AlwaysOnTop, {}, {}, on}; }
  static ViewportCommand decorations(bool on) { return {Kind::Decorations, {}, {}, on}; }
  static ViewportCommand minimize() { return {Kind::Minimize, {}, {}, false}; }
  static ViewportCommand close() { return {Kind::Close, {}, {}, false}; }
  static ViewportCommand cancel_close() { return {Kind::CancelClose, {}, {}, false}; }
  static ViewportCommand request_paste() { return {Kind::RequestPaste, {}, {}, false}; }
  static ViewportCommand outer_position(Vec2 p) { return {Kind::OuterPosition, {}, p, false}; }
  static ViewportCommand copy_text(std::string text) { return {Kind::CopyText, std::move(text), {}, false}; }
  friend bool operator==(const ViewportCommand&, const ViewportCommand&) = default;
};

class ViewportBackend {
 public:
  virtual ~ViewportBackend() = default;
  virtual void apply(const ViewportCommand& command) = 0;
  virtual ViewportInfo info() const = 0;
};

// Keeps every command and plays the window's part in memory: title, sizes and
// the floating flag change as commanded; a close takes effect unless a
// CancelClose came in the same frame (see `end_frame`).
class RecordingViewport final : public ViewportBackend {
 public:
  void apply(const ViewportCommand& command) override;
  ViewportInfo info() const override { return info_; }

  // Ends the frame's commands: a pending close request is granted unless
  // cancelled. Returns true when the window would close now.
  bool end_frame();
  void set_info(ViewportInfo info) { info_ = info; }
  void request_close() { info_.close_requested = true; }

  std::vector<ViewportCommand> commands;
  std::string title;
  Vec2 inner_size{1024, 680};
  Vec2 min_inner_size;
  std::optional<Vec2> outer_position;  // the last position commanded
  bool decorations = true;
  std::string clipboard;
  bool paste_requested = false;
  bool closed = false;

 private:
  ViewportInfo info_{Rect{{0, 0}, {1024, 680}}, false, true, false, false};
  bool close_now_ = false;
  bool cancelled_ = false;
};

}  // namespace ui
