// The chord rhythm section
//
//   1. Labels
//   2. The section
//   3. A start row
#include "music_tools/chord_rhythm.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/varovi_app.h"
#include "music_tools/row.h"
#include "ui/widgets.h"

namespace music_tools {

namespace {

constexpr std::uint32_t kEighth = 240;
// A double, so that a tick count divided by it keeps its fraction.
constexpr double kQuarter = 480;

}  // namespace

// --- 1. Labels ---------------------------------------------------------------------------------

std::string position_label(std::uint32_t p) {
  // Beats count from 1: tick 240 reads "1+", 480 reads "2" and 720 reads "2+".
  const std::uint32_t beat = p / 480 + 1;
  std::string out = std::to_string(beat);
  if (p % 480 != 0) out += '+';
  return out;
}

std::string length_label(std::int64_t ticks) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f negras \u00b7 480 ticks por negra", static_cast<double>(ticks) / kQuarter);
  return text;
}

// --- 2. The section --------------------------------------------------------------------------

void chord_rhythm(app::VaroviApp& editor, ui::Context& ctx) {
  if (!editor.selection.cursor) return;
  const auto [b, m] = *editor.selection.cursor;
  const model::Chart& chart = std::as_const(editor.session).chart;
  // The cursor holds plain indices, so both are checked against the current chart before either is
  // used.
  if (b >= chart.bars.size() || m >= chart.bars[b].varovi.size()) return;
  const model::Bar& bar = chart.bars[b];
  const std::uint32_t length = chart.measure_ticks_at(b);
  const std::uint32_t start = bar.chord_start(m, length);
  // For the last chord m + 1 equals the number of chords; the length shown below relies on
  // chord_start answering that index with the end of the bar.
  const std::uint32_t end = bar.chord_start(m + 1, length);

  ui::label(ctx, bar.varovi[m].label() + " \u00b7 comp\u00e1s " + std::to_string(b + 1));
  if (bar.varovi.size() == 1) {
    ui::label(ctx, kSingleChordHint, {.wrap_width = -1});
    if (ui::button(ctx, kAddChordLabel).clicked) editor.insert_chord_after();
    return;
  }

  std::optional<StartChange> change;
  // A chord ends where the next one starts, so the end row edits chord m + 1. Of three chords, the
  // first gets only the end row, the second both and the third only the start row.
  if (m > 0) chord_start_row(bar, length, change, ctx, m, kStartRowLabel);
  if (m + 1 < bar.varovi.size()) chord_start_row(bar, length, change, ctx, m + 1, kEndRowLabel);
  ui::label(ctx, length_label(static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start)));

  const bool explicit_starts = std::ranges::any_of(bar.varovi, [](const model::Chord& c) { return c.start.has_value(); });
  // Offered only while some chord of the bar stores a start; clearing them all is what brings the
  // equal shares back.
  if (explicit_starts && ui::button(ctx, kEvenShareLabel).clicked) {
    model::Chart copy = chart;
    for (model::Chord& c : copy.bars[b].varovi) c.start.reset();
    editor.apply_edit(std::move(copy), editor.selection);
    // `chart` and `bar` refer into the session, which the edit may have changed, so nothing below
    // may read them any more. A row's change from the same frame is dropped.
    return;
  }

  // Applied after the drawing, so both rows and the length label show the same chart.
  if (change) apply_start(editor, b, *change, length);
}

void apply_start(app::VaroviApp& editor, std::size_t bar, StartChange change, std::uint32_t bar_ticks) {
  model::Chart copy = std::as_const(editor.session).chart;
  if (bar >= copy.bars.size()) return;
  // The rows' bounds keep a start between its neighbours; the model still
  // has the last word when the chart changed under the panel.
  if (auto moved = copy.bars[bar].set_chord_start(change.chord, change.tick, bar_ticks); !moved) {
    // The refused move only touched the local copy; the document stays as it was.
    editor.status_message = std::move(moved.error());
    return;
  }
  editor.apply_edit(std::move(copy), editor.selection);
}

// --- 3. A start row ----------------------------------------------------------------------------

void chord_start_row(const model::Bar& bar, std::uint32_t bar_ticks, std::optional<StartChange>& change,
                     ui::Context& ctx, std::size_t chord, std::string_view label) {
  // Signed, so that neighbours on one tick give an empty range, not a wrap.
  const std::int64_t lowest = chord > 0 ? std::int64_t{bar.chord_start(chord - 1, bar_ticks)} + 1 : 0;
  // With starts at 0, 480 and 960, chord 1 may lie from 1 to 959. The last chord must start at
  // least one tick before the bar's end.
  const std::int64_t highest = chord + 1 < bar.varovi.size() ? std::int64_t{bar.chord_start(chord + 1, bar_ticks)} - 1
                                                             : std::int64_t{bar_ticks} - 1;
  const std::uint32_t current = bar.chord_start(chord, bar_ticks);
  // Both rows of the section use the name "start" and may show the same positions; the chord index
  // keeps their widget ids apart.
  ImGui::PushID(static_cast<int>(chord));

  ui::label(ctx, label);
  ImGui::SameLine();
  int value = static_cast<int>(current);
  ui::NumberOptions ticks{.min = static_cast<double>(lowest), .max = static_cast<double>(highest), .speed = 5,
                          .width = 90, .suffix = " ticks"};
  // A bar too short for a place between the neighbours leaves no range: the
  // drag then keeps the value it shows.
  if (highest <= lowest) ticks.min = ticks.max = 0;
  if (ui::drag_value(ctx, "start", value, ticks) && highest > lowest) {
    // std::clamp needs lowest <= highest, which the condition above ensures. As lowest is at least
    // 0, the cast to unsigned below keeps the value.
    value = static_cast<int>(std::clamp<std::int64_t>(value, lowest, highest));
    if (static_cast<std::uint32_t>(value) != current) change = StartChange{chord, static_cast<std::uint32_t>(value)};
  }
  ImGui::SameLine();
  char beat[32];
  // Uses the dragged value, so the beat follows in the same frame: 720 ticks read 2.500.
  std::snprintf(beat, sizeof beat, "Pulso %.3f", value / kQuarter + 1);
  ui::label(ctx, beat);

  bool first = true;
  // Tick 0 gets no button, as only a bar's first chord could start there. A bar of 1920 ticks has
  // the candidates 240 to 1680.
  for (std::uint32_t p = kEighth; p < bar_ticks; p += kEighth) {
    if (p < lowest || p > highest) continue;
    const std::string text = position_label(p);
    if (!first) beside_if_fits(ctx, text);
    first = false;
    // Replaces a value dragged in the same frame, and unlike the drag also reports a click on the
    // current position.
    if (ui::button(ctx, text, {.selected = p == current}).clicked) change = StartChange{chord, p};
  }
  ImGui::PopID();
}

}  // namespace music_tools
