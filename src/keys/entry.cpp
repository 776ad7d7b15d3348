// Note, rest and chord entry from keys.
//
//   1. Notes and rests
//   2. Advancing
//   3. Chord keys
//
// The current chart is read through a const reference: its bars are shared
// with the history, and a bar reached through a non-const accessor is taken
// over as written (model/bar_list.h).
#include "keys/entry.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/varovi_app.h"
#include "playback/sequence/sequence.h"

namespace keys {

namespace {

using Cell = std::pair<std::size_t, std::size_t>;
using score_view::NotationRef;

// The beats of a bar appended after `bar`: its time signature's length in
// quarter notes, else the chart's beats per bar.
double new_bar_beats(const model::Chart& chart, std::size_t bar) { return chart.beats_at(bar); }

// Where a new note or rest goes when something is selected: the selected
// note, else the selected rest, while it still exists.
struct Anchor {
  // Copied out of the note or rest, so the values do not depend on the bar's storage. `end` is the
  // tick where a following entry starts.
  std::size_t bar = 0;
  std::uint64_t staff = 0;
  std::uint32_t start = 0, end = 0;
  std::uint8_t voice = 0;
};

using score_view::note_at;
using score_view::rest_at;

std::optional<Anchor> find_anchor(const model::Chart& chart, const score_view::ScoreEditState& score) {
  if (const notation::MidiNote* n = note_at(chart, score.selected_note)) {
    return Anchor{score.selected_note->bar, n->staff, n->start, n->end(), n->voice};
  }
  if (const notation::Rest* r = rest_at(chart, score.selected_rest)) {
    return Anchor{score.selected_rest->bar, r->staff, r->start, r->end(), r->voice};
  }
  return std::nullopt;
}

// The largest end among the bar's notes and rests on `staff` in `voice`; 0
// when there are none.
std::uint32_t last_end(const model::Bar& bar, std::uint64_t staff, std::uint8_t voice) {
  std::uint32_t end = 0;
  for (const notation::MidiNote& n : bar.notation.notes) {
    if (n.staff == staff && n.voice == voice) end = std::max(end, n.end());
  }
  for (const notation::Rest& r : bar.notation.rests) {
    if (r.staff == staff && r.voice == voice) end = std::max(end, r.end());
  }
  return end;
}

}  // namespace

model::Bar blank_bar(double beats) {
  model::Bar bar;
  bar.barline = model::Barline::Single;
  // The bar gets one "none" chord over its full length, which gives apply_chord_key a cell to
  // edit; it ignores a bar without chords.
  model::Chord chord = model::Chord::make("C", "none", beats);
  bar.varovi.push_back(std::move(chord));
  return bar;
}

// --- 1. Notes and rests ----------------------------------------------------------------------

void insert_note_or_rest(app::VaroviApp& editor, bool note, std::uint8_t pitch) {
  if (!editor.editable()) return;
  const model::Chart& chart = std::as_const(editor.session).chart;
  if (chart.bars.empty()) return;
  score_view::ScoreEditState& score = editor.score;

  const std::optional<Anchor> anchor = find_anchor(chart, score);
  // The voice comes from the entry setting, not from the anchor, so the two can differ; the staff
  // does follow the anchor.
  const std::uint8_t voice = score.voice;
  const std::uint64_t staff = anchor ? anchor->staff : 0;
  std::size_t bar = anchor                     ? anchor->bar
                    : editor.selection.cursor ? editor.selection.cursor->first
                                              : 0;
  // The cursor may lie beyond the last bar. The subtraction cannot wrap, because an empty chart
  // has already returned.
  bar = std::min(bar, chart.bars.size() - 1);
  const bool in_voice = anchor && anchor->voice == voice;
  const bool stacking = note && editor.stack_notes && score.selected_note.has_value();

  std::uint32_t start = 0;
  if (in_voice) {
    // With a selected note from tick 480 to 960, a stacked note starts at 480 and an ordinary one
    // at 960.
    start = stacking ? anchor->start : anchor->end;
  } else {
    // Without an anchor in this voice, entry continues after the voice's last note or rest on the
    // staff, or at 0 if it has none.
    start = last_end(chart.bars[bar], staff, voice);
  }
  notation::NoteDuration value = score.duration;
  // A stacked note takes the length of the note it joins instead of the chosen one. The lookup is
  // tested as well, since a selection can be set without leading to a note.
  if (const notation::MidiNote* selected = note_at(chart, score.selected_note); stacking && selected) {
    value = selected->duration;
  }

  // All changes go into a copy, so every early return below leaves the session's chart as it was.
  model::Chart copy = chart;
  // When the start equals the bar's length, the entry moves to tick 0 of the next bar, which is
  // appended if there is none and the limit allows.
  if (start == copy.measure_ticks_at(bar)) {
    if (bar + 1 < copy.bars.size()) {
      ++bar;
    } else if (copy.bars.size() < model::kMaxBars) {
      // `bar` is still the last bar here, so the new one takes its length from it; only then does
      // `bar` move on.
      copy.bars.push_back(blank_bar(new_bar_beats(copy, bar)));
      ++bar;
    } else {
      editor.status_message = std::string(kBarLimitMessage);
      return;
    }
    start = 0;
  }

  std::expected<std::size_t, std::string> index;
  if (note) {
    notation::MidiNote n;
    n.voice = voice;
    n.staff = staff;
    n.pitch = pitch;
    n.start = start;
    n.duration = value;
    n.velocity = 96;
    index = copy.insert_note(bar, std::move(n));
  } else {
    index = copy.insert_rest(bar, notation::Rest{voice, staff, start, value});
  }
  // The insertion yields either the new item's index, needed for the selection below, or a text
  // for the status line.
  if (!index) {
    editor.status_message = std::move(index.error());
    return;
  }
  auto normalized = model::Chart::normalize(std::move(copy));
  if (!normalized) {
    editor.status_message = std::string(kDoesNotFitMessage);
    return;
  }

  // Taken before apply_edit, because growth of the undo history is how this function learns that
  // the edit was accepted.
  const std::size_t before = editor.undo.size();
  editor.apply_edit(std::move(*normalized), app::SheetSelection{});
  // At the limit the oldest entry gives way, so growth cannot be seen.
  const bool took_effect = editor.undo.size() > before || before >= app::kMaxHistory;
  if (!took_effect) return;
  // The new item becomes the selection and so the anchor of the next call, which is how repeated
  // entries move along the bar.
  score.clear_selection();
  if (note) {
    score.selected_note = NotationRef{bar, *index};
    const std::array<std::uint8_t, 1> pitches = {pitch};
    editor.player.preview_notes(pitches);
  } else {
    score.selected_rest = NotationRef{bar, *index};
  }
  // An accidental counts for one entry. It is reset only here, so a refused entry keeps it for the
  // next attempt.
  editor.entry_accidental = 0;
}

// --- 2. Advancing ----------------------------------------------------------------------------

void advance_or_append(app::VaroviApp& editor) {
  const model::Chart& chart = std::as_const(editor.session).chart;
  const score_view::ScoreEditState& score = editor.score;
  // The cursor comes first, then the selected note, then the selected rest; with none of them the
  // start is the first bar.
  Cell at{0, 0};
  if (editor.selection.cursor) {
    at = *editor.selection.cursor;
  } else if (score.selected_note) {
    at = {score.selected_note->bar, score.selected_note->index};
  } else if (score.selected_rest) {
    at = {score.selected_rest->bar, score.selected_rest->index};
  }
  const auto [bar, index] = at;
  const auto clear_flags = [&] {
    editor.bass_entry = false;
    editor.bass_just_entered = false;
    editor.stack_notes = false;
    editor.selection.anchor.reset();
  };

  // With notation hidden, the cursor visits each chord of a bar: with three chords, index 1 goes
  // to 2, and index 2 falls through to the next bar. With notation visible, every advance moves by
  // a whole bar. This return leaves the score selection in place, unlike the paths below.
  if (!chart.notation.visible && bar < chart.bars.size() && index + 1 < chart.bars[bar].varovi.size()) {
    editor.selection.cursor = Cell{bar, index + 1};
    clear_flags();
    return;
  }
  if (bar + 1 < chart.bars.size()) {
    editor.selection.cursor = Cell{bar + 1, 0};
  } else if (!chart.bars.empty()) {
    // No bar limit here: at the limit normalisation refuses the chart and
    // shows its message.
    model::Chart copy = chart;
    copy.bars.push_back(blank_bar(new_bar_beats(copy, copy.bars.size() - 1)));
    // Computed after the push, so it names the new bar: a chart of four bars gets index 4.
    const std::size_t added = copy.bars.size() - 1;
    editor.apply_edit(std::move(copy), app::SheetSelection{Cell{added, 0}, std::nullopt});
  }
  editor.score.clear_selection();
  clear_flags();
}

// --- 3. Chord keys ---------------------------------------------------------------------------

namespace {

struct QualityKey {
  std::string_view label, quality;
};
// Pairs the text on a key with the quality stored in the chord. No label occurs in two of the
// three tables or is a root letter, so a label has at most one meaning.
constexpr std::array<QualityKey, 16> kQualityKeys = {{
    {"M", "major"},       {"m", "minor"},      {"7", "7"},         {"6", "6"},
    {"+", "aug"},         {"m7", "minor7"},    {"m6", "minor6"},   {"\u00b0", "dim"},
    {"\u03947", "maj7"},  {"\u00f87", "halfDim7"}, {"\u00b07", "dim7"}, {"sus", "sus4"},
    {"m\u0394", "minorMaj7"}, {"7sus", "7sus4"}, {"sus2", "sus2"},  {"N.C.", "none"},
}};

struct TensionKey {
  std::string_view label, tension;
};
constexpr std::array<TensionKey, 9> kTensionKeys = {{
    {"9", "9"}, {"11", "11"}, {"13", "13"}, {"\u266d9", "b9"}, {"\u266f9", "#9"},
    {"\u266f11", "#11"}, {"\u266d13", "b13"}, {"add2", "add2"}, {"add4", "add4"},
}};

struct AccidentalKey {
  std::string_view label, accidental;
};
constexpr std::array<AccidentalKey, 3> kAccidentalKeys = {{
    {"\u266d", "b"}, {"\u266f", "#"}, {"\u266e", ""},
}};

template <class Table>
auto find_key(const Table& table, std::string_view label) -> const typename Table::value_type* {
  // Compares whole labels, so "m" does not match "m7". The result points into the table itself and
  // stays valid as long as the table does.
  const auto it = std::ranges::find(table, label, &Table::value_type::label);
  return it == table.end() ? nullptr : &*it;
}

bool is_letter(std::string_view label) { return label.size() == 1 && label[0] >= 'A' && label[0] <= 'G'; }

// The first press appends the tension and the second removes it, so the list keeps the order of
// the presses.
void toggle(std::vector<std::string>& tensions, std::string_view tension) {
  if (std::ranges::find(tensions, tension) != tensions.end()) {
    std::erase(tensions, tension);
  } else {
    tensions.emplace_back(tension);
  }
}

}  // namespace

void apply_chord_key(app::VaroviApp& editor, std::string_view label) {
  if (!editor.editable()) return;
  if (label == "/") {
    // Changes no chord: the flag makes the next letter set the bass instead of the root.
    editor.bass_entry = !editor.bass_entry;
    return;
  }
  const QualityKey* quality = find_key(kQualityKeys, label);
  const TensionKey* tension = find_key(kTensionKeys, label);
  const AccidentalKey* accidental = find_key(kAccidentalKeys, label);
  // Returns before any flag is touched, so an unknown label does not disturb a bass entry in
  // progress.
  if (!quality && !tension && !accidental && !is_letter(label)) return;

  const Cell target = editor.selection.cursor.value_or(Cell{0, 0});
  const model::Chart& chart = std::as_const(editor.session).chart;
  if (target.first >= chart.bars.size() || target.second >= chart.bars[target.first].varovi.size()) return;
  model::Chart copy = chart;
  model::Chord& c = copy.bars[target.first].varovi[target.second];

  // Reading the flag also clears it, so only the next chord key can use it. After "/" and "B", a
  // flat turns the bass into "Bb"; with a tension key in between, the flat goes to the root.
  const bool bass_was_just_entered = std::exchange(editor.bass_just_entered, false);
  if (is_letter(label) && editor.bass_entry) {
    c.bass = std::string(label);
    editor.bass_just_entered = true;
    editor.bass_entry = false;
  } else if (is_letter(label)) {
    // A new root starts a plain major chord, dropping the old accidental, quality, tensions and
    // bass.
    c.root = std::string(label);
    c.accidental.clear();
    c.quality = "major";
    c.tensions.clear();
    c.bass.clear();
  } else if (quality) {
    c.quality = std::string(quality->quality);
    // The root is left alone, so the chord still has one if a later key gives it a quality again.
    if (quality->quality == "none") {
      c.accidental.clear();
      c.tensions.clear();
      c.bass.clear();
    }
  } else if (tension) {
    toggle(c.tensions, tension->tension);
  } else if ((editor.bass_entry || bass_was_just_entered) && !c.bass.empty()) {
    // Keeps just the letter, so accidentals replace each other: "Bb" becomes "B#" with a sharp and
    // "B" with a natural.
    c.bass = c.bass.substr(0, 1) + std::string(accidental->accidental);
    editor.bass_entry = false;
  } else {
    // A chord marked "none" becomes major, so that the accidental has a sounding root to alter.
    if (c.quality == "none") c.quality = "major";
    c.accidental = std::string(accidental->accidental);
  }

  // Refers into the session's chart, so it is used only before apply_edit hands over the new one.
  const model::Chord& before = chart.bars[target.first].varovi[target.second];
  editor.selection.cursor = target;
  // apply_edit sounds a changed chord itself; an unchanged one is heard here.
  if (std::as_const(copy).bars[target.first].varovi[target.second] == before) {
    const std::vector<std::uint8_t> pitches = playback::sequence::chord_pitches(before);
    editor.player.preview_notes(pitches);
  }
  editor.apply_edit(std::move(copy), app::SheetSelection{target, std::nullopt});
}

}  // namespace keys
