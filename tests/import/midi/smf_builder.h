// Standard MIDI Files built byte by byte for tests, benchmarks and fuzz seeds.
//
//   midi_fixture::file(1, 480, {midi_fixture::Track().name(0, "Tune").on(0, 60).off(480, 60).end()})
//
// Every helper writes exactly the bytes it says; nothing is checked, so a
// test can build a broken file as easily as a good one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace midi_fixture {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
inline Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

// A variable-length quantity in the fewest bytes.
inline Bytes vlq(std::uint32_t v) {
  Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The data of one track chunk, event by event.
class Track {
 public:
  Bytes data;

  // Bytes as they are, with no delta time.
  Track& raw(std::initializer_list<int> bytes) {
    for (int b : bytes) data.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  Track& raw(const Bytes& bytes) {
    append(data, bytes);
    return *this;
  }
  // A delta time followed by the event's bytes (a status byte, or data bytes
  // under running status).
  Track& event(std::uint32_t delta, std::initializer_list<int> bytes) {
    append(data, vlq(delta));
    return raw(bytes);
  }
  Track& on(std::uint32_t delta, int key, int velocity = 100, int channel = 0) {
    return event(delta, {0x90 | channel, key, velocity});
  }
  Track& off(std::uint32_t delta, int key, int channel = 0) { return event(delta, {0x80 | channel, key, 64}); }
  Track& cc(std::uint32_t delta, int controller, int value, int channel = 0) {
    return event(delta, {0xB0 | channel, controller, value});
  }
  Track& bend(std::uint32_t delta, int value, int channel = 0) {
    return event(delta, {0xE0 | channel, value & 0x7F, (value >> 7) & 0x7F});
  }
  Track& meta(std::uint32_t delta, int type, const Bytes& payload) {
    append(data, vlq(delta));
    raw({0xFF, type});
    append(data, vlq(static_cast<std::uint32_t>(payload.size())));
    return raw(payload);
  }
  Track& sysex(std::uint32_t delta, const Bytes& payload) {
    append(data, vlq(delta));
    raw({0xF0});
    append(data, vlq(static_cast<std::uint32_t>(payload.size())));
    return raw(payload);
  }
  Track& name(std::uint32_t delta, std::string_view s) { return meta(delta, 0x03, text(s)); }
  Track& tempo(std::uint32_t delta, std::uint32_t micros) {
    return meta(delta, 0x51, {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                              static_cast<std::uint8_t>(micros)});
  }
  Track& time_signature(std::uint32_t delta, int numerator, int power) {
    return meta(delta, 0x58, {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(power), 24, 8});
  }
  Track& key_signature(std::uint32_t delta, int fifths, bool minor = false) {
    return meta(delta, 0x59, {static_cast<std::uint8_t>(fifths), static_cast<std::uint8_t>(minor ? 1 : 0)});
  }
  Track& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }

  // "MTrk", the length and the data.
  Bytes chunk() const {
    Bytes out = text("MTrk");
    append(out, be32(static_cast<std::uint32_t>(data.size())));
    append(out, data);
    return out;
  }
};

// "MThd" with a 6-byte header (plus `extra` zero bytes counted in its length).
inline Bytes header(int format, int tracks, std::uint16_t division, std::uint32_t extra = 0) {
  Bytes out = text("MThd");
  append(out, be32(6 + extra));
  append(out, be16(static_cast<std::uint16_t>(format)));
  append(out, be16(static_cast<std::uint16_t>(tracks)));
  append(out, be16(division));
  out.insert(out.end(), extra, 0);
  return out;
}

// A header declaring as many tracks as are given, then their chunks.
inline Bytes file(int format, std::uint16_t division, std::initializer_list<Track> tracks) {
  Bytes out = header(format, static_cast<int>(tracks.size()), division);
  for (const Track& t : tracks) append(out, t.chunk());
  return out;
}

}  // namespace midi_fixture
