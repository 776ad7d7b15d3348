// Checks of one bar's notation.
//
//   notes and rests ........ MidiNote::validate, Rest::check_fit, check_note_overlap
//   signature changes ...... SignatureChanges::validate
//   the whole bar .......... MeasureNotation::validate
//   insertion tests ........ MeasureNotation::can_insert, can_insert_rest
#include <algorithm>
#include <array>
#include <cassert>

#include "json/utf8.h"
#include "notation/measure.h"
#include "notation/spelling.h"
#include "notation/text.h"

namespace notation {

namespace {

using Check = std::expected<void, std::string>;

Check fail(std::string_view message) { return std::unexpected(std::string(message)); }

constexpr std::string_view kDynamics[] = {"pp", "p", "mp", "mf", "f", "ff"};
constexpr std::string_view kArticulations[] = {"accent", "tenuto", "marcato", "staccato"};

template <std::size_t N>
bool empty_or_one_of(std::string_view text, const std::string_view (&names)[N]) {
  return text.empty() || std::find(std::begin(names), std::end(names), text) != std::end(names);
}

// Counts characters, not bytes, so an accented letter stored in two bytes counts once; exactly
// kMaxLyricChars still passes. MidiNote::validate() checks that the text is UTF-8 before it calls
// this.
bool lyric_valid(std::string_view lyric) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < lyric.size()) {
    if (is_control_or_separator(next_char(lyric, i))) return false;
    if (++count > kMaxLyricChars) return false;
  }
  return true;
}

// Whether an event of `length` ticks from `start` fits a bar of `bar_ticks`
// without passing the largest tick count.
bool fits(std::uint32_t start, std::uint32_t length, std::uint32_t bar_ticks) {
  // Tested by subtraction because the sum could wrap: a start of 4294967290 with a length of 10
  // would add up to 4 and seem to fit.
  if (start > UINT32_MAX - length) return false;
  return start + length <= bar_ticks;
}

// Each event covers its start but not its end, so one that ends at 480 and one that starts at 480
// do not overlap. Events in different staves or voices never do.
template <class A, class B>
bool overlap(const A& a, const B& b) {
  return a.staff == b.staff && a.voice == b.voice && a.start < b.end() && b.start < a.end();
}

// Event order for the bar check: staff, voice, start (and pitch for notes).
// Sorting indices keeps the stored lists untouched and allocates nothing.
using Order = std::array<std::uint16_t, kMaxEventsPerBar>;

// Fills the first n entries of order with indices into items, sorted by less, and returns n.
// Entries from n on are not set and must not be read.
template <class T, class Less>
std::size_t sorted_order(const std::vector<T>& items, Order& order, Less less) {
  assert(items.size() <= kMaxEventsPerBar && "the event count is checked before sorting");
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.begin() + n,
            [&](std::uint16_t a, std::uint16_t b) { return less(items[a], items[b]); });
  return n;
}

bool rest_before(const Rest& a, const Rest& b) {
  if (a.staff != b.staff) return a.staff < b.staff;
  if (a.voice != b.voice) return a.voice < b.voice;
  return a.start < b.start;
}

bool note_before(const MidiNote& a, const MidiNote& b) {
  if (a.staff != b.staff) return a.staff < b.staff;
  if (a.voice != b.voice) return a.voice < b.voice;
  if (a.start != b.start) return a.start < b.start;
  // Among notes that start together, equal pitches become neighbours: 60, 64, 60 sorts to 60, 60,
  // 64, so the pairwise check in MeasureNotation::validate() finds the duplicate.
  return a.pitch < b.pitch;
}

// The longest note value: no note that starts this far before an event ends
// before it.
constexpr std::uint32_t kLongestTicks = 2880;

// Whether a note of the rest's staff and voice overlaps it; `order` sorts the
// notes by staff, voice and start.
bool rest_overlaps_note(const Rest& rest, const std::vector<MidiNote>& notes, const Order& order, std::size_t n) {
  // Ticks are unsigned, so the window is clamped at 0. For a rest at 3000, from is 120: a note at
  // 110 ends by 2990 at the latest and can be skipped.
  const std::uint32_t from = rest.start > kLongestTicks ? rest.start - kLongestTicks : 0;
  // Binary search for the first note at or after this staff, voice and tick; it works only because
  // order was sorted by the same keys in the same sequence.
  const auto* first = std::partition_point(order.begin(), order.begin() + n, [&](std::uint16_t i) {
    const MidiNote& note = notes[i];
    if (note.staff != rest.staff) return note.staff < rest.staff;
    if (note.voice != rest.voice) return note.voice < rest.voice;
    return note.start < from;
  });
  for (const auto* it = first; it != order.begin() + n; ++it) {
    const MidiNote& note = notes[*it];
    // Starts never decrease within a staff and voice, so once a note starts at or past the rest's
    // end no later one can overlap it.
    if (note.staff != rest.staff || note.voice != rest.voice || note.start >= rest.end()) break;
    if (overlap(rest, note)) return true;
  }
  return false;
}

}  // namespace

// --- Notes and rests -------------------------------------------------------------

Check MidiNote::validate(std::uint32_t bar_ticks, std::size_t staff_count) const {
  // A chart file is UTF-8: its reader refuses any other text.
  if (!json::is_utf8(lyric)) return fail("Lyric must be valid UTF-8 text.");
  if (voice > 3 || !empty_or_one_of(dynamic, kDynamics) || !empty_or_one_of(articulation, kArticulations) ||
      !lyric_valid(lyric)) {
    return fail("Invalid voice, lyric, dynamic or articulation.");
  }
  if (staff >= staff_count) return fail("The note refers to a missing staff.");
  if (pitch > 127 || velocity < 1 || velocity > 127) return fail("Pitch and velocity must be within the MIDI range.");
  if (!fits(start, duration.ticks(), bar_ticks)) return fail("The note extends beyond the measure.");
  if (start % 10 != 0) return fail("Note onset must be a multiple of 10 ticks.");
  if (spelling) {
    // The distance from the natural note is the alteration in semitones, at most two either way.
    // Pitch 61 against a natural of 60 gives 1 and passes; 63 gives 3 and fails.
    const int off = static_cast<int>(pitch) - natural_pitch(*spelling);
    if (off < -2 || off > 2) return fail("Note spelling does not match its MIDI pitch.");
  }
  return {};
}

Check Rest::check_fit(std::uint32_t bar_ticks, std::size_t staff_count) const {
  if (voice > 3 || staff >= staff_count || start % 10 != 0 || !fits(start, duration.ticks(), bar_ticks)) {
    return fail("The rest does not fit in the specified measure or staff.");
  }
  return {};
}

Check check_note_overlap(const MidiNote& a, const MidiNote& b) {
  if (!overlap(a, b)) return {};
  // Overlapping notes of one voice are allowed only as a chord: two notes from 0 to 480 pass if
  // their pitches differ, but 0 to 480 with 240 to 480 fails.
  if (a.start != b.start || a.duration != b.duration) {
    return fail("Overlapping notes must share an onset and duration to form a chord.");
  }
  if (a.pitch == b.pitch) return fail("A note with this pitch already exists at this position.");
  return {};
}

// --- Signature changes -----------------------------------------------------------

Check SignatureChanges::validate(std::size_t staff_count) const {
  if (key) {
    if (auto k = key->validate(); !k) return k;
  }
  if (meter && !meter->valid()) return fail("Invalid time signature change.");
  for (const auto& entry : clefs) {
    if (entry.first >= staff_count) return fail("The clef or key change refers to a missing staff.");
  }
  for (const auto& entry : staffKeys) {
    if (entry.first >= staff_count) return fail("The clef or key change refers to a missing staff.");
  }
  for (const auto& entry : staffKeys) {
    if (auto k = entry.second.validate(); !k) return k;
  }
  return {};
}

// --- The whole bar -----------------------------------------------------------------

Check MeasureNotation::validate(std::uint32_t bar_ticks, std::size_t staff_count) const {
  if (auto s = signatures.validate(staff_count); !s) return s;
  if (review.size() > kMaxReviewNotes) return fail("Too many review flags in one measure.");
  for (const std::string& note : review) {
    if (!json::is_utf8(note)) return fail("Review notes must be valid UTF-8 text.");
    // A text of at most 1000 bytes has at most 1000 characters.
    if (note.size() > kMaxReviewChars && char_count(note) > kMaxReviewChars) {
      return fail("Too many review flags in one measure.");
    }
  }
  // This must precede sorted_order(), whose index arrays have room for kMaxEventsPerBar entries.
  // Exactly that many events is still valid.
  if (event_count() > kMaxEventsPerBar) return fail("The measure contains too many notes.");
  if (ending && (*ending < 1 || *ending > 16)) return fail("The ending number must be between 1 and 16.");

  Order note_order;
  const std::size_t note_count = sorted_order(notes, note_order, note_before);
  Order rest_order;
  const std::size_t rest_count = sorted_order(rests, rest_order, rest_before);
  for (std::size_t k = 0; k < rest_count; ++k) {
    const Rest& rest = rests[rest_order[k]];
    if (auto f = rest.check_fit(bar_ticks, staff_count); !f) return f;
    if (rest_overlaps_note(rest, notes, note_order, note_count)) return fail("A rest overlaps a note.");
  }
  // Comparing neighbours is enough: in sorted order, if each rest ends by the start of the next
  // one in its staff and voice, it also ends before those that follow.
  for (std::size_t k = 1; k < rest_count; ++k) {
    if (overlap(rests[rest_order[k - 1]], rests[rest_order[k]])) return fail("Two rests overlap.");
  }
  for (std::size_t k = 0; k < note_count; ++k) {
    if (auto v = notes[note_order[k]].validate(bar_ticks, staff_count); !v) return v;
  }
  // Neighbours suffice here too. Notes of a chord share one start and duration, so when the last
  // of them ends by the next onset, they all do.
  for (std::size_t k = 1; k < note_count; ++k) {
    if (auto o = check_note_overlap(notes[note_order[k - 1]], notes[note_order[k]]); !o) return o;
  }
  return {};
}

// Tests a note against the bar without adding it. Only pairs with the new note are compared, so
// the stored events are taken to be valid already. One place must be left, hence >= here where
// validate() uses >.
Check MeasureNotation::can_insert(const MidiNote& note, std::uint32_t bar_ticks, std::size_t staff_count) const {
  if (event_count() >= kMaxEventsPerBar) return fail("The measure already contains too many notes.");
  if (auto v = note.validate(bar_ticks, staff_count); !v) return v;
  for (const Rest& rest : rests) {
    if (overlap(rest, note)) return fail("The note overlaps a rest.");
  }
  for (const MidiNote& existing : notes) {
    if (auto o = check_note_overlap(existing, note); !o) return o;
  }
  return {};
}

// A rest may share its time with nothing in its staff and voice, unlike a note, which can join a
// chord, so a plain overlap test decides. The fit is tested before the count, so a rest that fails
// both gets the fit message.
Check MeasureNotation::can_insert_rest(const Rest& rest, std::uint32_t bar_ticks, std::size_t staff_count) const {
  if (auto f = rest.check_fit(bar_ticks, staff_count); !f) return f;
  if (event_count() >= kMaxEventsPerBar) return fail("The measure contains too many events.");
  for (const MidiNote& note : notes) {
    if (overlap(rest, note)) return fail("The rest overlaps another note or rest.");
  }
  for (const Rest& other : rests) {
    if (overlap(rest, other)) return fail("The rest overlaps another note or rest.");
  }
  return {};
}

}  // namespace notation
