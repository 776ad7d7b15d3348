// Painting from a view: the painter of the current toolkit window, text
// layout with the context's fonts, and the font scope the toolkit's own
// widgets draw their text with.
//
//   paint::Painter p = ui::painter(ctx);                   // clipped to the window's clip rectangle
//   auto title = ui::layout(ctx, chart.title, {paint::FontFamily::Jazz, 28}, ink);
//   p.text(origin, title);
//
// On screen the painter draws into the window's draw list with the context's
// `FontSet`; in an off-screen context (`ContextOptions::record_shapes`) it
// records the shapes instead, read with `ctx.shapes()` after the frame. Both
// paint at the opacity of the disabled and faded scopes in force
// (ui/widgets.h), so custom-painted colours fade with the widgets.
#pragma once

#include <memory>
#include <string_view>

#include "paint/painter.h"
#include "paint/text.h"
#include "ui/context.h"

struct ImFont;

namespace ui {

// Must be called inside a toolkit window.
paint::Painter painter(Context& ctx);
// The same, further clipped to `clip`.
paint::Painter painter(Context& ctx, Rect clip);

// Text in the style, measured with the context's fonts.
std::shared_ptr<const paint::TextLayout> layout(const Context& ctx, std::string_view text, TextStyle style,
                                                Color32 color, float wrap_width = 0);
// The style's line height with the context's fonts.
float line_height(const Context& ctx, TextStyle style);

// The toolkit's text in a family at a size for the span of the scope.
class FontScope {
 public:
  FontScope(const Context& ctx, TextStyle style);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  ImFont* font_ = nullptr;
  float scale_ = 1;
};

}  // namespace ui
