// What the score view asks for and what the editor keeps for it between
// frames.
//
// The score view changes no document: while it paints it collects the user's
// requests as `ScoreAction` values, which the editor applies after the pass.
// Between frames the editor holds one `ScoreEditState` (the selected note or
// rest, a note being dragged, the tool palette, where the next signature
// popover opens) and one `ScorePopover`, the signature popover that is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include "model/chart.h"
#include "notation/measure.h"
#include "notation/note_value.h"
#include "ui/geometry.h"

namespace score_view {

// A note or rest of the score: its bar and its index in that bar's notes
// (or rests). An index, not an identity: readers check it against the chart
// and ignore one that points past the end.
struct NotationRef {
  std::size_t bar = 0;
  std::size_t index = 0;
  friend bool operator==(const NotationRef&, const NotationRef&) = default;
};

// The note or rest `ref` names in `chart`; none when it points past the end.
inline const notation::MidiNote* note_at(const model::Chart& chart, const std::optional<NotationRef>& ref) {
  if (!ref || ref->bar >= chart.bars.size()) return nullptr;
  const auto& notes = chart.bars[ref->bar].notation.notes;
  return ref->index < notes.size() ? &notes[ref->index] : nullptr;
}
inline const notation::Rest* rest_at(const model::Chart& chart, const std::optional<NotationRef>& ref) {
  if (!ref || ref->bar >= chart.bars.size()) return nullptr;
  const auto& rests = chart.bars[ref->bar].notation.rests;
  return ref->index < rests.size() ? &rests[ref->index] : nullptr;
}

enum class ScoreTool : std::uint8_t { Select = 0, Draw = 1, Erase = 2 };

// A note being dragged up or down. Steps are diatonic, seven per octave up
// from the C of MIDI pitch 12 (middle C is step 28).
struct NoteDrag {
  std::size_t bar = 0;
  std::size_t note = 0;
  std::int16_t start_step = 0;  // the note's step at the press
  std::int16_t step = 0;        // the step under the pointer now
  friend bool operator==(const NoteDrag&, const NoteDrag&) = default;
};

// A temporary copy of a chart's imported source, handed to the system to
// show; the file goes when the last handle does.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The editor's score editing state, one for the whole editing session: not
// per tab and not stored in the session file. After any applied action at
// most one of `selected_note` and `selected_rest` is set.
struct ScoreEditState {
  std::optional<NotationRef> selected_rest;
  std::optional<NotationRef> selected_note;
  std::optional<NoteDrag> note_drag;
  // The source copy last handed to the system to show.
  std::shared_ptr<const TemporaryFile> original_file;
  // Where the next signature popover opens: the clicked mark, or a point at
  // a secondary click. Never cleared; the next click replaces it.
  std::optional<ui::Rect> popover_anchor;
  bool rest_mode = false;  // the Draw tool inserts rests
  ScoreTool tool = ScoreTool::Draw;
  notation::NoteDuration duration = notation::NoteDuration::Quarter;  // of new notes and rests
  std::uint8_t voice = 0;                                            // of new notes and rests

  // The selected note, the selected rest and the drag go together.
  void clear_selection() {
    selected_note.reset();
    selected_rest.reset();
    note_drag.reset();
  }
};

// The signature popover, held beside the ScoreEditState.
struct ScorePopover {
  enum class Kind : std::uint8_t { Clef, KeySignature, TimeSignature, Closed };

  Kind kind = Kind::Closed;
  std::size_t bar = 0;       // the measure whose signature is edited
  std::uint64_t staff = 0;   // clef and key popovers; the time popover leaves it
  ui::Vec2 anchor;           // where the popover stands
  // Set when a popover opens: the next frame seeds the numerator and
  // denominator from the time signature in force at `bar`, then clears it.
  bool fresh = false;
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;

  bool open() const { return kind != Kind::Closed; }
  void close() { kind = Kind::Closed; }
};

// The 21 actions of the score view, in their order: a ScoreAction's index()
// is its number. Indices are measure indices of the chart (`bar`), indices
// into the measure's notes, rests and chords, and staff indices.
namespace action {
struct OpenOriginal {};
struct MarkReviewed { std::size_t bar = 0; };
struct SelectNote { std::size_t bar = 0; std::size_t note = 0; };
struct SelectRest { std::size_t bar = 0; std::size_t rest = 0; };
struct InsertRest { std::size_t bar = 0; notation::Rest rest; };
struct RemoveRest { std::size_t bar = 0; std::size_t rest = 0; };
struct InsertNote { notation::MidiNote note; std::size_t bar = 0; };  // start and staff set; carries its pitch
struct RemoveNote { std::size_t bar = 0; std::size_t note = 0; };
struct MoveNoteToStep { std::size_t bar = 0; std::size_t note = 0; std::int16_t step = 0; };
struct SelectChord { std::size_t bar = 0; std::size_t chord = 0; };
struct SelectMeasure { std::size_t bar = 0; };
struct EditChord { std::size_t bar = 0; std::size_t chord = 0; };
struct EditSection { std::size_t bar = 0; };
struct EditClef { std::size_t bar = 0; std::uint64_t staff = 0; };
struct EditKey { std::size_t bar = 0; std::uint64_t staff = 0; };
struct EditMeter { std::size_t bar = 0; };
struct SetRepeatStart { std::size_t bar = 0; bool on = false; };
struct SetRepeatEnd { std::size_t bar = 0; bool on = false; };
struct SetEnding { std::size_t bar = 0; std::optional<std::uint8_t> ending; };  // none: no ending
struct AddStaff {};
struct RemoveStaff { std::uint64_t staff = 0; };
}  // namespace action

using ScoreAction =
    std::variant<action::OpenOriginal, action::MarkReviewed, action::SelectNote, action::SelectRest,
                 action::InsertRest, action::RemoveRest, action::InsertNote, action::RemoveNote,
                 action::MoveNoteToStep, action::SelectChord, action::SelectMeasure, action::EditChord,
                 action::EditSection, action::EditClef, action::EditKey, action::EditMeter,
                 action::SetRepeatStart, action::SetRepeatEnd, action::SetEnding, action::AddStaff,
                 action::RemoveStaff>;

static_assert(std::variant_size_v<ScoreAction> == 21);

}  // namespace score_view
