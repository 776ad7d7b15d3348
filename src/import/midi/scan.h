// What reading a Standard MIDI File collects for the chart: the finished
// notes, the signature events, the resolution, the end of the music, the
// title and what was dropped. Ticks here are the file's own ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace import::midi {

// One finished note.
struct RawNote {
  std::uint64_t track = 0;  // 0-based position of its track chunk
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // above start
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;  // 1 to 127

  friend bool operator==(const RawNote&, const RawNote&) = default;
};

struct MeterEvent {
  std::uint64_t tick = 0;
  std::uint8_t numerator = 4;    // 1 to 32
  std::uint8_t denominator = 4;  // 1 to 32, the value rather than its power of two

  friend bool operator==(const MeterEvent&, const MeterEvent&) = default;
};

struct KeyEvent {
  std::uint64_t tick = 0;
  std::int8_t fifths = 0;  // -7 to 7
  bool minor = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct MidiScan {
  std::vector<RawNote> notes;  // in the order they were finished
  std::vector<MeterEvent> meters;  // in file order
  std::vector<KeyEvent> keys;      // in file order
  std::uint16_t ppq = 480;         // ticks per quarter note, 1 to 32767
  std::uint64_t last_end = 0;      // the latest end-of-track tick
  std::optional<std::string> title;
  // What the chart does not keep, for the review warnings.
  bool tempo = false;
  bool performance = false;  // controllers, programs, aftertouch
  bool sustain = false;
  bool text = false;
  bool system_exclusive = false;
  bool all_notes_off = false;
  std::uint64_t ignored_note_offs = 0;

  friend bool operator==(const MidiScan&, const MidiScan&) = default;
};

}  // namespace import::midi
