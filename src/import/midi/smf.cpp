/*
 * Decodes a MIDI file by cutting views off the front of the bytes still unread. parse checks the
 * header and gives what follows it to Tracks, whose next returns one track payload per call. A
 * TrackReader built over such a payload then yields one event per call. The unread rest is the
 * state carried between calls, joined in TrackReader by the running status. The byte helpers index
 * without checking, so their callers test the size first.
 */
#include "import/midi/smf.h"

#include <algorithm>

namespace smf {

namespace {

// Needs at least four bytes. Each is widened before its shift, because a byte promotes to int and
// a high one shifted by 24 would not fit there.
std::uint32_t be32(Bytes b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
std::uint16_t be16(Bytes b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

// Compares as many bytes as the type has, so the chunk must be at least that long; both callers
// check this beforehand.
bool has_type(Bytes chunk, std::string_view type) {
  return std::equal(type.begin(), type.end(), chunk.begin(), [](char c, std::uint8_t b) {
    return static_cast<std::uint8_t>(c) == b;
  });
}

std::unexpected<std::string> malformed() { return std::unexpected(std::string(kMalformedEvent)); }

// Payload sizes SMF 1.0 fixes for the meta events whose fields are decoded;
// -1 for free-form ones. A sequence number may also be empty.
int fixed_meta_size(std::uint8_t type) {
  switch (type) {
    case meta::kSequenceNumber: return 2;
    case meta::kChannelPrefix:
    case meta::kPort: return 1;
    case meta::kEndOfTrack: return 0;
    case meta::kTempo: return 3;
    case meta::kSmpteOffset: return 5;
    case meta::kTimeSignature: return 4;
    case meta::kKeySignature: return 2;
    default: return -1;
  }
}

bool meta_size_ok(std::uint8_t type, std::size_t size) {
  const int fixed = fixed_meta_size(type);
  if (fixed < 0) return true;
  return size == static_cast<std::size_t>(fixed) || (type == meta::kSequenceNumber && size == 0);
}

}  // namespace

// --- Header and chunks ----------------------------------------------------------------

std::expected<File, std::string> parse(Bytes file) {
  const auto invalid = [] { return std::unexpected(std::string(kInvalidHeader)); };
  // 14 is the 8-byte chunk head plus six bytes of fields. Testing it first keeps the reads below
  // in bounds and the subtraction of 8 from going under zero.
  if (file.size() < 14 || !has_type(file, "MThd")) return invalid();
  const std::uint32_t length = be32(file.subspan(4));
  if (length < 6 || length > file.size() - 8) return invalid();
  const Bytes fields = file.subspan(8, 6);

  File out;
  const std::uint16_t format = be16(fields);
  if (format > 2) return invalid();
  out.header.format = static_cast<Format>(format);
  out.header.track_count = be16(fields.subspan(2));
  const std::uint16_t division = be16(fields.subspan(4));
  // For example, 0xE728 has the high byte 0xE7, which is -25 as a signed byte: 25 frames per
  // second, with 0x28 or 40 ticks per frame.
  if (division & 0x8000) {
    // The high byte is the frame rate as a negative number.
    const int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) return invalid();
    out.header.timing = {Timing::Timecode, 0, static_cast<std::uint8_t>(fps),
                         static_cast<std::uint8_t>(division & 0xFF)};
  } else {
    out.header.timing = {Timing::Metrical, division, 0, 0};
  }
  // Skips the declared length rather than six bytes, so a longer header is accepted and its extra
  // bytes are passed over.
  out.tracks = Tracks(file.subspan(8 + std::size_t{length}));
  return out;
}

std::optional<std::expected<Bytes, std::string>> Tracks::next() {
  while (!rest_.empty()) {
    if (rest_.size() < 8) {
      // Emptying the rest makes the next call report the end, so a broken chunk is reported once
      // and a caller's loop terminates.
      rest_ = {};
      return std::unexpected(std::string("malformed midi: incomplete chunk header"));
    }
    const std::uint32_t length = be32(rest_.subspan(4));
    if (length > rest_.size() - 8) {
      rest_ = {};
      return std::unexpected(std::string("malformed midi: chunk runs past the end of the file"));
    }
    const Bytes chunk = rest_.subspan(0, 8 + std::size_t{length});
    // Moves on before the type is tested, so a chunk of another type is already behind when the
    // loop repeats.
    rest_ = rest_.subspan(chunk.size());
    if (has_type(chunk, "MTrk")) return chunk.subspan(8);
  }
  return std::nullopt;
}

// --- Events -------------------------------------------------------------------------

std::optional<std::uint32_t> read_vlq(Bytes& bytes) {
  // Seven bits per byte, highest first: 81 48 gives (1 << 7) | 0x48, or 200. Four bytes make at
  // most 28 bits, so the value cannot overflow.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      bytes = bytes.subspan(i + 1);
      return value;
    }
  }
  // The input ended early or the fourth byte still asked for another; `bytes` is left unmoved.
  return std::nullopt;
}

// Call only while at_end is false: with no bytes left, the missing delta counts as a malformed
// event.
std::expected<TrackEvent, std::string> TrackReader::next() {
  TrackEvent out;
  const auto delta = read_vlq(rest_);
  if (!delta || rest_.empty()) return malformed();
  out.delta = *delta;
  Event& e = out.event;

  std::uint8_t status = rest_[0];
  if (status & 0x80) {
    rest_ = rest_.subspan(1);
  } else if (running_) {
    status = *running_;  // the byte read is the first data byte
  } else {
    return malformed();
  }

  if (status < 0xF0) {
    running_ = status;
    // Relies on the order of EventKind: 0x93 gives 9 - 8 = 1, NoteOn, on channel 3.
    e.kind = static_cast<EventKind>((status >> 4) - 8);
    e.channel = status & 0x0F;
    const bool one_byte = e.kind == EventKind::ProgramChange || e.kind == EventKind::ChannelAftertouch;
    const std::size_t n = one_byte ? 1 : 2;
    if (rest_.size() < n) return malformed();
    for (std::size_t i = 0; i < n; ++i) {
      if (rest_[i] & 0x80) return malformed();
    }
    e.data1 = rest_[0];
    if (!one_byte) e.data2 = rest_[1];
    // The low seven bits come first: 00 40 gives 0x40 << 7 = 8192, the centre.
    if (e.kind == EventKind::PitchBend) e.bend = static_cast<std::uint16_t>(e.data1 | (e.data2 << 7));
    rest_ = rest_.subspan(n);
    return out;
  }

  // System-exclusive, escape and meta events; SMF 1.0 lets them cancel
  // running status.
  running_.reset();
  if (status == 0xFF) {
    if (rest_.empty()) return malformed();
    e.kind = EventKind::Meta;
    e.meta_type = rest_[0];
    rest_ = rest_.subspan(1);
  } else if (status == 0xF0 || status == 0xF7) {
    e.kind = status == 0xF0 ? EventKind::SysEx : EventKind::Escape;
  } else {
    return malformed();  // system common and real-time messages have no place in a file
  }
  const auto length = read_vlq(rest_);
  if (!length || *length > rest_.size()) return malformed();
  e.data = rest_.subspan(0, *length);
  rest_ = rest_.subspan(*length);
  if (e.kind == EventKind::Meta && !meta_size_ok(e.meta_type, e.data.size())) return malformed();
  return out;
}

// Check is_meta first, since the bytes are indexed unchecked. 07 A1 20 gives 500,000.
std::uint32_t Event::tempo() const {
  return (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
}

TimeSignature Event::time_signature() const { return {data[0], data[1], data[2], data[3]}; }

KeySignature Event::key_signature() const { return {static_cast<std::int8_t>(data[0]), data[1] != 0}; }

}  // namespace smf
