// The dialog frame:
//
//   1. Widths and ids
//   2. Look
//   3. Header and footer
//   4. The layout of one dialog
//   5. Escape for the topmost dialog
//
// The card's height is known only once the body is laid out, so the content
// goes on a draw channel above and the card is painted afterwards on the
// channel beneath (shapes kept for the tests are put back in that order).
#include "app/dialog_frame.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "dialog/close_button.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace app {

namespace {

using ui::Color32;

constexpr float kMargin = 18;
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

// Memory key: Escape was taken for the topmost dialog in this frame.
constexpr std::string_view kClaimedEscapeKey = "dialog_escape";

constexpr std::array<std::string_view, 11> kDialogIds = {
    kStartDialogId,    kSoundDialogId,    kChordEditorId,   kProfileDialogId, kGeneralSettingsId, kChartSettingsId,
    kNewItemDialogId, kFileEditDialogId, kSectionEditorId, kSyncDialogId,    kImportDialogId};

ui::Vec2 cursor() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  return {at.x, at.y};
}
void move_to(ui::Vec2 at) { ImGui::SetCursorScreenPos(ImVec2(at.x, at.y)); }

void separator_line(ui::Context& ctx, float left, float width) {
  const ui::Vec2 at = cursor();
  ui::painter(ctx).rect_filled({{left, at.y}, {left + width, at.y + 1}}, 0, kSeparator.premultiplied());
  move_to({left, at.y + 1});
}

void paint_shadow(ui::Context& ctx, ui::Rect card) {
  const ui::Rect screen = ctx.screen_rect();
  ImGui::PushClipRect(ImVec2(screen.min.x, screen.min.y), ImVec2(screen.max.x, screen.max.y), false);
  paint::Painter p = ui::painter(ctx);
  // Layers whose alphas compose to the full alpha where they all overlap.
  const float layer_alpha = 1 - std::pow(1 - kShadowAlpha / 255.0f, 1.0f / kShadowLayers);
  const auto alpha = static_cast<std::uint8_t>(std::lround(layer_alpha * 255));
  const ui::Rect base = card.expand(kShadowSpread).translate(kShadowOffset);
  for (int i = 0; i < kShadowLayers; ++i) {
    const float grow = kShadowBlur / 2 - kShadowBlur * (static_cast<float>(i) + 0.5f) / kShadowLayers;
    const ui::Rect layer = base.expand(grow);
    if (layer.width() <= 0 || layer.height() <= 0) continue;
    p.rect_filled(layer, std::max(kRounding + grow, 0.0f), Color32::rgba(0, 0, 0, alpha).premultiplied());
  }
  ImGui::PopClipRect();
}

// The card behind header, body and footer; the footer's fill has its lower
// corners rounded like the card and its upper ones square.
void paint_card(ui::Context& ctx, ui::Rect card, ui::Rect footer) {
  paint_shadow(ctx, card);
  paint::Painter p = ui::painter(ctx);
  p.rect(card, kRounding, kCardFill.premultiplied(), {1, kCardOutline.premultiplied()}, paint::StrokeAlign::Inside);
  p.rect_filled(footer, kRounding, kFooterFill.premultiplied());
  p.rect_filled({footer.min, {footer.max.x, std::min(footer.min.y + kRounding, footer.max.y)}}, 0,
                kFooterFill.premultiplied());
}

}  // namespace

// --- 1. Widths and ids --------------------------------------------------------------------

bool is_editor_dialog(std::string_view id) { return std::ranges::find(kDialogIds, id) != kDialogIds.end(); }

float dialog_width(float content_width, float max_width) { return std::clamp(content_width - 64, 180.0f, max_width); }

// --- 2. Look ------------------------------------------------------------------------------

ui::Style dialog_style() {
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
  style.spacing.item_spacing = {8, 0};
  style.spacing.button_padding = {10, 6};
  return style;
}

// --- 3. Header and footer -----------------------------------------------------------------

void dialog_title(ui::Context& ctx, std::string_view title) { ui::label(ctx, title, {.style = kTitleText}); }

void dialog_header(ui::Context& ctx, std::string_view title, float left, float width, bool& close_requested) {
  const float top = cursor().y + kHeaderMarginY;
  const float title_h = ui::line_height(ctx, kTitleText);
  const ui::Vec2 close = dialog::close_button_size(ctx);
  const float row_h = std::max(title_h, close.y);
  move_to({left + kMargin, top + (row_h - title_h) / 2});
  dialog_title(ctx, title);
  move_to({left + width - kMargin - close.x, top + (row_h - close.y) / 2});
  dialog::close_button_with_escape(ctx, close_requested);
  move_to({left, top + row_h + kHeaderMarginY});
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
  const float cap_h = ui::line_height(ctx, kKeyCapText) + 2 * 2;
  const float row_h = std::max(cap_h, hint->size.y);
  const ui::Rect cap = escape_key_cap(ctx, {at.x, at.y + (row_h - cap_h) / 2});
  const float x = cap.max.x + ctx.style().spacing.item_spacing.x;
  ui::painter(ctx).text({std::round(x), std::round(at.y + (row_h - hint->size.y) / 2)}, hint);
  return {at, {x + hint->size.x, at.y + row_h}};
}

ui::Rect dialog_footer(ui::Context& ctx, float left, float width) {
  const float top = cursor().y;
  const ui::Rect row = escape_hint(ctx, {left + kMargin, top + kFooterMarginY});
  return {{left, top}, {left + width, row.max.y + kFooterMarginY}};
}

// --- 4. The layout of one dialog ----------------------------------------------------------

DialogLayout::DialogLayout(ui::Context& ctx, ui::Rect content, std::string_view id, float width,
                           std::string_view title, bool& close_requested)
    : ctx_(&ctx), id_(id), width_(width) {
  close_requested = false;
  ui::begin_modal(ctx, id, {.width = width, .bare = true});
  ctx.push_style(dialog_style());
  ImDrawList* list = ImGui::GetWindowDrawList();
  first_shape_ = ctx.recording().size();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);

  origin_ = cursor();
  dialog_header(ctx, title, origin_.x, width, close_requested);
  separator_line(ctx, origin_.x, width);
  move_to({origin_.x + kMargin, cursor().y + kMargin});
  ui::Style spaced = ctx.style();
  spaced.spacing.item_spacing = {8, 10};
  ctx.push_style(spaced);
  ui::begin_scroll_area(ctx, id, {.width = width - 2 * kMargin, .max_height = std::max(content.height() - 190, 40.0f)});
}

ui::ModalResponse DialogLayout::end() {
  IM_ASSERT(!ended_ && "a dialog ended twice");
  ended_ = true;
  ui::Context& ctx = *ctx_;
  const ui::ScrollOutput body = ui::end_scroll_area(ctx);
  ctx.pop_style();
  move_to({origin_.x, body.viewport.max.y + kMargin});
  separator_line(ctx, origin_.x, width_);
  const ui::Rect footer = dialog_footer(ctx, origin_.x, width_);
  const ui::Rect card{origin_, {origin_.x + width_, footer.max.y}};

  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSetCurrent(0);
  paint::ShapeList& kept = ctx.recording();
  const std::size_t first_card = kept.size();
  paint_card(ctx, card, footer);
  std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(first_shape_),
              kept.begin() + static_cast<std::ptrdiff_t>(first_card), kept.end());
  list->ChannelsMerge();
  ctx.pop_style();

  // The window is exactly as large as the card.
  move_to(origin_);
  ImGui::Dummy(ImVec2(card.width(), card.height()));
  ui::ModalResponse r = ui::end_modal(ctx);
  const bool* claimed = ctx.memory().get_this_frame<bool>(kClaimedEscapeKey);
  if (claimed && *claimed && ui::is_top_modal(ctx, id_)) {
    ctx.memory().put(kClaimedEscapeKey, false);
    r.escape = true;
    r.should_close = true;
  }
  return r;
}

DialogLayout::~DialogLayout() {
  if (!ended_) end();
}

void fit_list_rows(ui::Context& ctx, std::size_t rows) {
  const ui::Style& style = ctx.style();
  const float row = std::max(ui::line_height(ctx, style.text.body) + 2 * style.spacing.button_padding.y,
                             style.spacing.interact_height) +
                    style.spacing.item_spacing.y;
  const float margin = 2 * style.spacing.window_margin.y;
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, static_cast<float>(rows) * row + margin));
}

// --- 5. Escape for the topmost dialog -----------------------------------------------------

bool claim_dialog_escape(ui::Context& ctx) {
  const std::vector<ui::ModalRecord>& last = ctx.modals_last_frame();
  if (last.empty() || !is_editor_dialog(last.back().id) || ui::any_popup_open()) return false;
  if (!ctx.input().consume_key(ui::Modifiers::none(), ui::Key::Escape)) return false;
  ctx.memory().put(kClaimedEscapeKey, true);
  return true;
}

}  // namespace app
