// Panels: strips taken from the remaining area in call order, then the
// central area with what they left; and areas floating at a corner.
//
//   ui::PanelLayout panels(ctx, area);
//   panels.panel("breadcrumb", {.side = ui::Side::Top, .size = 30, .frame = ui::PanelFrame{.fill = sheet}}, [&] {});
//   panels.panel("file_explorer", {.side = ui::Side::Left, .size = 220, .resizable = true, .min = 155, .max = w}, ...);
//   panels.central(ui::PanelFrame{.fill = sheet}, [&] { ...the sheet... });
//
// A panel has an exact size along its short axis, or (`grows`) a least size
// that grows with its content as measured in the last frame. A resizable left
// panel's width is dragged at its right edge (the pointer shows the resize
// cursor there); the context keeps the width from frame to frame within
// [min, max] and never wider than the area left. Each panel is a toolkit
// window named by its id.
#pragma once

#include <optional>
#include <string_view>

#include "ui/context.h"

namespace ui {

enum class Side : std::uint8_t { Top, Bottom, Left };

struct PanelFrame {
  float left = 0, right = 0, top = 0, bottom = 0;  // inner margins
  std::optional<Color32> fill;                       // none: no fill
  static PanelFrame margin(float m, std::optional<Color32> fill = std::nullopt) { return {m, m, m, m, fill}; }
};

struct PanelOptions {
  Side side = Side::Top;
  float size = 0;          // exact, or the least size with `grows`
  bool grows = false;
  bool separator = false;  // a line along the inner edge
  std::optional<PanelFrame> frame;  // none: the style's window margin and panel fill
  bool resizable = false;  // left panels only
  float min = 0, max = 0;  // a resizable panel's range
};

class PanelLayout {
 public:
  PanelLayout(Context& ctx, Rect area) : ctx_(&ctx), remaining_(area) {}

  template <class F>
  Rect panel(std::string_view id, const PanelOptions& options, F&& body) {
    Rect r = begin_panel(id, options);
    body();
    end_panel();
    return r;
  }
  template <class F>
  Rect central(std::optional<PanelFrame> frame, F&& body) {
    Rect r = begin_central(frame);
    body();
    end_panel();
    return r;
  }

  Rect remaining() const { return remaining_; }

  Rect begin_panel(std::string_view id, const PanelOptions& options);
  Rect begin_central(std::optional<PanelFrame> frame);
  void end_panel();

 private:
  struct Open {
    Id key;
    PanelOptions options;
    PanelFrame frame;
    Rect rect;
    bool central = false;
    int colours = 0;
  };
  Rect open_window(std::string_view name, Rect rect, const PanelFrame& frame);

  Context* ctx_;
  Rect remaining_;
  Open open_;
};

// The width a resizable panel keeps: the stored width clamped to [min, max]
// and to the width left.
float clamp_panel_width(float stored, float min, float max, float left);

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// An area in front of the content anchored to a corner of `area`, `offset`
// points inward, as large as its content.
void begin_anchored_area(Context& ctx, std::string_view id, Rect area, Corner corner, Vec2 offset);
void end_anchored_area(Context& ctx);
template <class F>
void anchored_area(Context& ctx, std::string_view id, Rect area, Corner corner, Vec2 offset, F&& body) {
  begin_anchored_area(ctx, id, area, corner, offset);
  body();
  end_anchored_area(ctx);
}

}  // namespace ui
