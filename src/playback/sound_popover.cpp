// The sound popover, from the outside in:
//
//   1. Look ........ the texts' colours; the rest is the dialogs' card (dialog/card.h)
//   2. Card ........ header, scrolling body and footer on the card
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

#include "dialog/card.h"
#include "playback/transport_bar.h"
#include "ui/paint.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace playback {

namespace {

using ui::Color32;

// --- 1. Look ----------------------------------------------------------------------

constexpr Color32 kErrorText = Color32::rgb(240, 185, 170);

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

void body(ui::Context& ctx, float left, float width, ui::Rect content, Player& player, Player::Range selection) {
  const float top = cursor().y;
  move_to({left + dialog::kCardMargin, top + dialog::kCardMargin});
  ui::Style spaced = ctx.style();
  spaced.spacing.item_spacing = {8, 10};
  ui::StyleScope look(ctx, spaced);
  const ui::ScrollOptions area{.width = width - 2 * dialog::kCardMargin, .max_height = std::max(content.height() - 190, 40.0f)};
  const ui::ScrollOutput out = ui::scroll_area(ctx, kSoundPopoverId, area, [&] { options_popover(ctx, player, selection); });
  move_to({left, out.viewport.max.y + dialog::kCardMargin});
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
  ui::StyleScope look(ctx, dialog::card_style());
  ImDrawList* list = ImGui::GetWindowDrawList();
  paint::ShapeList& kept = ctx.recording();
  const std::size_t first_content = kept.size();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);

  const ui::Vec2 origin = cursor();
  const float left = origin.x;
  bool close = false;
  dialog::card_header(ctx, title, left, width, close, strong_text(ctx.style()));
  dialog::card_separator(ctx, left, width);
  body(ctx, left, width, content, player, selection);
  dialog::card_separator(ctx, left, width);
  const ui::Rect foot = dialog::card_footer(ctx, left, width);
  const ui::Rect card{origin, {left + width, foot.max.y}};

  list->ChannelsSetCurrent(0);
  const std::size_t first_card = kept.size();
  dialog::paint_card(ctx, card, foot);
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
