// The sound popover, from the outside in:
//
//   1. Look ........ the popover's own style, the same in every theme
//   2. Card ........ shadow, fill and outline behind header, body and footer
//   3. Body ........ options_popover
//
// The card's height is known only once its content is laid out, so the
// content is drawn first on a channel above and the card then painted on
// the channel beneath (shapes kept for the tests are put back in that order).
#include "playback/sound_popover.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dialog/close_button.h"
#include "playback/transport_bar.h"
#include "ui/paint.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace playback {

namespace {

using ui::Color32;

// --- 1. Look ----------------------------------------------------------------------

constexpr float kMargin = 18;
constexpr float kHeaderMarginY = 14;
constexpr float kFooterMarginY = 10;
constexpr float kCardRounding = 16;
constexpr Color32 kCardFill = Color32::rgb(7, 7, 8);
constexpr Color32 kCardOutline = Color32::rgb(32, 32, 32);
constexpr Color32 kDivider = Color32::rgb(25, 25, 25);
constexpr Color32 kFooterFill = Color32::rgb(11, 11, 11);
constexpr Color32 kKeyCapFill = Color32::rgb(29, 29, 29);
constexpr Color32 kCloseHint = Color32::rgb(135, 135, 135);
constexpr Color32 kErrorText = Color32::rgb(240, 185, 170);
constexpr ui::TextStyle kTitleText{paint::FontFamily::Proportional, 15};
constexpr ui::TextStyle kKeyCapText{paint::FontFamily::Proportional, 11};
constexpr ui::TextStyle kCloseHintText{paint::FontFamily::Proportional, 12};

// The shadow: offset (0, 16), blur 48, spread 4, black at alpha 100.
constexpr ui::Vec2 kShadowOffset{0, 16};
constexpr float kShadowBlur = 48;
constexpr float kShadowSpread = 4;
constexpr std::uint8_t kShadowAlpha = 100;
constexpr int kShadowLayers = 12;

// A fresh copy of the toolkit's default style, whatever the theme.
ui::Style popover_style() {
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

Color32 strong_text(const ui::Style& style) {
  return style.visuals.override_text_color.value_or(style.visuals.widgets.active.fg_stroke.color);
}

Color32 weak_text(const ui::Style& style) {
  return style.visuals.weak_text_color.value_or(ui::text_color(style).faded(0.5f));
}

ui::Vec2 cursor() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  return {at.x, at.y};
}
void move_to(ui::Vec2 at) { ImGui::SetCursorScreenPos(ImVec2(at.x, at.y)); }

// --- 2. Card ----------------------------------------------------------------------

// Stacked translucent rounded rectangles: the inner ones overlap to the full
// alpha, the outer ones fade it out over the blur's width.
void paint_shadow(ui::Context& ctx, ui::Rect card) {
  const ui::Rect screen = ctx.screen_rect();
  ImGui::PushClipRect(ImVec2(screen.min.x, screen.min.y), ImVec2(screen.max.x, screen.max.y), false);
  paint::Painter p = ui::painter(ctx);
  const float layer_alpha = 1 - std::pow(1 - kShadowAlpha / 255.0f, 1.0f / kShadowLayers);
  const auto alpha = static_cast<std::uint8_t>(std::lround(layer_alpha * 255));
  const ui::Rect base = card.expand(kShadowSpread).translate(kShadowOffset);
  for (int i = 0; i < kShadowLayers; ++i) {
    const float grow = kShadowBlur / 2 - kShadowBlur * (i + 0.5f) / kShadowLayers;
    const ui::Rect layer = base.expand(grow);
    if (layer.width() <= 0 || layer.height() <= 0) continue;
    const float rounding = std::max(kCardRounding + grow, 0.0f);
    p.rect_filled(layer, rounding, Color32::rgba(0, 0, 0, alpha).premultiplied());
  }
  ImGui::PopClipRect();
}

void paint_card(ui::Context& ctx, ui::Rect card, ui::Rect footer) {
  paint_shadow(ctx, card);
  paint::Painter p = ui::painter(ctx);
  p.rect(card, kCardRounding, kCardFill.premultiplied(), {1, kCardOutline.premultiplied()}, paint::StrokeAlign::Inside);
  // The footer's fill has its bottom corners rounded like the card, the top ones square.
  p.rect_filled(footer, kCardRounding, kFooterFill.premultiplied());
  p.rect_filled({footer.min, {footer.max.x, std::min(footer.min.y + kCardRounding, footer.max.y)}}, 0,
                kFooterFill.premultiplied());
}

void divider(ui::Context& ctx, float left, float width) {
  const ui::Vec2 at = cursor();
  ui::painter(ctx).rect_filled({{left, at.y}, {left + width, at.y + 1}}, 0, kDivider.premultiplied());
  move_to({left, at.y + 1});
}

// The title at the left, the close button at the right end; returns whether
// it was clicked.
bool header(ui::Context& ctx, std::string_view title, float left, float width) {
  const ui::Style& style = ctx.style();
  const float top = cursor().y + kHeaderMarginY;
  const float title_h = ui::line_height(ctx, kTitleText);
  const ui::Vec2 close = dialog::close_button_size(ctx);
  const float row_h = std::max(title_h, close.y);
  move_to({left + kMargin, top + (row_h - title_h) / 2});
  ui::label(ctx, title, {.style = kTitleText, .color = strong_text(style)});
  move_to({left + width - kMargin - close.x, top + (row_h - close.y) / 2});
  bool clicked = false;
  dialog::close_button_with_escape(ctx, clicked);
  move_to({left, top + row_h + kHeaderMarginY});
  return clicked;
}

void body(ui::Context& ctx, float left, float width, ui::Rect content, Player& player, Player::Range selection) {
  const float top = cursor().y;
  move_to({left + kMargin, top + kMargin});
  ui::Style spaced = ctx.style();
  spaced.spacing.item_spacing = {8, 10};
  ui::StyleScope look(ctx, spaced);
  const ui::ScrollOptions area{.width = width - 2 * kMargin, .max_height = std::max(content.height() - 190, 40.0f)};
  const ui::ScrollOutput out = ui::scroll_area(ctx, kSoundPopoverId, area, [&] { options_popover(ctx, player, selection); });
  move_to({left, out.viewport.max.y + kMargin});
}

// The key cap "Esc" and "Close"; returns the footer's rectangle.
ui::Rect footer(ui::Context& ctx, float left, float width) {
  const float top = cursor().y;
  const ui::Style& style = ctx.style();
  auto cap_text = ui::layout(ctx, "Esc", kKeyCapText, ui::text_color(style));
  auto hint = ui::layout(ctx, "Close", kCloseHintText, kCloseHint);
  const ui::Vec2 cap_size{cap_text->size.x + 2 * 5, cap_text->size.y + 2 * 2};
  const float row_h = std::max(cap_size.y, hint->size.y);
  const float x = left + kMargin, y = top + kFooterMarginY;
  const ui::Rect cap = ui::Rect::from_min_size({x, y + (row_h - cap_size.y) / 2}, cap_size);
  paint::Painter p = ui::painter(ctx);
  p.rect_filled(cap, 4, kKeyCapFill.premultiplied());
  p.text({std::round(cap.min.x + 5), std::round(cap.min.y + 2)}, cap_text);
  const float hint_x = cap.max.x + style.spacing.item_spacing.x;
  p.text({std::round(hint_x), std::round(y + (row_h - hint->size.y) / 2)}, hint);
  return {{left, top}, {left + width, y + row_h + kFooterMarginY}};
}

// --- 3. Body ----------------------------------------------------------------------

std::string bars_text(const sequence::BarRange& bars) {
  std::string out;
  const std::string numbers[2] = {std::to_string(bars.first + 1), std::to_string(bars.second + 1)};
  std::size_t used = 0;
  const std::string_view text = kBarsLabel;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (used < 2 && text.compare(i, 2, "{}") == 0) {
      out += numbers[used++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A check box on an option the render callback reads: one byte store.
void option_box(ui::Context& ctx, std::string_view label, std::atomic<std::uint8_t>& option) {
  bool value = option.load(std::memory_order_relaxed) != 0;
  if (ui::checkbox(ctx, label, value).clicked) option.store(value ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace

float sound_popover_width(float content_width) { return std::clamp(content_width - 64, 180.0f, 336.0f); }

bool sound_popover(ui::Context& ctx, std::string_view title, float width, ui::Rect content, Player& player,
                   Player::Range selection) {
  ui::StyleScope look(ctx, popover_style());
  ImDrawList* list = ImGui::GetWindowDrawList();
  paint::ShapeList& kept = ctx.recording();
  const std::size_t first_content = kept.size();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);

  const ui::Vec2 origin = cursor();
  const float left = origin.x;
  const bool close = header(ctx, title, left, width);
  divider(ctx, left, width);
  body(ctx, left, width, content, player, selection);
  divider(ctx, left, width);
  const ui::Rect foot = footer(ctx, left, width);
  const ui::Rect card{origin, {left + width, foot.max.y}};

  list->ChannelsSetCurrent(0);
  const std::size_t first_card = kept.size();
  paint_card(ctx, card, foot);
  std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(first_content),
              kept.begin() + static_cast<std::ptrdiff_t>(first_card), kept.end());
  list->ChannelsMerge();

  // The area is exactly as large as the card.
  move_to(origin);
  ImGui::Dummy(ImVec2(card.width(), card.height()));
  return close;
}

void options_popover(ui::Context& ctx, Player& player, Player::Range selection) {
  const ui::Style& style = ctx.style();
  PlaybackOptions& options = *player.options;
  if (player.error) ui::label(ctx, *player.error, {.color = kErrorText, .wrap_width = -1});
  if (selection) ui::label(ctx, bars_text(*selection));

  int tempo = options.tempo.load(std::memory_order_relaxed);
  if (ui::slider(ctx, "sound_tempo", tempo, {.min = kMinTempo, .max = kMaxTempo, .speed = 1, .suffix = " bpm"})) {
    options.tempo.store(static_cast<std::uint16_t>(tempo), std::memory_order_relaxed);
  }
  option_box(ctx, kMetronomeLabel, options.metronome);
  // Unlike the bar's repeat button, this never restarts playback.
  option_box(ctx, selection ? kRepeatSelectionLabel : kRepeatSongLabel, options.repeat);
  ui::separator(ctx);
  option_box(ctx, kChordsLabel, options.varovi);
  option_box(ctx, kStaffNotesLabel, options.staff_notes);
  ui::checkbox(ctx, kHearWhileTypingLabel, player.hear_while_typing);
  ui::separator(ctx);

  bool midi_on = player.midi.on();
  if (ui::checkbox(ctx, kMidiInputLabel, midi_on).clicked) {
    // Off first; on again when just ticked. The box shows what came of it.
    player.switch_midi_input(midi_on, ctx.repainter());
    ctx.request_repaint("MIDI input switched");
  }
  if (player.midi.on()) ui::label(ctx, player.midi.names(), {.color = weak_text(style), .wrap_width = -1});
}

}  // namespace playback
