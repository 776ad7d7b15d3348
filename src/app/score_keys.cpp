// The score's single keys: the tool, the note value and rest mode, deleting
// the selected note or rest, moving the selected note and stepping through
// the notes with Tab. At most one key is taken per frame.
#include <algorithm>
#include <array>

#include "app/varovi_app.h"
#include "app_score/note_order.h"
#include "motion/motion.h"
#include "notation/spelling.h"

namespace app {

namespace {

using ui::Key;
using ui::Modifiers;
using Duration = notation::NoteDuration;

// The quotient by 6 tells the form: 6 to 11 give 1, dotted, and 12 to 17 give 2, triplet. Value 8
// gives 8 / 6 = 1, so it is dotted.
bool is_dotted(Duration d) { return d.value / 6 == 1; }
bool is_triplet(Duration d) { return d.value / 6 == 2; }

// The unit that delta counts: octaves, semitones or steps in the key at the note.
enum class MoveKind : std::uint8_t { Octave, Semitone, Step };
struct MoveBinding {
  Key key;
  Modifiers pattern;
  MoveKind kind;
  int delta;
};
// The modified bindings first: the empty pattern matches Shift and Alt too.
constexpr std::array<MoveBinding, 8> kMoves = {{
    {Key::ArrowUp, Modifiers::shift_only(), MoveKind::Octave, +1},
    {Key::ArrowDown, Modifiers::shift_only(), MoveKind::Octave, -1},
    {Key::ArrowUp, Modifiers::alt_only(), MoveKind::Semitone, +1},
    {Key::ArrowDown, Modifiers::alt_only(), MoveKind::Semitone, -1},
    {Key::ArrowRight, Modifiers::none(), MoveKind::Semitone, +1},
    {Key::ArrowLeft, Modifiers::none(), MoveKind::Semitone, -1},
    {Key::ArrowUp, Modifiers::none(), MoveKind::Step, +1},
    {Key::ArrowDown, Modifiers::none(), MoveKind::Step, -1},
}};

// The position is the duration value: Num3 stands at index 2 and sets value 2, which is neither
// dotted nor triplet.
constexpr std::array<Key, 6> kDurationKeys = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6};

}  // namespace

// Backspace is tried first, and a match leaves Delete unconsumed by this call.
bool delete_key_pressed(ui::Context& ctx) {
  return ctx.input().consume_key(Modifiers::none(), Key::Backspace) ||
         ctx.input().consume_key(Modifiers::none(), Key::Delete);
}

void release_focus(ui::Context& ctx) { ctx.surrender_focus(); }

// Returns true when a key was taken, and each branch that takes one returns at once. The keys that
// work with nothing selected come first; the checks after them narrow down to a valid selected
// note, which the arrows and Tab need.
bool VaroviApp::handle_score_keys(ui::Context& ctx) {
  const model::Chart& chart = std::as_const(session).chart;
  if (!chart.notation.visible || !editable()) return false;
  ui::Input& input = ctx.input();
  auto take = [&](Key key) { return input.consume_key(Modifiers::none(), key); };

  if (take(Key::R)) {
    score.rest_mode = !score.rest_mode;
    score.tool = score_view::ScoreTool::Draw;
    score.clear_selection();
    return true;
  }
  if (take(Key::V)) {
    score.tool = score_view::ScoreTool::Select;
    // Runs after the tool is set, since the sync does nothing for other tools.
    sync_tool_from_selection();
    return true;
  }
  if (take(Key::N)) {
    score.tool = score_view::ScoreTool::Draw;
    return true;
  }
  if (take(Key::E)) {
    score.tool = score_view::ScoreTool::Erase;
    return true;
  }
  // With a chart selection "." and T belong to the chord keys.
  if (!selection.cursor) {
    if (take(Key::Period)) {
      // A second press takes the dot off again. A triplet does not count as dotted, so Period
      // sends it through dotted().
      score.duration = is_dotted(score.duration) ? score.duration.base() : score.duration.dotted();
      apply_duration();
      return true;
    }
    if (take(Key::T)) {
      score.duration = is_triplet(score.duration) ? score.duration.base() : score.duration.triplet();
      apply_duration();
      return true;
    }
  }
  for (std::size_t i = 0; i < kDurationKeys.size(); ++i) {
    if (!take(kDurationKeys[i])) continue;
    score.duration = static_cast<Duration::Value>(i);
    motion::trigger(ctx, ui::Id::key("score_duration_reveal"), kDurationKeys[i]);
    apply_duration();
    return true;
  }

  // With a rest selected, deleting is the one action left; arrows and Tab are not consumed.
  if (const auto rest = score.selected_rest) {
    if (!delete_key_pressed(ctx)) return false;
    apply_score_action(score_view::action::RemoveRest{rest->bar, rest->index});
    return true;
  }
  const auto selected = score.selected_note;
  if (!selected) return false;
  // Past this check the note is indexed directly, so a stale reference is dropped here first.
  if (selected->bar >= chart.bars.size() || selected->index >= chart.bars[selected->bar].notation.notes.size()) {
    score.clear_selection();
    return false;
  }
  if (delete_key_pressed(ctx)) {
    apply_score_action(score_view::action::RemoveNote{selected->bar, selected->index});
    return true;
  }

  for (const MoveBinding& move : kMoves) {
    if (!input.consume_key(move.pattern, move.key)) continue;
    // Qualified because inside the class the member release_focus hides the free function.
    app::release_focus(ctx);
    const notation::MidiNote& note = chart.bars[selected->bar].notation.notes[selected->index];
    const std::int8_t key = chart.key_at(selected->bar, note.staff);
    const int pitch = note.pitch;
    switch (move.kind) {
      case MoveKind::Step: {
        const auto step = static_cast<std::int16_t>(app_score::note_step_octave(note, key, 0) + move.delta);
        // A step with no pitch moves nothing, but the key still counts as taken.
        if (const auto to = notation::pitch_at_step(step, key)) move_note(selected->bar, selected->index, *to, step);
        break;
      }
      case MoveKind::Semitone:
        // MIDI pitches run from 0 to 127: from 127 one semitone up would be 128, so no move is
        // made.
        if (pitch + move.delta >= 0 && pitch + move.delta <= 127) {
          move_note(selected->bar, selected->index, static_cast<std::uint8_t>(pitch + move.delta), std::nullopt);
        }
        break;
      case MoveKind::Octave:
        // 115 + 12 = 127 still moves, 116 + 12 = 128 does not. The spelling step is asked for with
        // the same octave delta, so it goes along with the pitch.
        if (pitch + 12 * move.delta >= 0 && pitch + 12 * move.delta <= 127) {
          move_note(selected->bar, selected->index, static_cast<std::uint8_t>(pitch + 12 * move.delta),
                    app_score::note_step_octave(note, key, move.delta));
        }
        break;
    }
    return true;
  }

  if (app_score::tab_pressed(ctx)) {
    app::release_focus(ctx);
    const bool back = input.modifiers().shift;
    const auto order = app_score::collect_note_positions(chart);
    const auto here = std::ranges::find_if(order, [&](const app_score::NotePosition& p) {
      return p.bar == selected->bar && p.note == selected->index;
    });
    if (here != order.end()) {
      // Stops at both ends instead of wrapping: Shift+Tab on the first note stays there, and so
      // does Tab on the last.
      const auto next = back ? (here == order.begin() ? here : here - 1) : (here + 1 == order.end() ? here : here + 1);
      score.selected_note = NotationRef{next->bar, next->note};
      sync_tool_from_selection();
    }
    return true;
  }
  return false;
}

}  // namespace app
