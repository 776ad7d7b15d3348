// MIDI notes on the score grid.
//
//   signature timelines ...... meter_changes, key_changes, build_measures
//   note values .............. note_values, first_value_table, fits_grid
//   staves ................... StaffSlot, find_slot, slot_clefs, empty_bars
//   the chart ................ build_chart: grid notes, bars, pieces, warnings
#include "import/midi/grid.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

#include "notation/text.h"

namespace import::midi {

namespace {

using notation::NoteDuration;
using std::to_string;

// Turns a scanned MIDI file into a chart by laying signature events out as a timeline of measures,
// moving notes onto the editor grid, giving them staves and cutting them into written values. The
// order in build_chart matters. Signature events are sorted first, the measures built from them
// bound the notes and set the size of the value table, and notes are sorted before find_slot sees
// them. Counts collects along the way what the review warnings later report. Failures travel up as
// message strings in std::expected, and the first one ends the import.
constexpr std::uint64_t kTicks = notation::TICKS_PER_QUARTER;
constexpr std::string_view kTimeRange = "MIDI time exceeds the supported range.";
constexpr std::string_view kMeterWord = "time signature";
constexpr std::string_view kKeyWord = "key signature";

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

std::string with_measures(std::string_view head, std::string_view tail) {
  return std::string(head) + to_string(kMeasures) + std::string(tail);
}

// t x 480, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> scaled(std::uint64_t t) {
  // Tested by division, because an unsigned product that is too large would wrap silently and pass
  // for an early tick.
  if (t > std::numeric_limits<std::uint64_t>::max() / kTicks) return std::nullopt;
  return t * kTicks;
}

// The kind word and the value each kind of signature event carries.
notation::TimeSignature value_of(const MeterEvent& e) { return {e.numerator, e.denominator}; }
KeyChange value_of(const KeyEvent& e) { return {e.fifths, e.minor}; }

// Keeps only real changes, starting from the value in force before any event. With the 4/4 default
// and 480 ticks per quarter, a 4/4 at tick 0 leaves no entry, a 3/4 at 1920 is stored, and a
// second 3/4 at 3360 is dropped.
template <class Event, class Value>
std::expected<std::map<std::uint32_t, Value>, std::string> changes(std::vector<Event>& events, std::uint16_t ppq,
                                                                   std::string_view kind, Value current) {
  // Sorts the caller's vector in place, and review_warnings later relies on that order. Events
  // gathered track by track need not arrive in tick order.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  std::map<std::uint32_t, Value> out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const Value value = value_of(e);
    // After the sort, events of one tick are neighbours, so comparing each with the one before it
    // is enough to find a disagreement. This runs before the repeat test below, which compares
    // with the value in force instead.
    if (i > 0 && events[i - 1].tick == e.tick && !(value_of(events[i - 1]) == value)) {
      return fail("Conflicting " + std::string(kind) + " events at MIDI tick " + to_string(e.tick) + ".");
    }
    const auto product = scaled(e.tick);
    if (!product) return fail(kTimeRange);
    // Decides whether the position is a whole editor tick. At 960 ticks per quarter, tick 2 gives
    // 960 / 960 = 1 and passes, while tick 1 leaves a remainder of 480 and is refused.
    if (*product % ppq != 0) {
      return fail("The " + std::string(kind) + " event at MIDI tick " + to_string(e.tick) +
                  " cannot be converted exactly to the editor resolution. Signatures are not quantized.");
    }
    const std::uint64_t tick = *product / ppq;
    // The reader accepts at most 32 quarter notes per bar, so 512 measures end by tick 512 x 32 x
    // 480 = 7,864,320. A position beyond 32 bits therefore lies past the timeline, and the cast
    // below loses nothing.
    if (tick > std::numeric_limits<std::uint32_t>::max()) return fail(with_measures("MIDI exceeds ", " measures."));
    // A repeat of the value in force is dropped here, so build_measures does not refuse it when it
    // falls inside a measure. It must still have passed the grid test above.
    if (value == current) continue;
    out[static_cast<std::uint32_t>(tick)] = value;
    current = value;
  }
  return out;
}

// Ticks in this message are editor ticks, unlike the MIDI ticks named in the messages of changes.
// The caller passes the measure number counted from 1.
std::string inside_measure(std::string_view kind, std::uint32_t tick, std::size_t number, const MidiMeasure& m) {
  return "The " + std::string(kind) + " change at tick " + to_string(tick) + " falls inside measure " +
         to_string(number) + " (start " + to_string(m.start) + ", end " + to_string(m.end) +
         "). Changes must occur at measure boundaries.";
}

// Every note value, longest first.
constexpr std::array<NoteDuration, NoteDuration::kCount> kByLength = [] {
  std::array<NoteDuration, NoteDuration::kCount> all{};
  // Runs at compile time, where reading an empty optional is an error, so every code below kCount
  // must name a note value.
  for (std::uint8_t code = 0; code < NoteDuration::kCount; ++code) all[code] = *NoteDuration::from_code(code);
  std::sort(all.begin(), all.end(), [](NoteDuration a, NoteDuration b) { return a.ticks() > b.ticks(); });
  return all;
}();

}  // namespace

// --- Signature timelines ------------------------------------------------------------

std::expected<MeterChanges, std::string> meter_changes(std::vector<MeterEvent>& events, std::uint16_t ppq) {
  return changes(events, ppq, kMeterWord, notation::TimeSignature{4, 4});
}

std::expected<KeyChanges, std::string> key_changes(std::vector<KeyEvent>& events, std::uint16_t ppq) {
  // The default is no accidentals, major. The comparison includes the mode, so a move from C major
  // to A minor is kept as a change although both have 0 fifths.
  return changes(events, ppq, kKeyWord, KeyChange{});
}

// Walks both change maps once, in step with the measures. An entry inside a measure is refused as
// soon as that measure is built, so the next entry of either map lies at or after the next start.
// In 4/4, a change at 1920 opens measure 2, while one at 2000 falls in 1920 to 3840 and fails.
std::expected<std::vector<MidiMeasure>, std::string> build_measures(std::uint8_t numerator, std::uint8_t denominator,
                                                                    const MeterChanges& meters,
                                                                    const KeyChanges& keys) {
  std::vector<MidiMeasure> out;
  out.reserve(kMeasures);
  auto meter = meters.begin();
  auto key = keys.begin();
  notation::TimeSignature in_force{numerator, denominator};
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < kMeasures; ++i) {
    MidiMeasure m;
    m.start = start;
    // The change must be taken before the end is computed, because it sets the length of the
    // measure it opens. Stepping the iterator past it also keeps the inside-measure test below
    // from refusing it.
    if (meter != meters.end() && meter->first == start) {
      m.signatures.meter = meter->second;
      in_force = meter->second;
      ++meter;
    }
    if (key != keys.end() && key->first == start) {
      // Only the fifths reach the measure. The mode stays behind in the key map, where
      // review_warnings reads it.
      m.signatures.key = notation::KeySignature{key->second.fifths};
      ++key;
    }
    // Filled in for every measure, whereas signatures.meter is set only where the meter changes.
    // empty_bars needs the numbers for each bar.
    m.numerator = in_force.numerator;
    m.denominator = in_force.denominator;
    m.end = start + in_force.bar_ticks();
    if (meter != meters.end() && meter->first < m.end) return fail(inside_measure(kMeterWord, meter->first, i + 1, m));
    if (key != keys.end() && key->first < m.end) return fail(inside_measure(kKeyWord, key->first, i + 1, m));
    start = m.end;
    out.push_back(std::move(m));
  }
  if (meter != meters.end() || key != keys.end()) return fail(with_measures("MIDI signatures exceed ", " measures."));
  return out;
}

// Returns nothing for an empty span. build_chart can read the result without a test because
// build_measures yields kMeasures entries on success.
std::optional<std::uint32_t> longest_measure(std::span<const MidiMeasure> measures) {
  std::optional<std::uint32_t> longest;
  for (const MidiMeasure& m : measures) longest = std::max(longest.value_or(0), m.end - m.start);
  return longest;
}

// A binary search that needs the measures in time order. Ends are exclusive: with ends at 1920 and
// 3840, tick 1919 gives index 0 and tick 1920 gives index 1. A tick at or past the last end gives
// measures.size(), which callers must not use as an index.
std::size_t measure_at(std::span<const MidiMeasure> measures, std::uint32_t tick) {
  const auto it = std::partition_point(measures.begin(), measures.end(),
                                       [tick](const MidiMeasure& m) { return m.end <= tick; });
  return static_cast<std::size_t>(it - measures.begin());
}

std::optional<std::size_t> last_signature_measure(std::span<const MidiMeasure> measures) {
  // The decrement happens after the comparison, so index 0 is still visited and an empty span
  // never enters the loop.
  for (std::size_t i = measures.size(); i-- > 0;) {
    if (!measures[i].signatures.empty()) return i;
  }
  return std::nullopt;
}

// --- Note values ----------------------------------------------------------------------

std::vector<NoteDuration> note_values(std::uint32_t lowest, std::uint32_t highest) {
  std::vector<NoteDuration> out;
  for (NoteDuration v : kByLength) {
    if (v.ticks() >= lowest && v.ticks() <= highest) out.push_back(v);
  }
  return out;
}

// Builds the shortest sums bottom up: best[j] holds the fewest values that add up to j, and
// table[j] the first of them. Taking table[j] away from j leaves a length that is itself 0 or
// reachable, so a caller can repeat the lookup until nothing is left. Entry 0 stays empty.
FirstValueTable first_value_table(std::uint32_t longest) {
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
  // The lower bound of 1 keeps out any value of zero ticks, which would make a length depend on
  // itself.
  const std::vector<NoteDuration> values = note_values(1, longest);
  std::vector<std::uint32_t> best(std::size_t{longest} + 1, kUnreached);
  FirstValueTable table(std::size_t{longest} + 1);
  best[0] = 0;
  for (std::uint32_t j = 1; j <= longest; ++j) {
    for (NoteDuration v : values) {
      const std::uint32_t t = v.ticks();
      // Skipping unreached remainders is necessary, since adding 1 to kUnreached would wrap to 0
      // and look like the best sum of all.
      if (t > j || best[j - t] == kUnreached) continue;
      // The strict comparison together with the longest-first order settles ties. For 600 ticks,
      // 480 + 120 and 120 + 480 are equally short, and the sum starting with 480 is kept because
      // it is tried first.
      if (best[j - t] + 1 < best[j]) {
        best[j] = best[j - t] + 1;
        table[j] = v;
      }
    }
  }
  return table;
}

// Advances from one measure end to the next and looks up each stretch. In 4/4, a note from 1440 to
// 2400 is tested as 480 ticks up to the bar line and 480 after it. An empty range fits, and a
// range past the last measure does not.
bool fits_grid(std::uint32_t start, std::uint32_t end, std::span<const MidiMeasure> measures,
               const FirstValueTable& table) {
  std::uint32_t p = start;
  while (p < end) {
    const std::size_t i = measure_at(measures, p);
    if (i == measures.size()) return false;
    const std::uint32_t stretch = std::min(measures[i].end, end) - p;
    if (stretch >= table.size() || !table[stretch]) return false;
    p += stretch;
  }
  return true;
}

// --- Staves ------------------------------------------------------------------------------

void StaffSlot::add(const GridNote& note) {
  // A new start or end begins a new chord, so the pitch set is cleared. pitch_sum and count are
  // kept, because slot_clefs averages over the whole staff.
  if (note.start != start || note.end != end) {
    chord.reset();
    start = note.start;
    end = note.end;
  }
  chord.set(note.key);
  pitch_sum += note.key;
  ++count;
}

// Takes the first staff that fits and knows only the latest chord of each, so the notes of a
// stream must come in start order. Suppose two notes share 0 to 480 on one staff: a third from 0
// to 960 matches neither test and needs another staff, while a note starting at 480 fits the first
// again.
std::optional<std::size_t> find_slot(std::span<const StaffSlot> slots, const GridNote& note) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const StaffSlot& s = slots[i];
    if (s.track != note.track || s.channel != note.channel) continue;
    if (note.start >= s.end) return i;
    // The pitch test keeps one key from appearing twice in a chord. Quantising can cause that: at
    // 480 ticks per quarter, notes of one key at 1 to 12 and 13 to 29 both become 0 to 60, and the
    // second goes to another staff.
    if (note.start == s.start && note.end == s.end && !s.chord.test(note.key)) return i;
  }
  return std::nullopt;
}

std::vector<bool> slot_clefs(std::span<const StaffSlot> slots) {
  std::vector<bool> bass;
  bass.reserve(slots.size());
  // The count test prevents division by zero and leaves an unused staff in treble. Whole-number
  // division rounds down: pitches 59, 60 and 60 sum to 179, which gives 59 and so a bass clef.
  for (const StaffSlot& s : slots) bass.push_back(s.count > 0 && s.pitch_sum / s.count < 60);
  return bass;
}

std::vector<model::Bar> empty_bars(std::span<const MidiMeasure> measures, std::size_t count) {
  std::vector<model::Bar> bars;
  bars.reserve(count);
  for (const MidiMeasure& m : measures.first(std::min(count, measures.size()))) {
    model::Bar bar;
    bar.notation.signatures = m.signatures;
    // The length is in quarter notes and needs floating point: 6/8 gives 6 x 4 / 8 = 3.0, and 3/8
    // gives 1.5, which whole-number division would cut to 1.
    bar.varovi.push_back(model::Chord::make("C", "none", static_cast<double>(m.numerator) * 4.0 / m.denominator));
    bars.push_back(std::move(bar));
  }
  return bars;
}

// --- The chart -------------------------------------------------------------------------

namespace {

// The first two fields count notes, the last counts written pieces over the whole chart, which
// place_pieces holds to kMaxPieces.
struct Counts {
  std::uint64_t quantised = 0;
  std::uint64_t split = 0;
  std::uint64_t pieces = 0;
};

// Moves the notes onto the editor grid: exactly where they fit, else to the
// nearest thirty-second note.
std::expected<std::vector<GridNote>, std::string> grid_notes(const MidiScan& scan,
                                                             std::span<const MidiMeasure> measures,
                                                             const FirstValueTable& table, Counts& counts) {
  const std::uint64_t ppq = scan.ppq;
  const std::uint64_t limit = std::uint64_t{measures.back().end} * ppq;  // E512 in MIDI ticks x 480
  // Rounds to the nearest multiple of 60 editor ticks, halves upward, without leaving whole
  // numbers. At 96 ticks per quarter, tick 6 is 2880 when scaled, and (2880 + 2880) / 5760 = 1
  // gives 60. Tick 5, at 25 editor ticks, gives 0.
  const auto q = [ppq](std::uint64_t t480) { return (t480 + 30 * ppq) / (60 * ppq) * 60; };
  std::vector<GridNote> out;
  out.reserve(scan.notes.size());
  for (const RawNote& n : scan.notes) {
    const auto s = scaled(n.start), e = scaled(n.end);
    if (!s || !e) return fail(kTimeRange);
    // Checking the end also covers the start, which comes before it. It keeps the 32-bit casts
    // below lossless and the rounding sum far from overflow.
    if (*e > limit) return fail(with_measures("MIDI exceeds ", " measures."));
    GridNote g{n.track, n.channel, 0, 0, n.key, n.velocity};
    // An exact start must also be a multiple of 10 editor ticks. At 480 ticks per quarter, a note
    // from 485 to 965 lands on whole ticks but is still moved, to 480 to 960.
    const bool exact = *s % ppq == 0 && *e % ppq == 0 && (*s / ppq) % 10 == 0;
    if (exact && fits_grid(static_cast<std::uint32_t>(*s / ppq), static_cast<std::uint32_t>(*e / ppq), measures,
                           table)) {
      g.start = static_cast<std::uint32_t>(*s / ppq);
      g.end = static_cast<std::uint32_t>(*e / ppq);
    } else {
      ++counts.quantised;
      const std::uint64_t start = q(*s);
      // Start and end can round to the same tick, so a minimum length is forced. At 480 ticks per
      // quarter, 483 to 493 rounds to 480 and 480, and the note becomes 480 to 540.
      const std::uint64_t end = std::max(q(*e), start + 60);
      // Tested again after rounding: a note beginning in the last 30 ticks can round up to the end
      // of the timeline, and its minimum length then runs past it.
      if (end > measures.back().end) return fail(with_measures("Quantized MIDI exceeds ", " measures."));
      g.start = static_cast<std::uint32_t>(start);
      g.end = static_cast<std::uint32_t>(end);
    }
    out.push_back(g);
  }
  // Brings each stream together in start order, which find_slot and the stream count in
  // build_chart both depend on.
  std::sort(out.begin(), out.end(), [](const GridNote& a, const GridNote& b) { return grid_order(a, b); });
  return out;
}

// Cuts a note into written values, measure by measure, on staff `staff`.
std::expected<void, std::string> place_pieces(const GridNote& note, std::uint64_t staff,
                                              std::span<const MidiMeasure> measures, const FirstValueTable& table,
                                              std::vector<model::Bar>& bars, Counts& counts) {
  std::uint64_t pieces = 0;
  std::uint32_t p = note.start;
  while (p < note.end) {
    const std::size_t i = measure_at(measures, p);
    // The bars may be fewer than the measures, but build_chart counts them from the latest note
    // end, so a piece before that end has a bar.
    assert(i < bars.size() && "a note piece lies past the last bar");
    const MidiMeasure& m = measures[i];
    std::uint32_t stretch = std::min(m.end, note.end) - p;
    while (stretch > 0) {
      const std::optional<NoteDuration> v = table[stretch];
      // Quantised notes arrive here without having passed fits_grid, so a stretch with no sum of
      // note values is still possible.
      if (!v) return fail("Quantized MIDI duration cannot be represented.");
      std::vector<notation::MidiNote>& notes = bars[i].notation.notes;
      // The first limit covers the whole chart, the second one bar. A bar keeps the notes of all
      // staves in one list, so the staves share that limit.
      if (++counts.pieces > kMaxPieces || notes.size() >= notation::kMaxEventsPerBar) {
        return fail("Splitting MIDI notes exceeds the score event limit.");
      }
      notation::MidiNote piece;
      piece.staff = staff;
      piece.pitch = note.key;
      piece.start = p - m.start;
      piece.duration = *v;
      piece.spelling.reset();
      piece.velocity = note.velocity;
      notes.push_back(std::move(piece));
      ++pieces;
      p += v->ticks();
      stretch -= v->ticks();
    }
  }
  // Counts the note once however many pieces it has. In 4/4, a note from 1440 to 2880 becomes a
  // quarter in one bar and a half in the next, and adds 1.
  if (pieces > 1) ++counts.split;
  return {};
}

// Counts characters, not bytes, by letting next_char move the index, so the cut never falls inside
// a UTF-8 sequence. Shorter text is returned whole.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) notation::next_char(text, i);
  return std::string(text.substr(0, i));
}

struct Initial {
  notation::TimeSignature meter{4, 4};
  std::int8_t fifths = 0;
  std::optional<bool> minor;
};

// Hands over the entry at tick 0 and removes it from the map. Left in place, build_measures would
// record it again as a change in measure 1. The value is copied first because erasing invalidates
// the iterator.
template <class Map>
std::optional<typename Map::mapped_type> take_first(Map& changes) {
  const auto it = changes.find(0);
  if (it == changes.end()) return std::nullopt;
  auto value = it->second;
  changes.erase(it);
  return value;
}

std::vector<std::string> review_warnings(const MidiScan& scan, const Counts& counts, std::size_t slots,
                                         std::size_t streams, const Initial& initial, const KeyChanges& keys) {
  std::vector<std::string> w = {
      "MIDI has no standard chord symbols. Notes were imported. N.C. marks measures without chord symbols.",
      "MIDI does not preserve enharmonic spelling or clefs. These were chosen from the pitches and key signature.",
  };
  if (counts.quantised > 0) {
    w.push_back("Quantized " + to_string(counts.quantised) +
                " notes to the nearest thirty-second note. Check their onsets and durations. Shorter notes "
                "occupy at least one thirty-second note.");
  }
  if (counts.split > 0) {
    w.push_back("Split " + to_string(counts.split) +
                " long notes across durations or measures. Total duration is preserved, but ties are not "
                "displayed.");
  }
  // Every stream opens at least one staff, so a surplus of staves means that notes overlapped
  // within a stream.
  if (slots > streams) w.push_back("Independent rhythmic voices were placed on separate staves to preserve all notes.");
  // The event lists are sorted by tick by now.
  if (scan.meters.empty()) {
    w.push_back("No MIDI time signature. Check the default of 4/4 against the score.");
  } else if (scan.meters.front().tick != 0) {
    w.push_back("No initial MIDI time signature. Using 4/4 until the first time signature.");
  }
  if (scan.keys.empty()) {
    w.push_back("No MIDI key signature. Using a key signature without accidentals.");
  } else if (scan.keys.front().tick != 0) {
    w.push_back("No initial MIDI key signature. Using no accidentals until the first key signature.");
  }
  const bool initial_minor = initial.minor.value_or(false);
  // The entry at tick 0 has already left the map, so later keys are compared with the initial
  // mode. A piece that stays minor throughout gets the second message instead.
  const bool switches = std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.second.minor != initial_minor; });
  if (switches) {
    w.push_back("MIDI switches between major and minor. Key signatures are retained. Minor keys appear under their "
                "relative major.");
  } else if (initial_minor) {
    w.push_back("Minor key signature retained. The key selector displays its relative major.");
  }
  if (scan.tempo || scan.performance) {
    w.push_back("Tempo, instruments and performance controls are not stored. Use the playback controls to set a new "
                "tempo.");
  }
  if (scan.sustain) w.push_back("Sustain pedal data is omitted. Written durations end at NoteOff.");
  if (scan.text) w.push_back("MIDI text, lyrics and markers are omitted and are not interpreted as chord symbols.");
  if (scan.system_exclusive) w.push_back("Sequencer-specific data and SysEx messages are omitted.");
  if (scan.ignored_note_offs > 0) {
    w.push_back("Ignored " + to_string(scan.ignored_note_offs) +
                " NoteOff messages without an active note on the same track and channel.");
  }
  if (scan.all_notes_off) w.push_back("Active notes ended at All Notes Off/All Sound Off.");
  return w;
}

}  // namespace

ImportOutcome build_chart(MidiScan scan, std::string_view fallback_title) {
  assert(scan.ppq > 0 && "the reader refuses a zero resolution");
  // 1. Signature timelines, meters first.
  auto meters = meter_changes(scan.meters, scan.ppq);
  if (!meters) return std::unexpected(std::move(meters.error()));
  auto keys = key_changes(scan.keys, scan.ppq);
  if (!keys) return std::unexpected(std::move(keys.error()));

  // 2. The initial signatures are not repeated as changes in measure 1.
  Initial initial;
  if (auto m = take_first(*meters)) initial.meter = *m;
  if (auto k = take_first(*keys)) {
    initial.fifths = k->fifths;
    initial.minor = k->minor;
  }
  auto measures = build_measures(initial.meter.numerator, initial.meter.denominator, *meters, *keys);
  if (!measures) return std::unexpected(std::move(measures.error()));

  // 3. The end of the music must lie within the timeline.
  const std::uint64_t limit = std::uint64_t{measures->back().end} * scan.ppq;
  // This is the latest end-of-track position, not the last note end, so silence at the end of a
  // track counts towards the limit.
  const auto last_end = scaled(scan.last_end);
  if (!last_end) return fail(kTimeRange);
  if (*last_end > limit) return fail(with_measures("MIDI exceeds ", " measures including trailing rests."));

  // 4-5. The note-value table and the notes on the grid.
  const FirstValueTable table = first_value_table(*longest_measure(*measures));
  Counts counts;
  auto notes = grid_notes(scan, *measures, table, counts);
  if (!notes) return std::unexpected(std::move(notes.error()));

  // 6-7. Bars up to the end of the music and the last signature change.
  std::uint64_t end = (*last_end + scan.ppq - 1) / scan.ppq;
  // Rounding can push a note past the end of its track, so the note ends are considered too.
  for (const GridNote& n : *notes) end = std::max<std::uint64_t>(end, n.end);
  // Counts the measures that start before the end. In 4/4, an end at 1920 needs one bar and an end
  // at 1921 needs two.
  std::size_t bar_count = static_cast<std::size_t>(
      std::partition_point(measures->begin(), measures->end(), [end](const MidiMeasure& m) { return m.start < end; }) -
      measures->begin());
  // A signature change after the music keeps its bar, and with it the bars in between.
  if (const auto last = last_signature_measure(*measures)) bar_count = std::max(bar_count, *last + 1);
  std::vector<model::Bar> bars = empty_bars(*measures, bar_count);

  // 8-9. Staves and note pieces.
  std::size_t streams = 0;
  for (std::size_t i = 0; i < notes->size(); ++i) {
    const GridNote& n = (*notes)[i];
    if (i == 0 || n.track != (*notes)[i - 1].track || n.channel != (*notes)[i - 1].channel) ++streams;
  }
  std::vector<StaffSlot> slots;
  for (const GridNote& n : *notes) {
    std::optional<std::size_t> slot = find_slot(slots, n);
    if (!slot) {
      if (slots.size() == kMaxSlots) {
        return fail("Simultaneous tracks and voices require more than " + to_string(kMaxSlots) +
                    " staves. Export fewer parts or voices.");
      }
      slots.push_back(StaffSlot{.track = n.track, .channel = n.channel});
      slot = slots.size() - 1;
    }
    slots[*slot].add(n);
    // The slot index serves as the staff number of the pieces, so the staves made below must keep
    // the order of the slots.
    if (auto placed = place_pieces(n, *slot, *measures, table, bars, counts); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
  }

  model::Chart chart = model::Chart::make_default();
  // A title from the scan was already cut to length by track_title, so only the fallback is
  // shortened here.
  chart.title = scan.title ? *scan.title : first_chars(fallback_title, model::kMaxTitleChars);
  chart.meter = to_string(initial.meter.numerator) + "/" + to_string(initial.meter.denominator);
  chart.beatsPerBar = initial.meter.quarter_notes();
  chart.bars = decltype(chart.bars){};
  for (model::Bar& bar : bars) chart.bars.push_back(std::move(bar));
  chart.notation = notation::ScoreSettings{};
  chart.notation.visible = true;
  chart.notation.key = notation::KeySignature{initial.fifths};
  chart.notation.staves.clear();
  for (bool bass : slot_clefs(slots)) {
    chart.notation.staves.push_back(notation::Staff{bass ? notation::Clef::Bass : notation::Clef::Treble});
  }

  // 10-11. Warnings, then the one check every chart passes.
  std::vector<std::string> warnings = review_warnings(scan, counts, slots.size(), streams, initial, *keys);
  auto normalized = model::Chart::normalize(std::move(chart));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  return ImportResult{std::move(*normalized), std::move(warnings)};
}

}  // namespace import::midi
