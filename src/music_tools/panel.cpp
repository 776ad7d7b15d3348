// The music tools panel
//
//   1. The container
//   2. The content
//   3. Voice and rhythm modifiers
//   4. Note properties
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "app/varovi_app.h"
#include "motion/motion.h"
#include "music_tools/chord_rhythm.h"
#include "music_tools/panel_frame.h"
#include "music_tools/row.h"
#include "music_tools/transposition.h"
#include "ui/response.h"
#include "ui/scroll.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace music_tools {

namespace {

// The pointer leads into the session's chart, so it must not be used after an edit. An index past
// the end gives null, just as no selection does.
const notation::MidiNote* selected_note(const app::VaroviApp& editor) {
  const std::optional<score_view::NotationRef>& ref = editor.score.selected_note;
  if (!ref) return nullptr;
  const model::Chart& chart = std::as_const(editor.session).chart;
  if (ref->bar >= chart.bars.size()) return nullptr;
  const auto& notes = chart.bars[ref->bar].notation.notes;
  return ref->index < notes.size() ? &notes[ref->index] : nullptr;
}

// The chart selection's cursor names a chord that exists.
bool chord_selected(const app::VaroviApp& editor) {
  if (!editor.selection.cursor) return false;
  const auto [bar, chord] = *editor.selection.cursor;
  const model::Chart& chart = std::as_const(editor.session).chart;
  return bar < chart.bars.size() && chord < chart.bars[bar].varovi.size();
}

// ui calls this ahead of its definition. The later unnamed namespace in music_tools is the same
// one, so both name one function.
void note_properties(app::VaroviApp& editor, ui::Context& ctx);

}  // namespace

// --- 1. The container ------------------------------------------------------------------------

void panel_frame(app::VaroviApp& editor, ui::Id reveal, float width, float max_height, ui::Context& ctx) {
  // Drawn means shown: the reveal stays armed for as long as the panel is.
  motion::restart(ctx, reveal);
  // Must follow the restart: the record is then freshly armed and the reveal active, and only the
  // animated value still has to catch up.
  const motion::Reveal shown = motion::reveal(ctx, reveal);
  // The animation is linear over 0.18 s, so from 0 it passes 0.95 after about 0.17 s; until then
  // clicks meant for whatever was there before do not reach the widgets.
  const bool interactive = shown.active && shown.value >= kInteractiveReveal;
  ui::FadeScope fade(ctx, shown.value);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5, 6));
  {
    // The braces end the disabled scope before the style variable is popped, so the two close in
    // the reverse order of their opening.
    ui::DisabledScope off(ctx, !interactive);
    ui::scroll_area(ctx, "music_tools", {.width = width, .max_height = max_height}, [&] { ui(editor, ctx); });
  }
  ImGui::PopStyleVar();
}

// --- 2. The content --------------------------------------------------------------------------

void ui(app::VaroviApp& editor, ui::Context& ctx) {
  if (std::as_const(editor.session).chart.notation.visible) {
    voice_row(editor, ctx);
    rhythm_modifiers(editor, ctx);
    note_properties(editor, ctx);
    ui::separator(ctx);
  }
  // Asked only after the note section, which may have applied an edit in this frame; the check
  // reads the chart as it is now.
  if (chord_selected(editor)) {
    chord_rhythm(editor, ctx);
    ui::separator(ctx);
  }
  ui::label(ctx, kTransposeHeading, {.style = ctx.style().text.heading});
  // One local value passes through the section: read from memory, changed by a preset or the drag,
  // stored, then used by the buttons. A preset click therefore already shows in the drag and the
  // target key of the same frame.
  std::int8_t interval = stored_interval(ctx);
  transpose_presets(interval, ctx);
  transpose_interval_row(interval, std::as_const(editor.session).chart, ctx);
  store_interval(ctx, interval);
  transpose_buttons(interval, editor, ctx);
}

// --- 3. Voice and rhythm modifiers -------------------------------------------------------------

void voice_row(app::VaroviApp& editor, ui::Context& ctx) {
  ImGui::PushID("voice");
  ui::label(ctx, kVoiceLabel);
  static constexpr std::string_view kVoices[] = {"1", "2", "3", "4"};
  for (std::uint8_t v = 0; v < 4; ++v) {
    ImGui::SameLine();
    // Voices are stored from 0 and labelled from 1, so button "3" stands for voice 2.
    const bool clicked = ui::button(ctx, kVoices[v], {.selected = editor.score.voice == v}).clicked;
    // A click on the voice already chosen leaves the tool and the stacking of notes alone.
    if (clicked && editor.score.voice != v) {
      editor.score.voice = v;
      editor.score.tool = score_view::ScoreTool::Draw;
      editor.stack_notes = false;
    }
  }
  ImGui::PopID();
}

namespace {

// Relies on the order of the codes: the dotted values fill the range from DottedWhole up to, but
// not including, TripletWhole.
bool is_dotted(notation::NoteDuration d) {
  return d.code() >= notation::NoteDuration::DottedWhole && d.code() < notation::NoteDuration::TripletWhole;
}

// Everything from TripletWhole up counts as a triplet. No code passes both this test and
// is_dotted, so at most one of the two buttons shows as selected.
bool is_triplet(notation::NoteDuration d) { return d.code() >= notation::NoteDuration::TripletWhole; }

}  // namespace

// Starts from the value it is given, so two clicks on a plain value lead to its dotted form and
// back to the base.
notation::NoteDuration toggle_dot(notation::NoteDuration d) { return is_dotted(d) ? d.base() : d.dotted(); }

notation::NoteDuration toggle_triplet(notation::NoteDuration d) { return is_triplet(d) ? d.base() : d.triplet(); }

void rhythm_modifiers(app::VaroviApp& editor, ui::Context& ctx) {
  const notation::NoteDuration now = editor.score.duration;
  notation::NoteDuration next = now;
  if (ui::button(ctx, kDotLabel, {.selected = is_dotted(now)}).clicked) next = toggle_dot(now);
  ImGui::SameLine();
  // Both clicked in one frame: the triplet's result stands.
  if (ui::button(ctx, kTripletLabel, {.selected = is_triplet(now)}).clicked) next = toggle_triplet(now);
  if (next == now) return;
  // Stored first, because apply_duration takes no argument and has to find the new value in the
  // editor.
  editor.score.duration = next;
  editor.apply_duration();
}

// --- 4. Note properties --------------------------------------------------------------------------

void dynamics_row(ui::Context& ctx, notation::MidiNote& note) {
  ImGui::PushID("dynamics");
  bool first = true;
  for (std::string_view dynamic : kDynamics) {
    if (!first) beside_if_fits(ctx, dynamic);
    first = false;
    const bool set = note.dynamic == dynamic;
    if (ui::button(ctx, dynamic, {.selected = set, .frame = false}).clicked) {
      // With "mf" set, a click on "f" replaces it and a click on "mf" leaves an empty text. This
      // writes to the caller's note; in the panel that is a copy, not the document.
      note.dynamic = set ? notation::ShortText() : notation::ShortText(dynamic);
    }
  }
  ImGui::PopID();
}

void articulations_row(ui::Context& ctx, notation::MidiNote& note) {
  ImGui::PushID("articulations");
  bool first = true;
  for (const Articulation& a : kArticulations) {
    if (!first) beside_if_fits(ctx, a.label);
    first = false;
    // Compares the stored value, not the label on show: "accent" selects the entry "Acento".
    const bool set = note.articulation == a.value;
    if (ui::selectable(ctx, a.label, set).clicked) {
      note.articulation = set ? notation::ShortText() : notation::ShortText(a.value);
    }
  }
  ImGui::PopID();
}

namespace {

// A check box live while `enabled`, else dimmed with `hint` on hover.
void tie_box(ui::Context& ctx, std::string_view label, bool& value, bool enabled, std::string_view hint) {
  // Declared outside the block because the hint is attached after the disabled scope has ended.
  ui::Response r;
  {
    ui::DisabledScope off(ctx, !enabled);
    r = ui::checkbox(ctx, label, value);
  }
  if (!enabled) ui::hover_text(ctx, r, hint);
}

void note_properties(app::VaroviApp& editor, ui::Context& ctx) {
  const notation::MidiNote* note = selected_note(editor);
  if (!note) {
    ui::label(ctx, kNoNoteHint, {.wrap_width = -1});
    return;
  }
  const std::size_t bar = editor.score.selected_note->bar;
  const model::Chart& chart = std::as_const(editor.session).chart;
  // The rows below edit this copy while `note` keeps the stored state, so one comparison at the
  // end finds whatever changed in the frame.
  notation::MidiNote copy = *note;

  char caption[64];
  std::snprintf(caption, sizeof caption, "Nota \u00b7 comp\u00e1s %zu \u00b7 voz %u", bar + 1,
                static_cast<unsigned>(note->voice) + 1);
  ui::label(ctx, caption);

  std::string lyric = copy.lyric.str();
  // Assigned only on a change, so merely showing the field cannot make the copy differ from the
  // note.
  if (ui::text_field(ctx, "music_tools_lyric", lyric, {.hint = kLyricHint, .char_limit = kLyricMaxChars}).changed) {
    copy.lyric = lyric;
  }
  dynamics_row(ctx, copy);
  articulations_row(ctx, copy);

  // A tie that is already set keeps its box live even without a following note, since it could not
  // be removed otherwise. The slur below works alike.
  const bool can_tie = note->tie || chart.following_note(bar, *note, true).has_value();
  tie_box(ctx, kTieLabel, copy.tie, can_tie, kTieDisabledHint);
  const bool can_slur = note->slur || chart.following_note(bar, *note, false).has_value();
  tie_box(ctx, kSlurLabel, copy.slur, can_slur, kSlurDisabledHint);

  // Without this return each frame that shows a note would apply an edit.
  if (copy == *note) return;
  model::Chart changed = chart;
  // selected_note has checked both indices against this same chart, and nothing in between has
  // edited it, so the copy can be indexed directly.
  changed.bars[bar].notation.notes[editor.score.selected_note->index] = std::move(copy);
  editor.apply_edit(std::move(changed), editor.selection);
}

}  // namespace

}  // namespace music_tools
