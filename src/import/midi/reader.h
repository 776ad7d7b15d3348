// The Standard MIDI File import: the file's structure is checked, every
// track's events are walked, and each kind of event is kept, dropped with a
// flag for the review warnings, or refused. The result is a scan (scan.h)
// that build_chart (grid.h) lays out as a chart.
//
// The reader is strict: percussion, pitch bends, ambiguous or zero-length
// notes, notes left sounding and malformed structure fail the whole import
// with one message rather than giving a doubtful chart. The work is bounded
// before it is done: 16 MiB of input, 1,024 tracks, 250,000 events and
// 65,536 notes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/midi/grid.h"
#include "import/midi/scan.h"

namespace import::midi {

inline constexpr std::size_t kMaxFileBytes = 16'777'216;
inline constexpr std::size_t kMaxTracks = 1024;
inline constexpr std::uint64_t kMaxEvents = 250'000;
inline constexpr std::size_t kMaxNotes = 65'536;

// The file's bytes to a chart and its review warnings, or one message.
// `fallback_title` names the chart when no track name does.
ImportOutcome import_midi(std::span<const std::uint8_t> bytes, std::string_view fallback_title);

// The reading half of import_midi: every check up to the chart.
std::expected<MidiScan, std::string> scan_midi(std::span<const std::uint8_t> bytes);

// Appends a finished note unless it is empty or one too many. `track` is
// the track's 0-based index.
std::expected<void, std::string> finish_note(std::vector<RawNote>& notes, std::uint64_t track, std::uint8_t channel,
                                             std::uint8_t key, std::uint8_t velocity, std::uint64_t start,
                                             std::uint64_t end);

}  // namespace import::midi
