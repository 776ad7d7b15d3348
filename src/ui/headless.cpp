/*
 * Drives a context frame by frame from queued events and a clock that the caller moves. The input
 * calls queue events; `next_input` gathers one frame's share with the time, viewport state and due
 * repaints, and `finish` applies the commands the frame returned, which can queue a paste for a
 * later frame. The two colour queries read what the last frame left in the context, so a frame
 * must have run before they find anything.
 */
#include "ui/headless.h"

#include <imgui.h>

#include <variant>

namespace ui {

Headless::Headless(HeadlessOptions options)
    : options_(std::move(options)),
      time_(options_.start_time),
      ctx_([this] {
        // This runs while ctx_ is being built, so options_ and time_ must stay declared before it.
        // The clock reads time_ through `this` on each call, which ties it to this object's
        // address.
        ContextOptions o;
        o.clock = [this] { return time_; };
        o.fonts = options_.fonts;
        o.record_shapes = options_.off_screen;
        o.keep_shapes = true;
        return o;
      }()) {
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
  // The event waits its turn in the queue, but the viewport state changes at once, so the next
  // frame already reports the new focus.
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
  cursor_ = out.cursor;
  // Order matters: CopyText "a" followed by RequestPaste pastes "a", while the reverse pastes the
  // older clipboard.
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
  // Negative when overdue: due at 2.0 with the time at 2.5 gives -0.5, which `repaint_due`
  // accepts.
  return *due - time_;
}

namespace {

struct ShapeColour {
  paint::Color operator()(const paint::Text& t) const { return t.color; }
  paint::Color operator()(const paint::LineSegment& l) const { return l.stroke.color; }
  paint::Color operator()(const paint::Mesh& m) const {
    return m.vertices.empty() ? paint::Color{} : m.vertices.front().color;
  }
  // Catches the remaining shape types, each of which must have a fill and a stroke.
  template <class S>
  paint::Color operator()(const S& s) const {
    return s.fill.is_transparent() ? s.stroke.color : s.fill;
  }
};

}  // namespace

std::vector<PaintedShape> Headless::shapes_of(Color32 color) const {
  std::vector<PaintedShape> out;
  for (const paint::ClippedShape& s : ctx_.shapes()) {
    if (Color32::from_premultiplied(std::visit(ShapeColour{}, s.shape)) != color) continue;
    const Rect r = paint::visual_bounds(s.shape).intersect(s.clip);
    if (!r.is_positive()) continue;
    out.push_back({color, r, std::holds_alternative<paint::Text>(s.shape)});
  }
  return out;
}

std::optional<Rect> Headless::drawn_bounds(Color32 color, Rect within) const {
  const ImDrawData* data = ctx_.draw_data();
  if (!data) return std::nullopt;
  const ImU32 want = IM_COL32(color.r, color.g, color.b, color.a);
  Rect box = Rect::nothing();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const Rect clip{{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
        const Vec2 p{v.pos.x, v.pos.y};
        // Vertices are tested one by one against the exact packed colour; one outside the clip is
        // dropped, not moved to its edge.
        if (v.col != want || !within.contains(p) || !clip.contains(p)) continue;
        box = box.union_with(p);
      }
    }
  }
  if (!box.is_finite()) return std::nullopt;
  return box;
}

}  // namespace ui
