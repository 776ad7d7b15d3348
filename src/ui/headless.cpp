#include "ui/headless.h"

namespace ui {

Headless::Headless(HeadlessOptions options)
    : options_(std::move(options)),
      time_(options_.start_time),
      ctx_(ContextOptions{[this] { return time_; }, options_.fonts, {}}) {
  viewport_.set_info({Rect{{0, 0}, options_.size}, false, true, false, false});
  ctx_.set_clipboard_source([this] { return clipboard; });
}

void Headless::move_to(Vec2 p) {
  pointer_ = p;
  push(Event::pointer_moved(p, mods_));
}
void Headless::press(Vec2 p, PointerButton b) {
  if (!(p == pointer_)) move_to(p);
  push(Event::pointer_button(p, b, true, mods_));
}
void Headless::release(Vec2 p, PointerButton b) {
  if (!(p == pointer_)) move_to(p);
  push(Event::pointer_button(p, b, false, mods_));
}
void Headless::click(Vec2 p, PointerButton b) {
  press(p, b);
  release(p, b);
}
void Headless::key_down(Key k, bool repeat) { push(Event::key_press(k, mods_, repeat)); }
void Headless::key_up(Key k) { push(Event::key_release(k, mods_)); }
void Headless::key(Key k, Modifiers m) {
  push(Event::key_press(k, m));
  push(Event::key_release(k, m));
}
void Headless::set_window_focus(bool focused) {
  push(Event::window_focus(focused));
  ViewportInfo info = viewport_.info();
  info.focused = focused;
  viewport_.set_info(info);
}
void Headless::type(std::string_view text) { push(Event::text_input(text, mods_)); }

FrameInput Headless::next_input() {
  FrameInput in;
  in.time = time_;
  in.screen_size = options_.size;
  in.pixels_per_point = options_.pixels_per_point;
  in.events = queue_.take_frame();
  in.viewport = viewport_.info();
  in.repaint_causes = ctx_.repaint_hub().take_due(time_);
  return in;
}

FrameOutput Headless::finish(FrameOutput out) {
  for (const ViewportCommand& c : out.commands) {
    viewport_.apply(c);
    if (c.kind == ViewportCommand::Kind::RequestPaste) push(Event::paste(clipboard));
    if (c.kind == ViewportCommand::Kind::CopyText) clipboard = c.text;
  }
  viewport_.end_frame();
  return out;
}

std::optional<double> Headless::next_repaint_in() const {
  auto due = const_cast<Context&>(ctx_).repaint_hub().next_due();
  if (!due) return std::nullopt;
  return *due - time_;
}

}  // namespace ui
