/*
 * Plays a window in memory: each command is logged, then folded into plain fields or into the info
 * that is read back. Close and CancelClose only set flags in `apply`; `end_frame` settles and
 * clears them, so their order within a frame does not matter, and it must run once per frame.
 */
#include "ui/viewport.h"

namespace ui {

void RecordingViewport::apply(const ViewportCommand& command) {
  commands.push_back(command);
  switch (command.kind) {
    case ViewportCommand::Kind::Title: title = command.text; break;
    case ViewportCommand::Kind::InnerSize:
      inner_size = command.size;
      info_.inner_rect = Rect::from_min_size(info_.inner_rect ? info_.inner_rect->min : Vec2{}, command.size);
      break;
    case ViewportCommand::Kind::OuterPosition:
      outer_position = command.size;
      if (info_.inner_rect) info_.inner_rect = Rect::from_min_size(command.size, info_.inner_rect->size());
      break;
    case ViewportCommand::Kind::MinInnerSize: min_inner_size = command.size; break;
    case ViewportCommand::Kind::AlwaysOnTop: info_.always_on_top = command.flag; break;
    case ViewportCommand::Kind::Decorations: decorations = command.flag; break;
    case ViewportCommand::Kind::Minimize: info_.minimized = true; break;
    case ViewportCommand::Kind::Close: close_now_ = true; break;
    case ViewportCommand::Kind::CancelClose: cancelled_ = true; break;
    case ViewportCommand::Kind::RequestPaste: paste_requested = true; break;
    case ViewportCommand::Kind::CopyText: clipboard = command.text; break;
  }
}

bool RecordingViewport::end_frame() {
  // CancelClose holds back only the user's request: a Close command in the same frame still
  // returns true.
  bool close = close_now_ || (info_.close_requested && !cancelled_);
  info_.close_requested = false;
  close_now_ = cancelled_ = false;
  closed = closed || close;
  return close;
}

}  // namespace ui
