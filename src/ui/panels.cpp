/*
 * Cuts strips off a remaining rectangle and opens a toolkit window over each, so the order of
 * calls decides the layout: a left panel begun after a top strip starts below it. `begin_panel`
 * settles the size, shrinks the remaining area and notes the open panel; `end_panel` uses that
 * note to measure the content, draw the separator and handle the resize grip. There is one such
 * note, so a panel must end before the same layout begins another. Measured and dragged sizes are
 * kept in the context's memory and take effect when the panel is next begun. Anchored areas stand
 * apart from this and size themselves to their content.
 */
#include "ui/panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/paint.h"
#include "ui/response.h"

namespace ui {

namespace {

// `NoBringToFrontOnFocus` matters here: pressing a widget focuses its window, and without the flag
// a pressed panel would rise above the floating areas.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing |
                                         ImGuiWindowFlags_NoNav;
constexpr float kResizeGrip = 6;

ImVec4 vec(Color32 c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

}  // namespace

// The width left wins over both limits, and `min` wins over a smaller `max`. With min 155 and max
// 400, a stored 350 becomes 300 when 300 is left, and 100 when only 100 is left. The lower bound
// is capped at `hi` because `std::clamp` needs its bounds in order.
float clamp_panel_width(float stored, float min, float max, float left) {
  const float hi = std::min(std::max(max, min), left);
  return std::clamp(stored, std::min(min, hi), hi);
}

Rect PanelLayout::open_window(std::string_view name, Rect rect, const PanelFrame& frame) {
  // The name on the stack: panels drawn every frame allocate nothing for it.
  char title_text[128];
  // Names are cut to 127 bytes, so two panels must differ within that length to get separate
  // windows. The terminator is needed because a `string_view` need not have one.
  const std::size_t n = std::min(name.size(), sizeof(title_text) - 1);
  std::copy_n(name.data(), n, title_text);
  title_text[n] = '\0';
  const std::string_view title(title_text, n);
  ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.width(), 0.0f), std::max(rect.height(), 0.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.left, frame.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  // The toolkit would hold windows to 32 points at least: a 30-point strip
  // would reach over its neighbour.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill ? vec(*frame.fill) : ImVec4(0, 0, 0, 0));
  ImGui::Begin(title.data(), nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar);
  // `Begin` has read these values by now; popping them here keeps them from the windows the body
  // opens. The count must match the four pushes above.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
  // The toolkit's padding is one per axis: the far margins are set here.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->WorkRect.Max.x = rect.max.x - frame.right;
  w->ContentRegionRect.Max.x = rect.max.x - frame.right;
  w->WorkRect.Max.y = rect.max.y - frame.bottom;
  w->ContentRegionRect.Max.y = rect.max.y - frame.bottom;
  return rect;
}

Rect PanelLayout::begin_panel(std::string_view id, const PanelOptions& o) {
  Context& ctx = *ctx_;
  const Style& style = ctx.style();
  const PanelFrame frame = o.frame.value_or(PanelFrame{style.spacing.window_margin.x, style.spacing.window_margin.x,
                                                       style.spacing.window_margin.y, style.spacing.window_margin.y,
                                                       style.visuals.panel_fill});
  const Id key = Id::key(id);
  const bool vertical = o.side == Side::Left;
  float size = o.size;
  if (o.grows) {
    // The content size was stored by the last `end_panel`, and is 0 the first time, which leaves
    // `o.size`. With size 30, content 40 and margins of 8 on both sides, the panel becomes 56.
    const float content = ctx.memory().get_or_insert(key.with("content"), 0.0f);
    const float margins = vertical ? frame.left + frame.right : frame.top + frame.bottom;
    size = std::max(o.size, content + margins);
  }
  if (o.resizable && vertical) {
    // `width` refers to the stored value, so the clamp is kept: a width of 400 cut to 300 in a
    // narrow area stays 300 when the area grows again. It also replaces a size found by `grows`.
    float& width = ctx.memory().get_or_insert(key.with("width"), o.size);
    width = clamp_panel_width(width, o.min, o.max, remaining_.width());
    size = width;
  }
  Rect rect = remaining_;
  // Each case caps the size at what is left, so the remaining area cannot turn inside out. With
  // 800 points left, a left panel of 220 covers x 0 to 220 and the rest starts at 220.
  switch (o.side) {
    case Side::Top:
      size = std::min(size, remaining_.height());
      rect.max.y = rect.min.y + size;
      remaining_.min.y = rect.max.y;
      break;
    case Side::Bottom:
      size = std::min(size, remaining_.height());
      rect.min.y = rect.max.y - size;
      remaining_.max.y = rect.min.y;
      break;
    case Side::Left:
      size = std::min(size, remaining_.width());
      rect.max.x = rect.min.x + size;
      remaining_.min.x = rect.max.x;
      break;
  }
  open_ = Open{key, o, frame, rect, false, 0};
  return open_window(id, rect, frame);
}

Rect PanelLayout::begin_central(std::optional<PanelFrame> frame) {
  const Style& style = ctx_->style();
  const PanelFrame f = frame.value_or(PanelFrame::margin(style.spacing.window_margin.x, style.visuals.panel_fill));
  // The central area covers what is left without reducing `remaining_`. Its `central` mark makes
  // `end_panel` skip the measuring, separator and grip.
  open_ = Open{Id::key("central_panel"), {}, f, remaining_, true, 0};
  return open_window("central_panel", remaining_, f);
}

void PanelLayout::end_panel() {
  Context& ctx = *ctx_;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const Open& o = open_;
  if (!o.central) {
    const bool vertical = o.options.side == Side::Left;
    if (o.options.grows) {
      // The extent the layout reached in this frame, without margins; `begin_panel` adds those.
      const float content = vertical ? w->DC.CursorMaxPos.x - w->DC.CursorStartPos.x
                                     : w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
      float& stored = ctx.memory().get_or_insert(o.key.with("content"), 0.0f);
      // Asking for a frame just on a change lets the loop go back to sleep once the content is
      // steady.
      if (stored != content) {
        stored = content;
        ctx.request_repaint("panel fits its content");
      }
    }
    const Stroke line = ctx.style().visuals.widgets.noninteractive.bg_stroke;
    const Rect r = o.rect;
    if (o.options.separator && line.width > 0) {
      paint::Painter p = painter(ctx, r);
      // The line is moved inward by half its width so that the whole stroke lies inside the panel:
      // at a bottom edge of 30 and width 1 its centre is 29.5.
      const float h = line.width / 2;
      const paint::Stroke s{line.width, line.color.premultiplied()};
      switch (o.options.side) {
        case Side::Top: p.line_segment({r.min.x, r.max.y - h}, {r.max.x, r.max.y - h}, s); break;
        case Side::Bottom: p.line_segment({r.min.x, r.min.y + h}, {r.max.x, r.min.y + h}, s); break;
        case Side::Left: p.line_segment({r.max.x - h, r.min.y}, {r.max.x - h, r.max.y}, s); break;
      }
    }
    if (o.options.resizable && vertical) {
      // `interact` cuts the grip to the window's clip rectangle, which may leave out part of the
      // margin at the edge. The panel's full rectangle is therefore set without intersecting it
      // with the current one.
      ImGui::PushClipRect(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), false);
      const Rect grip{{r.max.x - kResizeGrip, r.min.y}, {r.max.x, r.max.y}};
      const Response g = interact(ctx, widget_id("resize"), grip, Sense::drag_only());
      if (g.hovered || g.dragged) ctx.set_cursor(Cursor::ResizeHorizontal);
      if ((g.dragged || g.drag_stopped) && g.drag_delta.x != 0) {  // a flick may end in its frame
        float& width = ctx.memory().get_or_insert(o.key.with("width"), o.options.size);
        // This panel's own width has already been taken from `remaining_`, so it is added back: at
        // 220 wide with 580 left, the limit is 800.
        width = clamp_panel_width(width + g.drag_delta.x, o.options.min, o.options.max,
                                  r.width() + remaining_.width());
        ctx.request_repaint("panel resized");
      }
      ImGui::PopClipRect();
    }
  }
  ImGui::End();
}

void begin_anchored_area(Context& ctx, std::string_view id, Rect area, Corner corner, Vec2 offset) {
  (void)ctx;
  ImVec2 pos, pivot;
  // The pivot names the window's own corner placed at `pos`. For `TopRight`, an area ending at x
  // 800 and an offset of 10 keep the window's right edge at 790 whatever its width.
  switch (corner) {
    case Corner::TopLeft: pos = ImVec2(area.min.x + offset.x, area.min.y + offset.y); pivot = ImVec2(0, 0); break;
    case Corner::TopRight: pos = ImVec2(area.max.x - offset.x, area.min.y + offset.y); pivot = ImVec2(1, 0); break;
    case Corner::BottomLeft: pos = ImVec2(area.min.x + offset.x, area.max.y - offset.y); pivot = ImVec2(0, 1); break;
    case Corner::BottomRight: pos = ImVec2(area.max.x - offset.x, area.max.y - offset.y); pivot = ImVec2(1, 1); break;
  }
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));  // exactly as large as the content
  const std::string title(id);
  ImGui::Begin(title.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(3);
}

void end_anchored_area(Context&) { ImGui::End(); }

}  // namespace ui
