// The transport bar, in the order of its controls:
//
//   transport_ui ... poll, playing, button width, the row
//   transport_bar .. narrowed style; play/pause, stop, tempo, metronome,
//                    repeat (with its restart rule), sound settings
#include "playback/transport_bar.h"

#include <imgui.h>

#include <algorithm>

#include "playback/toggle_button.h"
#include "ui/widgets.h"

namespace playback {

namespace {

constexpr float kTempoWidth = 64;
constexpr float kTempoHeight = 34;

// The row's own look: tight spacing, small paddings.
ui::Style narrowed(ui::Style style) {
  style.spacing.item_spacing.x = 2;
  style.spacing.button_padding = {2, 2};
  style.spacing.interact_height = 30;
  return style;
}

bool running_unpaused(const Player& player) {
  // The render callback may store the stop value at any moment, so two calls in one frame can
  // differ. A sequence that ran to its end can leave a stopped transport here, so a pointer alone
  // doesn't mean that something plays.
  return player.transport && !player.transport->stopped() && !player.transport->is_paused();
}

// The next control of the row, `dy` below the row's top.
void next_in_row(float row_top, float dy = 0) {
  // SameLine supplies the x behind the last control; the y is set anew from the row's top, so the
  // drop of the tempo field isn't passed on to the buttons after it.
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top + dy));
}

void play_pause(ui::Context& ctx, Player& player, const model::Chart& chart, Player::Range selection, float width) {
  const bool running = running_unpaused(player);
  const std::string_view label = running ? kPauseLabel : selection ? kPlaySelectionLabel : kPlayLabel;
  if (toggle_button(ctx, running ? TransportIcon::Pause : TransportIcon::Play, running, label, width)) {
    player.play_selection(chart, selection);
  }
}

void stop(ui::Context& ctx, Player& player, float width) {
  if (!toggle_button(ctx, TransportIcon::Stop, false, kStopLabel, width)) return;
  // The Player's pointer is emptied first, and `stopping` holds the transport through the call.
  // The stop value is final, as the render callback never replaces it. With no transport, a click
  // does nothing.
  if (auto stopping = std::exchange(player.transport, nullptr)) stopping->stop();
}

void tempo(ui::Context& ctx, Player& player) {
  std::atomic<std::uint16_t>& shared = player.options->tempo;
  // The field edits a plain int, and the atomic is written only after a change.
  int value = shared.load(std::memory_order_relaxed);
  const ui::NumberOptions field{.min = kMinTempo, .max = kMaxTempo, .speed = 0.5, .width = kTempoWidth,
                                .height = kTempoHeight, .suffix = " bpm", .hover_text = kTempoHover};
  if (ui::drag_value(ctx, "transport_tempo", value, field)) {
    shared.store(static_cast<std::uint16_t>(value), std::memory_order_relaxed);
  }
}

void flip(std::atomic<std::uint8_t>& option) { option.fetch_xor(1, std::memory_order_relaxed); }
bool is_on(const std::atomic<std::uint8_t>& option) { return option.load(std::memory_order_relaxed) != 0; }

void repeat(ui::Context& ctx, Player& player, const model::Chart& chart, Player::Range selection, float width,
            bool playing) {
  std::atomic<std::uint8_t>& shared = player.options->repeat;
  const std::string_view label = selection ? kRepeatSelectionLabel : kRepeatSongLabel;
  if (!toggle_button(ctx, TransportIcon::Repeat, is_on(shared), label, width)) return;
  // With bars 0 to 3 playing and 4 to 7 selected, a click also starts 4 to 7; when paused or
  // stopped, it changes the switch alone.
  flip(shared);
  // Repeating another range than the one playing starts that range.
  if (playing && player.range != selection) player.play(chart, selection);
}

void sound(ui::Context& ctx, Player& player, float width) {
  // The button stays lit while MIDI input is on or an error is held, even with the popover closed.
  // A click only opens the popover, never closes it.
  const bool selected = player.midi.on() || player.popover_open || player.error.has_value();
  if (toggle_button(ctx, TransportIcon::Sound, selected, kSoundLabel, width)) player.popover_open = true;
}

}  // namespace

// 278 points available give (278 - 78) / 5 = 40 for each of the five buttons; the limits keep the
// width between 25 and 41.
float transport_button_width(float available) { return std::clamp(available - 78.0f, 125.0f, 205.0f) / 5; }

void transport_bar(ui::Context& ctx, Player& player, const model::Chart& chart, Player::Range selection,
                   float button_width, bool playing) {
  ui::StyleScope row(ctx, narrowed(ctx.style()));
  const float top = ImGui::GetCursorScreenPos().y;
  play_pause(ctx, player, chart, selection, button_width);
  next_in_row(top);
  stop(ctx, player, button_width);
  // (36 - 34) / 2 = 1 point down centres the tempo field against the buttons.
  next_in_row(top, (kToggleButtonHeight - kTempoHeight) / 2);
  tempo(ctx, player);
  next_in_row(top);
  if (toggle_button(ctx, TransportIcon::Metronome, is_on(player.options->metronome), kMetronomeLabel, button_width)) {
    flip(player.options->metronome);
  }
  next_in_row(top);
  repeat(ctx, player, chart, selection, button_width, playing);
  next_in_row(top);
  sound(ctx, player, button_width);
}

void Player::transport_ui(ui::Context& ctx, const model::Chart& chart, Range selection) {
  poll(ctx.repainter());
  // Taken after poll and before any button acts: play_pause and stop can change the transport
  // while the row is drawn, and repeat judges by the state from before.
  const bool playing = running_unpaused(*this);
  const float width = transport_button_width(ImGui::GetContentRegionAvail().x);
  // One row, a single item to the surrounding layout; its buttons make it
  // taller than an interactive widget.
  ImGui::BeginGroup();
  transport_bar(ctx, *this, chart, selection, width, playing);
  ImGui::EndGroup();
}

}  // namespace playback
