// Edits of the staff notation one item at a time, and the search for the
// note that follows another.
//
//   notes and rests ... insert_note, insert_rest, remove_note, move_note
//   staves and bars ... remove_staff, remove_measure (with the inheritance of signature changes)
//   ties and slurs .... following_note
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "model/chart.h"

namespace model {

namespace {

using Edit = std::expected<void, std::string>;
using notation::MidiNote;
using notation::SignatureChanges;

constexpr std::string_view kMeasureNotFound = "Measure not found.";
constexpr std::string_view kNoteNotFound = "Note not found.";

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

std::size_t event_count(const Chart& c) {
  std::size_t n = 0;
  for (const Bar& bar : c.bars) n += bar.notation.event_count();
  return n;
}

// A staff-indexed map without staff `removed`, the higher staves one lower.
template <class T>
std::map<std::uint64_t, T> without_staff(const std::map<std::uint64_t, T>& entries, std::uint64_t removed) {
  std::map<std::uint64_t, T> out;
  for (const auto& [staff, value] : entries) {
    if (staff < removed) out.emplace(staff, value);
    else if (staff > removed) out.emplace(staff - 1, value);
  }
  return out;
}

// Whether a bar has a change or an event on staff `removed` or above, which
// removing that staff rewrites.
bool mentions_staff_from(const notation::MeasureNotation& m, std::uint64_t removed) {
  const auto at_or_above = [&](const auto& e) { return e.staff >= removed; };
  const auto key_at_or_above = [&](const auto& entries) {
    return !entries.empty() && entries.rbegin()->first >= removed;
  };
  return key_at_or_above(m.signatures.clefs) || key_at_or_above(m.signatures.staffKeys) ||
         std::ranges::any_of(m.notes, at_or_above) || std::ranges::any_of(m.rests, at_or_above);
}

template <class Event>
void drop_staff(std::vector<Event>& events, std::uint64_t removed) {
  std::erase_if(events, [&](const Event& e) { return e.staff == removed; });
  for (Event& e : events) {
    if (e.staff > removed) --e.staff;
  }
}

// What the bar that follows a removed bar takes over of its changes, so that
// the same signatures stay in force from there on.
void inherit_changes(SignatureChanges& next, const SignatureChanges& removed) {
  if (!next.meter) next.meter = removed.meter;
  for (const auto& [staff, clef] : removed.clefs) next.clefs.emplace(staff, clef);
  if (next.key) return;  // its own key change overrides every key of the removed bar
  next.key = removed.key;
  for (const auto& [staff, key] : removed.staffKeys) next.staffKeys.emplace(staff, key);
}

int pitch_distance(const MidiNote& a, const MidiNote& b) {
  return std::abs(static_cast<int>(a.pitch) - static_cast<int>(b.pitch));
}

// Among the notes on the staff and voice of `from` that `accept` takes: with
// `tie_start`, the first of the same pitch starting there; without it, the
// earliest, then the nearest in pitch, then the first stored.
template <class Accept>
std::optional<MidiNote> pick_following(const std::vector<MidiNote>& notes, const MidiNote& from,
                                       std::optional<std::uint32_t> tie_start, Accept accept) {
  const MidiNote* best = nullptr;
  for (const MidiNote& m : notes) {
    if (m.staff != from.staff || m.voice != from.voice || !accept(m)) continue;
    if (tie_start) {
      if (m.pitch == from.pitch && m.start == *tie_start) return m;
      continue;
    }
    if (!best || m.start < best->start ||
        (m.start == best->start && pitch_distance(m, from) < pitch_distance(*best, from))) {
      best = &m;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

// --- Notes and rests ---------------------------------------------------------------

// The checks read the bars through a const view, so that a refused edit
// leaves even a shared bar shared; only the bar that changes is written.

std::expected<std::size_t, std::string> Chart::insert_note(std::size_t bar, MidiNote note) {
  if (event_count(*this) >= kMaxEventsPerChart) {
    return fail("The score supports up to " + std::to_string(kMaxEventsPerChart) + " notes.");
  }
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  const notation::MeasureNotation& held = std::as_const(bars)[bar].notation;
  if (auto ok = held.can_insert(note, measure_ticks_at(bar), notation.staves.size()); !ok) return fail(ok.error());
  auto& notes = bars[bar].notation.notes;
  notes.push_back(std::move(note));
  return notes.size() - 1;
}

std::expected<std::size_t, std::string> Chart::insert_rest(std::size_t bar, notation::Rest rest) {
  if (event_count(*this) >= kMaxEventsPerChart) return fail("The score contains too many events.");
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  const notation::MeasureNotation& held = std::as_const(bars)[bar].notation;
  if (auto ok = held.can_insert_rest(rest, measure_ticks_at(bar), notation.staves.size()); !ok) return fail(ok.error());
  auto& rests = bars[bar].notation.rests;
  rests.push_back(rest);
  return rests.size() - 1;
}

Edit Chart::remove_note(std::size_t bar, std::size_t index) {
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  if (index >= std::as_const(bars)[bar].notation.notes.size()) return fail(kNoteNotFound);
  auto& notes = bars[bar].notation.notes;
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

Edit Chart::move_note(std::size_t bar, std::size_t index, std::uint8_t pitch, std::optional<std::int16_t> spelling) {
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  const auto& notes = std::as_const(bars)[bar].notation.notes;
  if (index >= notes.size()) return fail(kNoteNotFound);
  MidiNote moved = notes[index];
  moved.pitch = pitch;
  moved.spelling = spelling;
  if (auto ok = moved.validate(measure_ticks_at(bar), notation.staves.size()); !ok) return ok;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i == index) continue;
    if (auto ok = notation::check_note_overlap(notes[i], moved); !ok) return ok;
  }
  bars[bar].notation.notes[index] = std::move(moved);
  return {};
}

// --- Staves and bars -----------------------------------------------------------------

Edit Chart::remove_staff(std::uint64_t staff) {
  if (notation.staves.size() <= 1) return fail("Keep at least one staff. Use the view switch to hide it.");
  if (staff >= notation.staves.size()) return fail("Staff not found.");
  notation.staves.erase(notation.staves.begin() + static_cast<std::ptrdiff_t>(staff));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (!mentions_staff_from(std::as_const(bars)[i].notation, staff)) continue;  // stays shared
    notation::MeasureNotation& m = bars[i].notation;
    m.signatures.clefs = without_staff(m.signatures.clefs, staff);
    m.signatures.staffKeys = without_staff(m.signatures.staffKeys, staff);
    drop_staff(m.notes, staff);
    drop_staff(m.rests, staff);
  }
  return {};
}

Edit Chart::remove_measure(std::size_t bar) {
  if (bars.size() <= 1) return fail("The score must retain at least one measure.");
  if (bar >= bars.size()) return fail(kMeasureNotFound);
  Chart copy = *this;
  const SignatureChanges removed = std::as_const(copy.bars)[bar].notation.signatures;
  copy.bars.erase(copy.bars.begin() + static_cast<std::ptrdiff_t>(bar));
  if (bar < copy.bars.size()) inherit_changes(copy.bars[bar].notation.signatures, removed);
  auto normalized = Chart::normalize(std::move(copy));
  if (!normalized) return fail(normalized.error());
  *this = std::move(*normalized);
  return {};
}

// --- Ties and slurs ------------------------------------------------------------------

std::optional<FollowingNote> Chart::following_note(std::size_t bar, const MidiNote& note, bool tie_only) const {
  if (bar >= bars.size()) return std::nullopt;
  const std::uint32_t end = note.end();
  const auto later = [&](const MidiNote& m) { return m.start > note.start; };
  if (auto here = pick_following(bars[bar].notation.notes, note, tie_only ? std::optional(end) : std::nullopt, later)) {
    return FollowingNote{bar, std::move(*here)};
  }
  if (bar + 1 >= bars.size()) return std::nullopt;
  std::optional<std::uint32_t> tie_start;
  if (tie_only) {
    // Only a note that reaches the bar line can continue into the next bar;
    // one that ends earlier has no tick there to continue at.
    const std::uint32_t bar_ticks = measure_ticks_at(bar);
    if (end < bar_ticks) return std::nullopt;
    tie_start = end - bar_ticks;
  }
  const auto any = [](const MidiNote&) { return true; };
  if (auto next = pick_following(bars[bar + 1].notation.notes, note, tie_start, any)) {
    return FollowingNote{bar + 1, std::move(*next)};
  }
  return std::nullopt;
}

}  // namespace model
