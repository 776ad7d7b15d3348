// Standard MIDI Files (SMF 1.0): the header chunk, the track chunks and the
// events of a track, read one at a time with running status.
//
// Nothing here decides what an event means for a chart; the MIDI import does.
// Lengths are checked against the bytes left before they are used, and
// nothing is allocated: tracks and event payloads are views into the file.
//
// Failures are one-line descriptions: "invalid midi: invalid midi header"
// for a header chunk this parser cannot read, "malformed midi: malformed
// event" for any event it cannot decode, "malformed midi: {}" for a broken
// chunk sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace smf {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::string_view kInvalidHeader = "invalid midi: invalid midi header";
inline constexpr std::string_view kMalformedEvent = "malformed midi: malformed event";

// --- Header ----------------------------------------------------------------------

enum class Format : std::uint8_t {
  SingleTrack = 0,  // format 0
  Parallel = 1,     // format 1: tracks played together
  Sequential = 2,   // format 2: independent sequences
};

struct Timing {
  enum Kind : std::uint8_t { Metrical, Timecode };
  Kind kind = Metrical;
  std::uint16_t ticks_per_quarter = 0;  // Metrical: 15 bits, 0 possible
  std::uint8_t frames_per_second = 0;   // Timecode: 24, 25, 29 (drop frame) or 30
  std::uint8_t ticks_per_frame = 0;     // Timecode

  friend bool operator==(const Timing&, const Timing&) = default;
};

struct Header {
  Format format = Format::SingleTrack;
  std::uint16_t track_count = 0;  // as declared
  Timing timing;
};

// --- Track chunks ------------------------------------------------------------------

// The "MTrk" chunks after the header, in file order. Chunks of other types
// are skipped, as SMF 1.0 asks of readers.
class Tracks {
 public:
  Tracks() = default;
  explicit Tracks(Bytes rest) : rest_(rest) {}

  // The next track chunk's data, none at the end of the file, or a
  // description of a chunk that runs past the end.
  std::optional<std::expected<Bytes, std::string>> next();

 private:
  Bytes rest_;
};

struct File {
  Header header;
  Tracks tracks;
};

// Reads the header chunk; the tracks are handed out one by one.
std::expected<File, std::string> parse(Bytes file);

// --- Events ----------------------------------------------------------------------

enum class EventKind : std::uint8_t {
  // Channel messages.
  NoteOff,
  NoteOn,
  PolyAftertouch,
  ControlChange,
  ProgramChange,
  ChannelAftertouch,
  PitchBend,
  // F0 and F7 events.
  SysEx,
  Escape,
  // FF events; `meta_type` tells which.
  Meta,
};

namespace meta {
inline constexpr std::uint8_t kSequenceNumber = 0x00;
inline constexpr std::uint8_t kText = 0x01;
inline constexpr std::uint8_t kCopyright = 0x02;
inline constexpr std::uint8_t kTrackName = 0x03;
inline constexpr std::uint8_t kInstrumentName = 0x04;
inline constexpr std::uint8_t kLyric = 0x05;
inline constexpr std::uint8_t kMarker = 0x06;
inline constexpr std::uint8_t kCuePoint = 0x07;
inline constexpr std::uint8_t kProgramName = 0x08;
inline constexpr std::uint8_t kDeviceName = 0x09;
inline constexpr std::uint8_t kChannelPrefix = 0x20;
inline constexpr std::uint8_t kPort = 0x21;
inline constexpr std::uint8_t kEndOfTrack = 0x2F;
inline constexpr std::uint8_t kTempo = 0x51;
inline constexpr std::uint8_t kSmpteOffset = 0x54;
inline constexpr std::uint8_t kTimeSignature = 0x58;
inline constexpr std::uint8_t kKeySignature = 0x59;
inline constexpr std::uint8_t kSequencerSpecific = 0x7F;
}  // namespace meta

struct TimeSignature {
  std::uint8_t numerator = 4;
  std::uint8_t denominator_power = 2;  // the denominator is 2 to this power
  std::uint8_t clocks_per_click = 24;
  std::uint8_t thirty_seconds_per_quarter = 8;
};

struct KeySignature {
  std::int8_t fifths = 0;  // sharps above 0, flats below
  bool minor = false;
};

// One decoded event. Channel messages fill `channel` and the data fields;
// F0, F7 and FF events fill `data` (and `meta_type`). Fixed-size meta events
// have been checked for their size, so the accessors below cannot fail.
struct Event {
  EventKind kind = EventKind::Meta;
  std::uint8_t channel = 0;    // 0 to 15
  std::uint8_t data1 = 0;      // key, controller, program or channel pressure
  std::uint8_t data2 = 0;      // velocity, controller value or key pressure
  std::uint16_t bend = 8192;   // pitch bend, 0 to 16383, centre 8192
  std::uint8_t meta_type = 0;  // meta events
  Bytes data;                  // system-exclusive, escape and meta payloads

  bool is_meta(std::uint8_t type) const { return kind == EventKind::Meta && meta_type == type; }
  std::uint32_t tempo() const;  // microseconds per quarter note
  TimeSignature time_signature() const;
  KeySignature key_signature() const;
};

struct TrackEvent {
  std::uint32_t delta = 0;  // ticks since the previous event of the track
  Event event;
};

// Reads one track's events in order. The running status starts empty and is
// set by every channel message; system-exclusive and meta events cancel it.
class TrackReader {
 public:
  explicit TrackReader(Bytes track) : rest_(track) {}

  bool at_end() const { return rest_.empty(); }
  std::size_t remaining() const { return rest_.size(); }
  // The next event, or kMalformedEvent; after a failure the reader is not
  // used again.
  std::expected<TrackEvent, std::string> next();

 private:
  Bytes rest_;
  std::optional<std::uint8_t> running_;
};

// Reads a variable-length quantity of at most 4 bytes from the front of
// `bytes` and drops what it read.
std::optional<std::uint32_t> read_vlq(Bytes& bytes);

}  // namespace smf
