// The measure reader: the children of one "measure" element of one part
// become the notes, rests, bar line, repeats, ending, section label and
// review notes of one bar, and its chord symbols go into the bar's ChordMap.
// Every onset and length must land exactly on the 480-tick grid; nothing is
// rounded.
//
// Several parts write into the same bar: notes and rests add up, and the
// ending, label and chord symbols must agree.
//
// Strict mode returns the first failure. Lenient mode (scores produced by
// recognition engines) restores the bar to its state before a failing child,
// turns the failure into a review flag of the bar and goes on with the next
// child, the cursor moved as the child would have moved it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "import/musicxml/helpers.h"
#include "model/chart.h"

namespace import::musicxml {

inline constexpr std::uint64_t kMaxImportEvents = 65'536;

// Where one source voice goes: a chart staff (from 0) and a voice slot 0..3.
struct VoiceSlot {
  std::uint64_t staff = 0;
  std::uint8_t slot = 0;

  friend bool operator==(const VoiceSlot&, const VoiceSlot&) = default;
};

// A source voice: staff number from 1 and the voice's identifier text.
struct VoiceKey {
  std::uint64_t staff = 1;
  std::string voice;
};
struct VoiceKeyView {
  std::uint64_t staff = 1;
  std::string_view voice;
};
// By staff number, then by voice text byte by byte.
struct VoiceKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.staff != b.staff) return a.staff < b.staff;
    return std::string_view(a.voice) < std::string_view(b.voice);
  }
};
using VoiceMap = std::map<VoiceKey, VoiceSlot, VoiceKeyLess>;

// The chord symbols of one bar by tick.
using ChordMap = std::map<std::uint32_t, model::Chord>;

// What the measure reader carries from measure to measure of one part.
struct PartState {
  std::optional<Decimal> divisions;
  std::optional<std::uint8_t> open_ending;  // opened by a "start" ending, not yet closed
};

// Reads one measure into `bar` and `chords`. `events` counts the notes and
// rests of the whole import.
std::expected<void, std::string> read_measure(const Node& measure, model::Bar& bar, ChordMap& chords,
                                              const VoiceMap& voices, PartState& part, std::uint32_t bar_ticks,
                                              std::vector<std::string>& warnings, std::uint64_t& events,
                                              bool lenient);

}  // namespace import::musicxml
