// Edits of the current document and their history: the editing gate,
// apply_edit, undo and redo, the selection's clamp, the chord click and the
// transient UI they close.
//
// The current chart is read through a const reference everywhere here: its
// bars are shared with the history entries, the tabs and the session writer,
// and a bar reached through a non-const accessor is taken over as written.
#include <algorithm>
#include <utility>

#include "app/varovi_app.h"
#include "chart_view/shift_at_click.h"

namespace app {

namespace {

const model::Chord* chord_at(const model::Chart& chart, std::size_t bar, std::size_t chord) {
  if (bar >= chart.bars.size()) return nullptr;
  const std::vector<model::Chord>& chords = chart.bars[bar].varovi;
  return chord < chords.size() ? &chords[chord] : nullptr;
}

// A (bar, chord) pair held inside a chart of `bars` bars; none for a chart
// without bars.
std::optional<std::pair<std::size_t, std::size_t>> clamped_cell(const model::Chart& chart,
                                                                std::pair<std::size_t, std::size_t> cell) {
  if (chart.bars.empty()) return std::nullopt;
  const std::size_t bar = std::min(cell.first, chart.bars.size() - 1);
  const std::size_t chords = chart.bars[bar].varovi.size();
  return std::pair{bar, chords == 0 ? 0 : std::min(cell.second, chords - 1)};
}

}  // namespace

bool import_pending(const model::Chart& chart) {
  const auto& source = chart.notation.source;
  if (!source || !source->import_state) return false;
  const notation::ImportState state = *source->import_state;
  return state == notation::ImportState::Queued || state == notation::ImportState::Processing;
}

bool VaroviApp::editable() const {
  return !locked && !loading() && !import_pending(session.chart) && !session.zen && !pending_open && !deferred_open;
}

void VaroviApp::apply_edit(model::Chart chart, SheetSelection next) {
  if (!editable()) return;
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) {
    status_message = std::move(normalized.error());
    return;
  }
  // A change that changes nothing makes no history and writes nothing.
  if (*normalized == std::as_const(session).chart) return;

  preview_changed_chord(*normalized, next);
  undo.push_back(leaving_state(false));
  if (undo.size() > kMaxHistory) undo.erase(undo.begin());
  redo.clear();
  session.chart = std::move(*normalized);
  selection = next;
  clamp_selection();
  request_save();
  save_session();
}

void VaroviApp::preview_changed_chord(const model::Chart& next, const SheetSelection& s) {
  if (!s.cursor) return;
  const auto [bar, chord] = *s.cursor;
  const model::Chart& current = std::as_const(session).chart;
  const model::Chord* now = chord_at(next, bar, chord);
  // An edit that adds or removes bars moves chords around: nothing sounds.
  if (!now || next.bars.size() != current.bars.size()) return;
  const model::Chord* before = chord_at(current, bar, chord);
  if (!before || *before != *now) player.preview_chord(*now);
}

HistoryEntry VaroviApp::leaving_state(bool take_chart) {
  return HistoryEntry{selection, score.selected_note, score.selected_rest,
                      take_chart ? std::move(session.chart) : session.chart};
}

void VaroviApp::step_history(bool forward) {
  // The import state does not stop undo and redo here; the command layer's
  // editable flag does.
  if (locked || loading() || session.zen || pending_open || deferred_open) return;
  std::vector<HistoryEntry>& from = forward ? redo : undo;
  std::vector<HistoryEntry>& to = forward ? undo : redo;
  if (from.empty()) return;
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  // No trimming: only apply_edit adds entries, and it keeps both lists
  // together within the limit.
  to.push_back(leaving_state(true));
  session.chart = std::move(entry.chart);  // normalised when it was current
  selection = entry.selection;
  score.selected_note = entry.selected_note;
  score.selected_rest = entry.selected_rest;
  score.note_drag.reset();
  close_popovers();
  clamp_selection();
  request_save();
  save_session();
}

void VaroviApp::clamp_selection() {
  const model::Chart& chart = std::as_const(session).chart;
  const std::size_t n = chart.bars.size();
  if (selection.anchor && selection.cursor && n > 0) {
    selection.anchor = std::min(*selection.anchor, n - 1);
  } else {
    selection.anchor.reset();
  }
  if (const auto& note = score.selected_note;
      note && (note->bar >= n || note->index >= chart.bars[note->bar].notation.notes.size())) {
    score.clear_selection();
  }
  if (const auto& rest = score.selected_rest;
      rest && (rest->bar >= n || rest->index >= chart.bars[rest->bar].notation.rests.size())) {
    score.selected_rest.reset();
  }
  // A chart without bars (only a restored session can hold one) keeps no
  // cell selected and no chord editor open.
  if (selection.cursor) selection.cursor = clamped_cell(chart, *selection.cursor);
  if (!selection.cursor) selection.anchor.reset();
  if (chord_editor) chord_editor = clamped_cell(chart, *chord_editor);
  if (section_editor && section_editor->bar >= n) section_editor.reset();
}

void VaroviApp::close_popovers() {
  chord_menu = chord_controls::ChordMenu::None;
  quality_wheel = {};
  score_popover.close();
  chord_editor.reset();
  account_profile_open = false;
  measure_drag = false;
  chart_settings_open = false;
  general_settings_open = false;
  creation.reset();
  file_edit.reset();
  section_editor.reset();
}

void VaroviApp::select_chord(const ui::Input& input, std::size_t bar, std::size_t chord) {
  if (chart_view::shift_at_click(input)) {
    // A measure range from the anchor, or from the selected bar, to this bar.
    const std::size_t anchor = selection.anchor   ? *selection.anchor
                               : selection.cursor ? selection.cursor->first
                                                  : bar;
    selection.anchor = anchor;
    selection.cursor = std::pair<std::size_t, std::size_t>{bar, 0};
  } else {
    selection.anchor.reset();
    selection.cursor = std::pair{bar, chord};
  }
  close_popovers();
  score.clear_selection();
  chord_editor.reset();
  text_entry_focus = false;
  // A pending slash bass belongs to the chord it was typed for.
  bass_entry = false;
  bass_just_entered = false;
}

void VaroviApp::stop_playback() {
  if (auto transport = std::exchange(player.transport, nullptr)) transport->stop();
}

}  // namespace app
