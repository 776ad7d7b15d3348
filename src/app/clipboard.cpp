// The measure clipboard: copy, cut and paste through the system clipboard as
// plain text (forms in clipboard.h), and the measure replacement behind
// pasting and deleting a measure range. Every change goes through apply_edit,
// or through a score action for notes and rests, so each is one undo step.
//
//   1. Fragments and replacement (pure)
//   2. Copy and cut
//   3. Paste
#include "app/clipboard.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "app/varovi_app.h"
#include "notation/text.h"

namespace app {

namespace {

using Cell = std::pair<std::size_t, std::size_t>;

const model::Chord* chord_at(const model::Chart& chart, Cell cell) {
  if (cell.first >= chart.bars.size()) return nullptr;
  const std::vector<model::Chord>& chords = chart.bars[cell.first].varovi;
  return cell.second < chords.size() ? &chords[cell.second] : nullptr;
}

using score_view::note_at;
using score_view::rest_at;

std::uint64_t last_staff(const model::Chart& chart) {
  return chart.notation.staves.empty() ? 0 : chart.notation.staves.size() - 1;
}

// Where a pasted note or rest goes: right after the selected one of its own
// kind, on its staff; else in the bar of the selected one of the other kind
// (after it, on its staff), of the cursor, or bar 0, at its start. A start
// at or past the end of the bar moves to the start of the next bar. No
// staff: the pasted one keeps its own.
struct PastePlace {
  std::size_t bar = 0;
  std::uint32_t start = 0;
  std::optional<std::uint64_t> staff;
};

template <class Same, class Other>
PastePlace paste_place(const model::Chart& chart, const std::optional<NotationRef>& same_ref, const Same* same,
                       const std::optional<NotationRef>& other_ref, const Other* other,
                       const SheetSelection& selection) {
  PastePlace place;
  if (same) {
    place = {same_ref->bar, same->end(), same->staff};
  } else {
    place.bar = other_ref ? other_ref->bar : selection.cursor ? selection.cursor->first : 0;
    if (other) place = {place.bar, other->end(), other->staff};
  }
  if (place.start >= chart.measure_ticks_at(place.bar)) place = {place.bar + 1, 0, place.staff};
  return place;
}

// Restores at `bar` what was in force there before the bars in front of it
// were replaced.
std::expected<void, std::string> keep_signatures(model::Chart& chart, std::size_t bar,
                                                 const notation::SignatureChanges& old) {
  const notation::SignatureChanges now = chart.signatures_at(bar);
  if (now.meter && !old.meter) return std::unexpected(std::string(kMeterWouldChange));
  notation::SignatureChanges& changes = chart.bars[bar].notation.signatures;
  if (now.meter != old.meter) changes.meter = old.meter;
  if (now.key != old.key) changes.key = old.key;
  for (const auto& [staff, clef] : old.clefs) {
    const auto it = now.clefs.find(staff);
    if (it == now.clefs.end() || it->second != clef) changes.clefs[staff] = clef;
  }
  // The staff keys after the key: a restored key also reaches the staves
  // that have no key of their own.
  const notation::SignatureChanges keyed = chart.signatures_at(bar);
  for (const auto& [staff, key] : old.staffKeys) {
    const auto it = keyed.staffKeys.find(staff);
    if (it == keyed.staffKeys.end() || it->second != key) changes.staffKeys[staff] = key;
  }
  return {};
}

}  // namespace

// --- 1. Fragments and replacement ---------------------------------------------------

model::Bar no_chord_bar(double beats) {
  model::Bar bar;
  bar.varovi.push_back(model::Chord::make("C", "none", beats));
  return bar;
}

model::Chart measure_fragment(const model::Chart& chart, std::size_t lo, std::size_t hi) {
  model::Chart fragment = model::Chart::make_default();
  fragment.meter = chart.meter;
  fragment.beatsPerBar = chart.beatsPerBar;
  fragment.notation = chart.notation;
  fragment.notation.source.reset();
  fragment.bars.clear();
  for (std::size_t bar = lo; bar <= hi && bar < chart.bars.size(); ++bar) fragment.bars.push_back(chart.bars[bar]);
  if (!fragment.bars.empty()) fragment.bars[0].notation.signatures = chart.signatures_at(lo);
  return fragment;
}

std::expected<model::Chart, std::string> replaced_measures(model::Chart chart, std::size_t first, std::size_t last,
                                                           std::vector<model::Bar> bars,
                                                           std::span<const notation::Staff> staves) {
  const model::Chart& read = chart;
  const std::size_t count = bars.size();
  std::optional<notation::SignatureChanges> old;
  if (last + 1 < read.bars.size()) old = read.signatures_at(last + 1);

  std::vector<notation::Staff>& own = chart.notation.staves;
  if (staves.size() > own.size()) own.insert(own.end(), staves.begin() + static_cast<std::ptrdiff_t>(own.size()), staves.end());

  const auto at = [&](std::size_t i) { return read.bars.begin() + static_cast<std::ptrdiff_t>(i); };
  chart.bars.erase(at(first), at(last + 1));
  chart.bars.insert(at(first), std::make_move_iterator(bars.begin()), std::make_move_iterator(bars.end()));

  if (old) {
    if (auto kept = keep_signatures(chart, first + count, *old); !kept) return std::unexpected(kept.error());
  }
  if (chart.bars.empty()) chart.bars.push_back(no_chord_bar(chart.beatsPerBar));
  return chart;
}

void VaroviApp::replace_measures(std::size_t first, std::size_t last, std::vector<model::Bar> bars,
                                 std::span<const notation::Staff> staves) {
  const model::Chart& chart = std::as_const(session).chart;
  if (first > last || last >= chart.bars.size()) return;
  const std::size_t count = bars.size();
  auto replaced = replaced_measures(chart, first, last, std::move(bars), staves);
  if (!replaced) {
    status_message = std::move(replaced.error());
    return;
  }
  close_popovers();
  const std::size_t end = replaced->bars.size() - 1;
  SheetSelection next;
  if (count > 0) {
    next = SheetSelection{Cell{std::min(first + count - 1, end), 0}, first};
  } else {
    next = SheetSelection{Cell{std::min(first, end), 0}, std::nullopt};
  }
  apply_edit(std::move(*replaced), next);
  if (selection.anchor) score.clear_selection();
}

// --- 2. Copy and cut -----------------------------------------------------------------

// The text a copy puts on the clipboard, tried in order: the measure range,
// the selected rest, the selected note, the cursor's chord, the whole chart.
// None for a cursor that points at no chord.
std::expected<std::optional<std::string>, std::string> VaroviApp::copied_text() const {
  const model::Chart& chart = std::as_const(session).chart;
  std::string text;
  const auto range = measure_range();
  const notation::Rest* rest = rest_at(chart, score.selected_rest);
  const notation::MidiNote* note = note_at(chart, score.selected_note);
  if (session.zen || (!range && !rest && !note && !selection.cursor)) {
    auto json = chart.to_json();
    if (!json) return std::unexpected(std::move(json.error()));
    return std::move(*json);
  }
  if (range) {
    auto json = measure_fragment(chart, range->first, range->second).to_json();
    if (!json) return std::unexpected(std::move(json.error()));
    return text.append(kMeasuresPrefix).append(*json);
  }
  if (rest) {
    rest->write_compact_json(text.append(kRestPrefix));
    return text;
  }
  if (note) {
    note->write_compact_json(text.append(kNotePrefix));
    return text;
  }
  const model::Chord* chord = chord_at(chart, *selection.cursor);
  if (!chord) return std::nullopt;
  return chord->label();
}

void VaroviApp::copy_measures(ui::Context& ctx) {
  if (locked) return;
  auto text = copied_text();
  if (!text) {
    status_message = std::move(text.error());
  } else if (*text) {
    ctx.copy_text(std::move(**text));
  }
}

void VaroviApp::cut(ui::Context& ctx) {
  chord_menu = chord_controls::ChordMenu::None;
  quality_wheel.active = false;
  if (locked || session.zen || pending_open || deferred_open || import_pending(session.chart)) return;
  copy_measures(ctx);
  if (measure_range()) {
    delete_selection();
    return;
  }
  if (score.selected_rest) {
    apply_score_action(score_view::action::RemoveRest{score.selected_rest->bar, score.selected_rest->index});
    return;
  }
  if (score.selected_note) {
    apply_score_action(score_view::action::RemoveNote{score.selected_note->bar, score.selected_note->index});
    return;
  }
  model::Chart copy = std::as_const(session).chart;
  if (selection.cursor) {
    const auto [bar, chord] = *selection.cursor;
    if (!chord_at(copy, {bar, chord})) return;
    std::vector<model::Chord>& chords = copy.bars[bar].varovi;
    if (chords.size() == 1) {
      chords[0] = model::Chord::make("C", "none", copy.beats_at(bar));
    } else {
      chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(chord));
      if (chord == 0) chords[0].start.reset();
    }
  } else {
    copy.bars = model::BarList{no_chord_bar(copy.beatsPerBar)};
  }
  apply_edit(std::move(copy), selection);
}

// --- 3. Paste ------------------------------------------------------------------------

void VaroviApp::paste_measures(std::string_view pasted) {
  chord_menu = chord_controls::ChordMenu::None;
  quality_wheel.active = false;
  if (locked || session.zen || pending_open || deferred_open) return;
  std::string text(pasted);
  notation::trim_unicode_space(text);
  const std::string_view t = text;
  if (t.starts_with(kMeasuresPrefix)) {
    paste_fragment(t.substr(kMeasuresPrefix.size()));
  } else if (t.starts_with(kRestPrefix)) {
    paste_rest(t.substr(kRestPrefix.size()));
  } else if (t.starts_with(kNotePrefix)) {
    paste_note(t.substr(kNotePrefix.size()));
  } else if (t.starts_with('{') || t.starts_with('[')) {
    auto chart = model::Chart::from_json(t);
    if (!chart) {
      status_message = std::move(chart.error());
      return;
    }
    // The pasted chart replaces the document.
    apply_edit(std::move(*chart), SheetSelection{selection.cursor, std::nullopt});
  } else {
    paste_chart_text(t);
  }
}

// Copied measures replace the measure range, the selected chord's measure,
// or the bar of the selected note or rest (bar 0 without a selection).
void VaroviApp::paste_fragment(std::string_view json) {
  auto fragment = model::Chart::from_json(json);
  if (!fragment) {
    status_message = std::move(fragment.error());
    return;
  }
  const model::Chart& chart = std::as_const(session).chart;
  std::size_t lo = score_bar().value_or(0), hi = lo;
  if (const auto range = measure_range()) {
    std::tie(lo, hi) = *range;
  } else if (selection.cursor) {
    lo = hi = selection.cursor->first;
  }

  model::Chart& f = *fragment;
  const bool meter_known = std::as_const(f).bars[0].notation.signatures.meter.has_value() ||
                           notation::TimeSignature::parse(f.meter).has_value();
  if (!meter_known) {
    const bool fits = chart.beatsPerBar == f.beatsPerBar && (lo == 0 || !chart.time_signature_at(lo - 1));
    if (!fits) {
      status_message = std::string(kIncompatibleCustomMeter);
      return;
    }
  }
  f.bars[0].notation.signatures = std::as_const(f).signatures_at(0);
  replace_measures(lo, hi, f.bars.to_vector(), f.notation.staves);
}

void VaroviApp::paste_note(std::string_view json) {
  auto read = notation::MidiNote::from_json_text(json);
  if (!read) {
    status_message = std::string(kInvalidNote);
    return;
  }
  const model::Chart& chart = std::as_const(session).chart;
  const PastePlace place = paste_place(chart, score.selected_note, note_at(chart, score.selected_note),
                                       score.selected_rest, rest_at(chart, score.selected_rest), selection);
  notation::MidiNote note = std::move(*read);
  note.start = place.start;
  note.staff = std::min(place.staff.value_or(note.staff), last_staff(chart));
  apply_score_action(score_view::action::InsertNote{std::move(note), place.bar});
}

void VaroviApp::paste_rest(std::string_view json) {
  auto read = notation::Rest::from_json_text(json);
  if (!read) {
    status_message = std::string(kInvalidRest);
    return;
  }
  const model::Chart& chart = std::as_const(session).chart;
  const PastePlace place = paste_place(chart, score.selected_rest, rest_at(chart, score.selected_rest),
                                       score.selected_note, note_at(chart, score.selected_note), selection);
  const notation::Rest rest{read->voice, std::min(place.staff.value_or(read->staff), last_staff(chart)),
                            place.start, read->duration};
  apply_score_action(score_view::action::InsertRest{place.bar, rest});
}

// Chart text: one bar fills every bar of a measure range or takes the
// cursor's chord's place; several bars replace the range; anything else
// replaces the whole chart.
void VaroviApp::paste_chart_text(std::string_view text) {
  const model::Chart& chart = std::as_const(session).chart;
  auto parsed = model::Chart::parse_text(text, chart.beatsPerBar);
  if (!parsed) {
    status_message = std::move(parsed.error());
    return;
  }
  std::vector<model::Bar>& bars = *parsed;
  const auto range = measure_range();
  if (range && bars.size() > 1) {
    replace_measures(range->first, range->second, std::move(bars), {});
    return;
  }
  model::Chart copy = chart;
  if (range) {
    for (std::size_t bar = range->first; bar <= range->second && bar < copy.bars.size(); ++bar) {
      copy.bars[bar].varovi = bars[0].varovi;
    }
  } else if (bars.size() == 1 && selection.cursor && chord_at(copy, *selection.cursor)) {
    const auto [bar, chord] = *selection.cursor;
    std::vector<model::Chord>& chords = copy.bars[bar].varovi;
    std::vector<model::Chord> pasted = std::move(bars[0].varovi);
    pasted[0].start = chords[chord].start;
    chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(chord));
    chords.insert(chords.begin() + static_cast<std::ptrdiff_t>(chord), std::make_move_iterator(pasted.begin()),
                  std::make_move_iterator(pasted.end()));
  } else {
    copy.bars = model::BarList(std::move(bars));
  }
  apply_edit(std::move(copy), selection);
}

}  // namespace app
