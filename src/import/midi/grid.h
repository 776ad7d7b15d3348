// MIDI notes on the score grid: the second half of the MIDI import. A scan
// (scan.h) becomes a chart of N.C. bars whose staves hold the notes on the
// grid of 480 ticks per quarter note, cut into note values the score can
// show, with the review warnings that say what was approximated or dropped.
//
// Signatures are laid out as a timeline of 512 measures; signature events
// must land on the grid exactly and on measure starts. Notes are kept
// exactly when they can be written, otherwise quantised to 60 ticks (a
// thirty-second note). Each (track, channel) stream gets its own staves,
// one more for every voice that overlaps another one.
#pragma once

#include <bitset>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "import/import_result.h"
#include "import/midi/scan.h"
#include "model/chart.h"
#include "notation/measure.h"
#include "notation/note_value.h"
#include "notation/signature.h"

namespace import::midi {

inline constexpr std::size_t kMeasures = 512;
inline constexpr std::size_t kMaxSlots = 8;
inline constexpr std::uint64_t kMaxPieces = 65'536;

// --- Signature timelines ------------------------------------------------------------

struct KeyChange {
  std::int8_t fifths = 0;
  bool minor = false;
  friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

using MeterChanges = std::map<std::uint32_t, notation::TimeSignature>;  // editor tick -> meter
using KeyChanges = std::map<std::uint32_t, KeyChange>;                  // editor tick -> key

// Sort the events by tick (stably) and keep each change of value at its
// editor tick. Events of one tick must agree, and must land on the grid.
std::expected<MeterChanges, std::string> meter_changes(std::vector<MeterEvent>& events, std::uint16_t ppq);
std::expected<KeyChanges, std::string> key_changes(std::vector<KeyEvent>& events, std::uint16_t ppq);

// One measure of the timeline, in editor ticks.
struct MidiMeasure {
  notation::SignatureChanges signatures;  // meter and key only
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;
};

// Exactly kMeasures measures from the initial meter, taking each change at
// the start of the measure it falls on; a change inside a measure, or past
// the last one, is refused.
std::expected<std::vector<MidiMeasure>, std::string> build_measures(std::uint8_t numerator, std::uint8_t denominator,
                                                                    const MeterChanges& meters,
                                                                    const KeyChanges& keys);
std::optional<std::uint32_t> longest_measure(std::span<const MidiMeasure> measures);
// The index of the measure holding `tick`: the first whose end lies past it.
std::size_t measure_at(std::span<const MidiMeasure> measures, std::uint32_t tick);
std::optional<std::size_t> last_signature_measure(std::span<const MidiMeasure> measures);

// --- Note values ----------------------------------------------------------------------

// The note values whose length lies in [lowest, highest], longest first.
std::vector<notation::NoteDuration> note_values(std::uint32_t lowest, std::uint32_t highest);
// For every tick count 0 to `longest`: the first value of a shortest sum of
// note values of at most `longest` ticks, or none when no sum reaches it.
using FirstValueTable = std::vector<std::optional<notation::NoteDuration>>;
FirstValueTable first_value_table(std::uint32_t longest);
// Whether every stretch of [start, end) between measure ends can be written.
bool fits_grid(std::uint32_t start, std::uint32_t end, std::span<const MidiMeasure> measures,
               const FirstValueTable& table);

// --- Staves ------------------------------------------------------------------------------

// A note on the editor grid.
struct GridNote {
  std::uint64_t track = 0;
  std::uint8_t channel = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
};
// By (track, channel, start, end, key).
inline bool grid_order(const GridNote& a, const GridNote& b) {
  return std::tie(a.track, a.channel, a.start, a.end, a.key) < std::tie(b.track, b.channel, b.start, b.end, b.key);
}

// One staff of the result, fed by one stream of notes whose current chord
// shares a start and an end.
struct StaffSlot {
  std::uint64_t track = 0;
  std::uint8_t channel = 0;
  std::bitset<128> chord;  // pitches of the current chord
  std::uint64_t pitch_sum = 0;
  std::uint64_t count = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  void add(const GridNote& note);
};

// The first slot of the note's stream that is free by the note's start, or
// whose current chord the note joins.
std::optional<std::size_t> find_slot(std::span<const StaffSlot> slots, const GridNote& note);
// Per slot: whether its truncated mean pitch lies below middle C (bass clef).
std::vector<bool> slot_clefs(std::span<const StaffSlot> slots);

// One N.C. bar for each of the first `count` measures.
std::vector<model::Bar> empty_bars(std::span<const MidiMeasure> measures, std::size_t count);

// --- The chart -------------------------------------------------------------------------

// The chart and its review warnings, or one message.
ImportOutcome build_chart(MidiScan scan, std::string_view fallback_title);

}  // namespace import::midi
