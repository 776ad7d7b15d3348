// Rest filling and the signatures in force for the score layout.
//
// Silence in a measure is split at every beat and each piece written with the
// fewest rests (`fill_rests`). The clef, key and time signature in force follow
// the chart's measure queries; `SignatureWalk` computes them for every measure
// in one running pass instead of walking from measure 0 per call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/chart.h"
#include "notation/note_value.h"

namespace score_view {

struct RestSlot {
  std::uint32_t start = 0;
  notation::NoteDuration value;
  friend bool operator==(const RestSlot&, const RestSlot&) = default;
};
using RestList = std::vector<RestSlot>;

// Indexed by a length in units of 10 ticks (0 to 15,360 ticks): the first rest
// of the shortest decomposition, or none. Built once, then only read.
inline constexpr std::size_t kRestChoiceCount = 1537;
const std::array<std::optional<notation::NoteDuration>, kRestChoiceCount>& rest_choices();

// Rests covering [from, to) as far as the gap can be written; empty when
// from >= to.
RestList fill_rests(std::uint32_t from, std::uint32_t to, std::uint32_t beat);

// The same rests handed one by one to `out(start, value)`, without a list.
template <class Out>
void each_rest(std::uint32_t from, std::uint32_t to, std::uint32_t beat, Out&& out);

struct KeySignatureEntry {
  std::int16_t step = 0;  // diatonic step, C0 = 0
  std::int8_t kind = 0;   // 0 natural, 1 sharp, -1 flat
  friend bool operator==(const KeySignatureEntry&, const KeySignatureEntry&) = default;
};

struct ChangeFlags {
  bool clef = false, key = false, time = false;
  friend bool operator==(const ChangeFlags&, const ChangeFlags&) = default;
};

notation::Clef clef_in_force(const model::Chart& chart, std::size_t measure, std::size_t staff);
std::int8_t key_in_force(const model::Chart& chart, std::size_t measure, std::size_t staff);
std::optional<notation::TimeSignature> time_in_force(const model::Chart& chart, std::size_t measure);

ChangeFlags signature_changes_at(const model::Chart& chart, std::size_t measure, std::size_t staff,
                                 bool at_system_start);
std::vector<KeySignatureEntry> signatures_in_force(const model::Chart& chart, std::size_t measure,
                                                   std::size_t staff);

// The settings in force at one measure, for every staff of the chart.
struct MeasureSignatures {
  std::vector<notation::Clef> clefs;
  std::vector<std::int8_t> keys;
  std::int8_t global_key = 0;  // for a staff past the chart's staves
  std::optional<notation::TimeSignature> time;
};

// The length of `signatures_in_force` over a walk, without building the list.
std::size_t key_signature_length(const std::vector<MeasureSignatures>& walk, std::size_t measure,
                                 std::size_t staff);

// One pass over the measures: entry m holds the settings in force at m.
std::vector<MeasureSignatures> signature_walk(const model::Chart& chart);

// The same helpers over a walk's results, for callers that lay out a whole chart.
ChangeFlags signature_changes_at(const std::vector<MeasureSignatures>& walk, std::size_t measure,
                                 std::size_t staff, bool at_system_start);
std::vector<KeySignatureEntry> signatures_in_force(const std::vector<MeasureSignatures>& walk,
                                                   std::size_t measure, std::size_t staff);

namespace detail {
bool rest_representable(std::uint32_t ticks);
[[noreturn]] void missing_rest();
}  // namespace detail

template <class Out>
void each_rest(std::uint32_t from, std::uint32_t to, std::uint32_t beat, Out&& out) {
  if (from >= to) return;
  if (beat == 0) beat = notation::TICKS_PER_QUARTER;
  const auto& table = rest_choices();
  std::uint32_t n = from;
  while (n < to) {
    const std::uint32_t e = (n / beat) * beat + beat - n;
    const std::uint32_t f = to - n;
    const std::uint32_t g = e < f ? e : f;
    std::uint32_t end;
    if (detail::rest_representable(g) && (f <= e || detail::rest_representable(f - g))) {
      end = n + g;
    } else if (detail::rest_representable(f)) {
      end = to;
    } else {
      return;
    }
    std::uint32_t c = n;
    while (c < end) {
      const auto& v = table[(end - c) / 10];
      if (!v) detail::missing_rest();
      out(c, *v);
      c += v->ticks();
    }
    n = c;
  }
}

}  // namespace score_view
