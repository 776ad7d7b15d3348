// One UI pass with no window: a context with its fonts and memory, driven by
// injected input and time. Tests use it to click, drag and type through the
// real widget code; export and printing will use it to paint pages.
//
//   ui::Headless h;
//   h.click({100, 40});
//   h.run_until_settled([&](ui::Context& ctx) { ...the view... });
//
// Input is queued and handed out one frame at a time with the window loop's
// rules (ui/input.h), so a click takes two frames: the press and the release.
// Time only moves when the test moves it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/context.h"

namespace ui {

struct HeadlessOptions {
  Vec2 size{1024, 680};
  float pixels_per_point = 1;
  double start_time = 0;
  // The window's fonts are `chart_view::install_fonts`.
  FontSetup fonts = install_default_fonts;
  // An off-screen pass: painters record instead of drawing. Either way the
  // shapes of each frame are kept for `shapes()`.
  bool off_screen = false;
};

// A shape as the tests look for it: its colour (the fill, else the stroke,
// else the text colour) and the part of it inside its clip rectangle.
struct PaintedShape {
  Color32 color;
  Rect rect;
  bool text = false;
};

class Headless {
 public:
  explicit Headless(HeadlessOptions options = {});

  Context& context() { return ctx_; }
  RecordingViewport& viewport() { return viewport_; }

  // --- Time ---
  double time() const { return time_; }
  void set_time(double t) { time_ = t; }
  void advance(double seconds) { time_ += seconds; }

  // --- Input ---
  void push(Event e) { queue_.push(std::move(e)); }
  void move_to(Vec2 p);
  void press(Vec2 p, PointerButton b = PointerButton::Primary);
  void release(Vec2 p, PointerButton b = PointerButton::Primary);
  void click(Vec2 p, PointerButton b = PointerButton::Primary);  // press and release in place
  void key_down(Key k, bool repeat = false);
  void key_up(Key k);
  void key(Key k, Modifiers m);  // a press and release with these modifiers held
  void key(Key k) { key(k, mods_); }
  void type(std::string_view text);
  void set_modifiers(Modifiers m) { mods_ = m; }
  void set_window_focus(bool focused);
  bool input_pending() const { return !queue_.empty(); }

  // --- Frames ---
  // Runs one frame with the next run of queued input; the repaint requests
  // due by now are its causes.
  template <class F>
  FrameOutput frame(F&& body) {
    ctx_.begin_frame(next_input());
    body(ctx_);
    return finish(ctx_.end_frame());
  }
  // Runs frames as the window loop would without time passing: while input
  // is queued, a frame asks for another, or a repaint is due now (at most
  // `limit` frames); returns how many ran.
  template <class F>
  int run_until_settled(F&& body, int limit = 16) {
    int frames = 0;
    bool again = true;
    while (frames < limit && (again || input_pending() || repaint_due())) {
      again = frame(body).wants_another_frame;
      ++frames;
    }
    return frames;
  }
  bool repaint_due() const {
    auto in = next_repaint_in();
    return in && *in <= 0;
  }
  // Seconds until the next repaint falls due, if one is scheduled.
  std::optional<double> next_repaint_in() const;

  // --- What the last frame painted ---
  const paint::ShapeList& shapes() const { return ctx_.shapes(); }
  // The painted shapes of this colour, each cut to its clip rectangle; shapes
  // wholly clipped away are left out.
  std::vector<PaintedShape> shapes_of(Color32 color) const;
  // The box of everything the toolkit drew in this colour within `within`
  // (text of its own widgets included), from the last frame's draw lists.
  std::optional<Rect> drawn_bounds(Color32 color, Rect within) const;
  // The drag regions of the last frame (see Context::add_drag_rect).
  const std::vector<DragRegion>& drag_regions() const { return ctx_.drag_regions(); }
  bool draggable_at(Vec2 p) const { return ui::draggable_at(ctx_.drag_regions(), p); }
  Cursor cursor() const { return cursor_; }

  std::string clipboard;  // what the toolkit's text fields paste

 private:
  FrameInput next_input();
  FrameOutput finish(FrameOutput out);

  HeadlessOptions options_;
  double time_;
  Context ctx_;
  InputQueue queue_;
  RecordingViewport viewport_;
  Modifiers mods_;
  Vec2 pointer_;
  Cursor cursor_ = Cursor::Default;
};

}  // namespace ui
