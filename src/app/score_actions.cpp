// Score editing on the editor: the score view's actions, the signature
// edits, the note moves, the note value of the selection, the view switch
// and showing the imported original.
//
// Every change of the document takes a copy of the current chart, changes
// it through the model and hands it to apply_edit; a model message becomes
// the status message and the copy is dropped.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "app/varovi_app.h"
#include "notation/spelling.h"

namespace app {

namespace {

using namespace score_view::action;

// Gives null for a bar past the end, so a reference left over from an earlier chart ends as null
// instead of an out-of-range read.
const notation::MeasureNotation* measure_in(const model::Chart& chart, std::size_t bar) {
  return bar < chart.bars.size() ? &chart.bars[bar].notation : nullptr;
}

// Null for no reference, a missing bar or an index past the bar's notes. The pointer goes into the
// chart passed in, so it must not be used once that chart changes.
const notation::MidiNote* note_in(const model::Chart& chart, std::optional<NotationRef> ref) {
  if (!ref) return nullptr;
  const auto* m = measure_in(chart, ref->bar);
  return m && ref->index < m->notes.size() ? &m->notes[ref->index] : nullptr;
}

const notation::Rest* rest_in(const model::Chart& chart, std::optional<NotationRef> ref) {
  if (!ref) return nullptr;
  const auto* m = measure_in(chart, ref->bar);
  return m && ref->index < m->rests.size() ? &m->rests[ref->index] : nullptr;
}

}  // namespace

void VaroviApp::apply_score_action(score_view::ScoreAction action) {
  // Showing the original changes no document: it passes the gate.
  if (!editable() && !std::holds_alternative<OpenOriginal>(action)) return;
  const model::Chart& current = std::as_const(session).chart;

  std::visit(
      [&]<class A>(A& a) {
        if constexpr (std::is_same_v<A, OpenOriginal>) {
          if (!current.notation.source) {
            status_message = std::string(app_score::kNoSavedOriginal);
            return;
          }
          // The opening is just started here; its result comes through the channel that
          // take_original_openings polls, and the file reaches the score there.
          auto opening = app_score::start_opening(*current.notation.source);
          if (!opening) {
            status_message = std::move(opening.error());
            return;
          }
          original_openings.push_back(std::move(*opening));
        } else if constexpr (std::is_same_v<A, MarkReviewed>) {
          model::Chart copy = current;
          if (a.bar < copy.bars.size() && !current.bars[a.bar].notation.review.empty()) {
            copy.bars[a.bar].notation.review.clear();
          }
          auto& source = copy.notation.source;
          // Looks at the copy after the bar was cleared, so the last flagged bar finishes the
          // import. With bars 3 and 7 flagged, marking 3 leaves 7 and the state stays at Review;
          // marking 7 then leaves none and, with no transcription pending, the state becomes
          // Completed.
          const bool reviewed = std::ranges::none_of(
              std::as_const(copy).bars, [](const model::Bar& b) { return !b.notation.review.empty(); });
          if (reviewed && source && source->import_state == notation::ImportState::Review &&
              !source->transcription_pending) {
            source->import_state = notation::ImportState::Completed;
          }
          apply_edit(std::move(copy), selection);
        } else if constexpr (std::is_same_v<A, SelectNote>) {
          // A note, a rest and a chart selection exclude one another, so choosing one drops the
          // other two.
          score.selected_rest.reset();
          close_popovers();
          score.selected_note = NotationRef{a.bar, a.note};
          selection = {};
          // Must follow the assignment of selected_note, as it looks the note up through that
          // reference.
          sync_tool_from_selection();
        } else if constexpr (std::is_same_v<A, SelectRest>) {
          close_popovers();
          score.note_drag.reset();
          selection = {};
          score.selected_rest = NotationRef{a.bar, a.rest};
          score.selected_note.reset();
          // The Select tool alone takes over the rest's voice and value; with another tool both
          // stay as they were set.
          if (score.tool == score_view::ScoreTool::Select) {
            if (const auto* rest = rest_in(current, score.selected_rest)) {
              score.voice = rest->voice;
              score.duration = rest->duration;
            }
          }
        } else if constexpr (std::is_same_v<A, InsertRest>) {
          model::Chart copy = current;
          auto index = copy.insert_rest(a.bar, a.rest);
          if (!index) {
            status_message = std::move(index.error());
            return;
          }
          apply_edit(std::move(copy), {});
          // Selected even when apply_edit refused.
          score.note_drag.reset();
          score.selected_rest = NotationRef{a.bar, *index};
          score.selected_note.reset();
        } else if constexpr (std::is_same_v<A, RemoveRest>) {
          // Checks bar and index together, which the direct indexing and the erase below rely on;
          // a stale action is dropped without a message.
          if (!rest_in(current, NotationRef{a.bar, a.rest})) return;
          model::Chart copy = current;
          auto& rests = copy.bars[a.bar].notation.rests;
          rests.erase(rests.begin() + static_cast<std::ptrdiff_t>(a.rest));
          apply_edit(std::move(copy), selection);
          // Later rests have moved down by one: after removing index 1 of three, the former index
          // 2 is at 1, so an old reference would name another rest.
          score.clear_selection();
        } else if constexpr (std::is_same_v<A, InsertNote>) {
          model::Chart copy = current;
          auto index = copy.insert_note(a.bar, std::move(a.note));
          if (!index) {
            status_message = std::move(index.error());
            return;
          }
          apply_edit(std::move(copy), {});
          score.selected_rest.reset();
          score.selected_note = NotationRef{a.bar, *index};
        } else if constexpr (std::is_same_v<A, RemoveNote>) {
          model::Chart copy = current;
          if (auto removed = copy.remove_note(a.bar, a.note); !removed) {
            status_message = std::move(removed.error());
            return;
          }
          apply_edit(std::move(copy), selection);
          score.clear_selection();
        } else if constexpr (std::is_same_v<A, MoveNoteToStep>) {
          const auto* note = note_in(current, NotationRef{a.bar, a.note});
          if (!note) return;
          const auto pitch = notation::pitch_at_step(a.step, current.key_at(a.bar, note->staff));
          // Hands over the step as the spelling, so the model gets the written position as well as
          // the pitch. A step with no pitch moves nothing.
          if (pitch) move_note(a.bar, a.note, *pitch, a.step);
        } else if constexpr (std::is_same_v<A, SelectChord> || std::is_same_v<A, EditChord>) {
          close_popovers();
          score.clear_selection();
          selection = SheetSelection{std::pair{a.bar, a.chord}, std::nullopt};
          if constexpr (std::is_same_v<A, EditChord>) chord_editor = std::pair{a.bar, a.chord};
        } else if constexpr (std::is_same_v<A, SelectMeasure>) {
          close_popovers();
          score.clear_selection();
          selection = SheetSelection{std::pair<std::size_t, std::size_t>{a.bar, 0}, a.bar};
          measure_drag = true;
        } else if constexpr (std::is_same_v<A, EditSection>) {
          edit_section(a.bar);
        } else if constexpr (std::is_same_v<A, EditClef> || std::is_same_v<A, EditKey> ||
                             std::is_same_v<A, EditMeter>) {
          close_popovers();
          using Kind = score_view::ScorePopover::Kind;
          score_popover.kind = std::is_same_v<A, EditClef>  ? Kind::Clef
                               : std::is_same_v<A, EditKey> ? Kind::KeySignature
                                                            : Kind::TimeSignature;
          score_popover.bar = a.bar;
          // For a meter no staff is read, so the field is left alone.
          if constexpr (!std::is_same_v<A, EditMeter>) score_popover.staff = a.staff;
          const auto& anchor = score.popover_anchor;
          // Hangs the popover from the lower left corner of the anchor: a box from (20, 40) to
          // (60, 70) gives (20, 70). Without an anchor it opens at (100, 100).
          score_popover.anchor = anchor ? ui::Vec2{anchor->min.x, anchor->max.y} : ui::Vec2{100, 100};
          score_popover.fresh = true;
        } else if constexpr (std::is_same_v<A, SetRepeatStart> || std::is_same_v<A, SetRepeatEnd> ||
                             std::is_same_v<A, SetEnding>) {
          if (a.bar >= current.bars.size()) return;
          model::Chart copy = current;
          notation::MeasureNotation& m = copy.bars[a.bar].notation;
          if constexpr (std::is_same_v<A, SetRepeatStart>) m.repeatStart = a.on;
          if constexpr (std::is_same_v<A, SetRepeatEnd>) m.repeatEnd = a.on;
          if constexpr (std::is_same_v<A, SetEnding>) m.ending = a.ending;
          apply_edit(std::move(copy), selection);
        } else if constexpr (std::is_same_v<A, AddStaff>) {
          apply_signature_edit(app_score::signature::AddStaff{});
        } else if constexpr (std::is_same_v<A, RemoveStaff>) {
          model::Chart copy = current;
          if (auto removed = copy.remove_staff(a.staff); !removed) {
            status_message = std::move(removed.error());
            return;
          }
          apply_edit(std::move(copy), selection);
          score.clear_selection();
        }
      },
      action);
}

// Works on a copy and hands it to apply_edit only when the edit succeeded, so a failed edit leaves
// the chart as it was.
void VaroviApp::apply_signature_edit(const app_score::SignatureEdit& edit) {
  if (!editable()) return;
  model::Chart copy = std::as_const(session).chart;
  namespace sig = app_score::signature;
  // The visitor's return type is written out because std::visit needs the same type from every
  // branch, and the branches return different expressions.
  const std::expected<void, std::string> done = std::visit(
      [&]<class E>(const E& e) -> std::expected<void, std::string> {
        if constexpr (std::is_same_v<E, sig::AddStaff>) {
          // Set on the copy, so a refusal by the staff limit below drops this change too.
          copy.notation.visible = true;
          if (copy.notation.staves.size() >= app_score::kMaxStaves) {
            return std::unexpected("The score supports up to " + std::to_string(app_score::kMaxStaves) + " staves.");
          }
          copy.notation.staves.push_back(notation::Staff{notation::Clef::Treble});
          return {};
        } else if constexpr (std::is_same_v<E, sig::SetClefAt>) {
          return copy.set_clef_at(e.bar, e.staff, e.clef);
        } else if constexpr (std::is_same_v<E, sig::SetKeyAt>) {
          return copy.set_key_at(e.bar, e.fifths);
        } else if constexpr (std::is_same_v<E, sig::SetMeterAt>) {
          return copy.set_meter_at(e.bar, e.num, e.den);
        } else if constexpr (std::is_same_v<E, sig::ClearClefAt>) {
          return copy.clear_clef_at(e.bar, e.staff);
        } else if constexpr (std::is_same_v<E, sig::ClearKeyAt>) {
          return copy.clear_key_at(e.bar);
        } else {
          return copy.clear_meter_at(e.bar);
        }
      },
      edit);
  if (!done) {
    status_message = done.error();
    return;
  }
  apply_edit(std::move(copy), selection);
}

// Shared by the step action and the arrow keys. An empty spelling gives the model a pitch with no
// written step, as the semitone keys do.
void VaroviApp::move_note(std::size_t bar, std::size_t note, std::uint8_t pitch,
                          std::optional<std::int16_t> spelling) {
  model::Chart copy = std::as_const(session).chart;
  if (auto moved = copy.move_note(bar, note, pitch, spelling); !moved) {
    status_message = std::move(moved.error());
    return;
  }
  apply_edit(std::move(copy), selection);
}

// Copies the voice and value of the selected rest or note into the tool. A reference that finds
// nothing changes nothing.
void VaroviApp::sync_tool_from_selection() {
  if (score.tool != score_view::ScoreTool::Select) return;
  const model::Chart& chart = std::as_const(session).chart;
  if (const auto* rest = rest_in(chart, score.selected_rest)) {
    score.voice = rest->voice;
    score.duration = rest->duration;
  }
  // Read second, so a note wins if both references are set.
  if (const auto* note = note_in(chart, score.selected_note)) {
    score.duration = note->duration;
    score.voice = note->voice;
  }
}

// Carries score.duration, already changed by the caller, over to the selected rest or chord. With
// another tool than Select it does nothing, and the value just stays with the tool.
void VaroviApp::apply_duration() {
  if (score.tool != score_view::ScoreTool::Select || !editable()) return;
  const model::Chart& current = std::as_const(session).chart;
  if (score.selected_rest) {
    if (!rest_in(current, score.selected_rest)) return;
    model::Chart copy = current;
    copy.bars[score.selected_rest->bar].notation.rests[score.selected_rest->index].duration = score.duration;
    apply_edit(std::move(copy), selection);
    // Reads the value back from the chart, so the tool matches what the chart holds even if the
    // edit was refused.
    sync_tool_from_selection();
    return;
  }
  const auto* selected = note_in(current, score.selected_note);
  if (!selected) return;
  // The whole chord: every note of the bar at the same staff, start and voice.
  const auto [staff, start, voice] = std::tuple{selected->staff, selected->start, selected->voice};
  model::Chart copy = current;
  // With a selected note at staff 0 in voice 1, another note with that staff, start and voice is
  // changed too, while one at the same start in voice 2 keeps its value.
  for (notation::MidiNote& n : copy.bars[score.selected_note->bar].notation.notes) {
    if (n.staff == staff && n.start == start && n.voice == voice) n.duration = score.duration;
  }
  apply_edit(std::move(copy), selection);
  sync_tool_from_selection();
}

// The visible flag is part of the chart, so the switch goes through apply_edit like other document
// changes.
void VaroviApp::toggle_notation_view() {
  if (!editable()) return;
  // Noted before the selections are cleared below. The chart cursor goes first, then the bar of
  // the selected note, then that of the rest; the last two start at index 0.
  std::optional<std::pair<std::size_t, std::size_t>> position = selection.cursor;
  if (!position && score.selected_note) position = std::pair<std::size_t, std::size_t>{score.selected_note->bar, 0};
  if (!position && score.selected_rest) position = std::pair<std::size_t, std::size_t>{score.selected_rest->bar, 0};
  close_popovers();
  model::Chart copy = std::as_const(session).chart;
  copy.notation.visible = !copy.notation.visible;
  apply_edit(std::move(copy), selection);
  score.clear_selection();
  // The place is kept only while the keypad is open; otherwise the switch ends with nothing
  // selected.
  selection = keypad_open && position ? SheetSelection{position, std::nullopt} : SheetSelection{};
  clamp_selection();
  release_focus = true;
}

// Polls the openings without blocking. Returning true from the predicate removes an opening, so
// finished ones go and running ones stay for the next call.
void VaroviApp::take_original_openings() {
  std::erase_if(original_openings, [&](app_score::OriginalOpening& opening) {
    // Closed first: a value sent before the sender went is still there.
    const bool closed = opening.done.disconnected();
    auto outcome = opening.done.try_recv();
    // No value while the sender is still there means the work is still running.
    if (!outcome && !closed) return false;
    if (outcome && *outcome) {
      // Replacing the handle deletes the copy shown before.
      score.original_file = std::move(opening.file);
    } else {
      // Either the error that was sent or, when the channel closed with no value, a general
      // message.
      status_message = outcome ? outcome->error() : std::string(app_score::kCouldNotOpenOriginal);
    }
    return true;  // a failed copy goes with its opening
  });
}

}  // namespace app
