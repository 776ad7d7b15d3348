/*
 * Measures and draws the frameless cross from the same text style, so a header can work out the
 * button's place from its size before drawing it there.
 */
#include "dialog/close_button.h"

#include <algorithm>

#include "ui/paint.h"
#include "ui/widgets.h"

namespace dialog {

namespace {

constexpr std::string_view kCross = "\u00d7";
constexpr ui::TextStyle kCrossText{paint::FontFamily::Proportional, 20};
constexpr ui::Color32 kCrossColor = ui::Color32::rgb(140, 140, 140);

}  // namespace

// The height is the larger of the padded text and `interact_height`, so small text still leaves a
// full click target.
ui::Vec2 close_button_size(const ui::Context& ctx) {
  const ui::Style& style = ctx.style();
  const ui::Vec2 text = ui::layout(ctx, kCross, kCrossText, kCrossColor)->size;
  const ui::Vec2 pad = style.spacing.button_padding;
  return {text.x + 2 * pad.x, std::max(text.y + 2 * pad.y, style.spacing.interact_height)};
}

void close_button_with_escape(ui::Context& ctx, bool& clicked) {
  const ui::Response r = ui::button(ctx, kCross, {.style = kCrossText, .text_color = kCrossColor, .frame = false,
                                                  .id = "dialog_close_button"});
  ui::hover_text(ctx, r, kCloseHoverText);
  clicked = r.clicked;
}

}  // namespace dialog
