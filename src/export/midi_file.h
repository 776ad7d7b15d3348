// The Standard MIDI File writer: a normalised chart as a format 1 file of 480
// ticks per quarter note, the chart's own grid.
//
// The notes come from the sequence that playback plays, so repeats and
// endings are unrolled and the file sounds like the built-in player:
//
//   track 0 ........... the conductor: title, tempo, key and time signatures,
//                       section markers, along the bars in play order
//   "Staff {k + 1}" ... the notes of staff k on channel k, and their lyrics
//   "Vozudi" .......... the chord tones on channel S (the staff count)
//
// A staff without notes or lyrics gets no track. No program change or
// controller is written. Every track ends where the last bar played ends.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/chart.h"

namespace exporting::midi {

inline constexpr std::uint16_t kDivision = 480;
inline constexpr std::string_view kChordTrackName = "Vozudi";

inline constexpr std::string_view kTooManyTracks = "track count exceeds 16 bit range";
inline constexpr std::string_view kChunkTooLong = "midi chunk size exceeds 32 bit range";
inline constexpr std::string_view kVarlenTooLong = "varlen slice exceeds 28 bits";

// A meta event (FF type length data).
struct MetaEvent {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const MetaEvent&, const MetaEvent&) = default;
};

// A note-on (0x90) or note-off (0x80) with its channel in the low nibble.
struct ChannelEvent {
  std::uint8_t status = 0x90;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  friend bool operator==(const ChannelEvent&, const ChannelEvent&) = default;
};

using MidiEvent = std::variant<MetaEvent, ChannelEvent>;

// Priorities at one tick: meta events, then note-offs, then note-ons.
inline constexpr std::uint8_t kMetaPriority = 0;
inline constexpr std::uint8_t kNoteOffPriority = 1;
inline constexpr std::uint8_t kNoteOnPriority = 2;

// An event at its absolute tick, before deltas.
struct TimedEvent {
  std::uint32_t tick = 0;
  std::uint8_t priority = kMetaPriority;
  MidiEvent event;
  friend bool operator==(const TimedEvent&, const TimedEvent&) = default;
};

struct TrackEvent {
  std::uint32_t delta = 0;  // 28 bits
  MidiEvent event;
  friend bool operator==(const TrackEvent&, const TrackEvent&) = default;
};

using Track = std::vector<TrackEvent>;

// The file's bytes, or one of the encoder's messages.
std::expected<std::vector<std::uint8_t>, std::string> write_midi(const model::Chart& chart, std::uint16_t tempo);

// Sorts by tick, then priority (insertion order among equals), turns ticks
// into deltas and ends the track with an End of Track at `end`, or at the
// last event when that lies later.
Track finish_track(std::vector<TimedEvent> events, std::uint32_t end);

// The "MTrk" chunk of a track, with running status for channel messages.
std::expected<std::vector<std::uint8_t>, std::string> encode_track(const Track& track);

}  // namespace exporting::midi
