/*
 * Lays out and paints the pieces of a dialog card around ImGui's screen cursor, which they share
 * as their position. The header and separator take their height from the cursor, place themselves
 * by `left` and `width`, and move the cursor below what they drew. The footer paints at the cursor
 * and returns its rectangle, which `paint_card` needs along with the whole card's. Paddings and
 * gaps partly come from the style in force, so measuring and drawing must happen under the same
 * one.
 */
#include "dialog/card.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "dialog/close_button.h"
#include "ui/paint.h"
#include "ui/widgets.h"

namespace dialog {

namespace {

using ui::Color32;

constexpr float kHeaderMarginY = 14;
constexpr float kFooterMarginY = 10;
constexpr float kRounding = 16;
constexpr Color32 kCardFill = Color32::rgb(7, 7, 8);
constexpr Color32 kCardOutline = Color32::rgb(32, 32, 32);
constexpr Color32 kSeparator = Color32::rgb(25, 25, 25);
constexpr Color32 kFooterFill = Color32::rgb(11, 11, 11);
constexpr Color32 kKeyCapFill = Color32::rgb(29, 29, 29);
constexpr Color32 kHintText = Color32::rgb(135, 135, 135);
constexpr ui::TextStyle kTitleText{paint::FontFamily::Proportional, 15};
constexpr ui::TextStyle kKeyCapText{paint::FontFamily::Proportional, 11};
constexpr ui::TextStyle kHintStyle{paint::FontFamily::Proportional, 12};

// The shadow: 16 points down, blur 48, spread 4, black at alpha 100, drawn
// as stacked translucent rounded rectangles.
constexpr ui::Vec2 kShadowOffset{0, 16};
constexpr float kShadowBlur = 48;
constexpr float kShadowSpread = 4;
constexpr float kShadowAlpha = 100;
constexpr int kShadowLayers = 12;

ui::Vec2 cursor() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  return {at.x, at.y};
}
void move_to(ui::Vec2 at) { ImGui::SetCursorScreenPos(ImVec2(at.x, at.y)); }

void paint_shadow(ui::Context& ctx, ui::Rect card) {
  const ui::Rect screen = ctx.screen_rect();
  // The clip is replaced, not intersected, because the shadow reaches beyond the card and would be
  // cut off at the window's edge. The pop below must match it.
  ImGui::PushClipRect(ImVec2(screen.min.x, screen.min.y), ImVec2(screen.max.x, screen.max.y), false);
  paint::Painter p = ui::painter(ctx);
  // Layers whose alphas compose to the full alpha where they all overlap.
  const float layer_alpha = 1 - std::pow(1 - kShadowAlpha / 255.0f, 1.0f / kShadowLayers);
  // With 12 layers for alpha 100, 1 - (155/255)^(1/12) is about 0.041, which rounds to alpha 10 of
  // 255 per layer.
  const auto alpha = static_cast<std::uint8_t>(std::lround(layer_alpha * 255));
  const ui::Rect base = card.expand(kShadowSpread).translate(kShadowOffset);
  for (int i = 0; i < kShadowLayers; ++i) {
    // `grow` runs from 22 for the first layer down to -22 for the last in steps of 4, so the
    // middle collects all 12 layers and the rim only one.
    const float grow = kShadowBlur / 2 - kShadowBlur * (static_cast<float>(i) + 0.5f) / kShadowLayers;
    const ui::Rect layer = base.expand(grow);
    if (layer.width() <= 0 || layer.height() <= 0) continue;
    // The radius follows the growth, from 38 for the outermost layer, and stops at 0 where 16 - 22
    // would be negative.
    p.rect_filled(layer, std::max(kRounding + grow, 0.0f), Color32::rgba(0, 0, 0, alpha).premultiplied());
  }
  ImGui::PopClipRect();
}

}  // namespace

ui::Style card_style() {
  ui::Style style;
  ui::Visuals& v = style.visuals;
  v.override_text_color = Color32::rgb(205, 205, 205);
  v.extreme_bg_color = Color32::rgb(12, 12, 12);
  v.selection.bg_fill = Color32::rgb(38, 38, 38);
  v.selection.stroke = {1, Color32::rgb(210, 210, 210)};
  ui::WidgetVisuals& resting = v.widgets.inactive;
  resting.bg_fill = resting.weak_bg_fill = Color32::rgb(24, 24, 24);
  resting.bg_stroke = {1, Color32::rgb(34, 34, 34)};
  resting.rounding = 6;
  // Zero vertical spacing leaves the gaps between rows to the margins the pieces add themselves.
  style.spacing.item_spacing = {8, 0};
  style.spacing.button_padding = {10, 6};
  return style;
}

void card_title(ui::Context& ctx, std::string_view title, std::optional<ui::Color32> color) {
  ui::label(ctx, title, {.style = kTitleText, .color = color});
}

void card_header(ui::Context& ctx, std::string_view title, float left, float width, bool& close_requested,
                 std::optional<ui::Color32> color) {
  const float top = cursor().y + kHeaderMarginY;
  const float title_h = ui::line_height(ctx, kTitleText);
  const ui::Vec2 close = close_button_size(ctx);
  // Title and button are centred on one row as high as the taller: with a title of 18 and a button
  // of 32, the title starts 7 below the row's top.
  const float row_h = std::max(title_h, close.y);
  move_to({left + kCardMargin, top + (row_h - title_h) / 2});
  card_title(ctx, title, color);
  move_to({left + width - kCardMargin - close.x, top + (row_h - close.y) / 2});
  close_button_with_escape(ctx, close_requested);
  move_to({left, top + row_h + kHeaderMarginY});
}

void card_separator(ui::Context& ctx, float left, float width) {
  const ui::Vec2 at = cursor();
  ui::painter(ctx).rect_filled({{left, at.y}, {left + width, at.y + 1}}, 0, kSeparator.premultiplied());
  move_to({left, at.y + 1});
}

ui::Rect escape_key_cap(ui::Context& ctx, ui::Vec2 at) {
  auto text = ui::layout(ctx, "Esc", kKeyCapText, ui::text_color(ctx.style()));
  const ui::Rect cap = ui::Rect::from_min_size(at, {text->size.x + 2 * 5, text->size.y + 2 * 2});
  paint::Painter p = ui::painter(ctx);
  p.rect_filled(cap, 4, kKeyCapFill.premultiplied());
  p.text({std::round(cap.min.x + 5), std::round(cap.min.y + 2)}, text);
  return cap;
}

ui::Rect escape_hint(ui::Context& ctx, ui::Vec2 at) {
  auto hint = ui::layout(ctx, "Close", kHintStyle, kHintText);
  // Must repeat the vertical padding of `escape_key_cap`, because the row is centred before the
  // cap is drawn.
  const float cap_h = ui::line_height(ctx, kKeyCapText) + 2 * 2;
  const float row_h = std::max(cap_h, hint->size.y);
  const ui::Rect cap = escape_key_cap(ctx, {at.x, at.y + (row_h - cap_h) / 2});
  const float x = cap.max.x + ctx.style().spacing.item_spacing.x;
  ui::painter(ctx).text({std::round(x), std::round(at.y + (row_h - hint->size.y) / 2)}, hint);
  return {at, {x + hint->size.x, at.y + row_h}};
}

ui::Rect card_footer(ui::Context& ctx, float left, float width) {
  const float top = cursor().y;
  const ui::Rect row = escape_hint(ctx, {left + kCardMargin, top + kFooterMarginY});
  return {{left, top}, {left + width, row.max.y + kFooterMarginY}};
}

void paint_card(ui::Context& ctx, ui::Rect card, ui::Rect footer) {
  paint_shadow(ctx, card);
  paint::Painter p = ui::painter(ctx);
  p.rect(card, kRounding, kCardFill.premultiplied(), {1, kCardOutline.premultiplied()}, paint::StrokeAlign::Inside);
  // The footer's lower corners are rounded like the card, its upper ones square.
  p.rect_filled(footer, kRounding, kFooterFill.premultiplied());
  // Squares the upper corners by filling the top 16 points again; a footer lower than that is
  // filled only to its own bottom.
  p.rect_filled({footer.min, {footer.max.x, std::min(footer.min.y + kRounding, footer.max.y)}}, 0,
                kFooterFill.premultiplied());
}

}  // namespace dialog
