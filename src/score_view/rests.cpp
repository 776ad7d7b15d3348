// rest_choices, fill_rests ..................... the rest decomposition
// clef/key/time_in_force, signature_walk ........ settings in force
// signature_changes_at, signatures_in_force ..... what a measure header shows
#include "score_view/rests.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace score_view {

using notation::Clef;
using notation::NoteDuration;
using notation::TimeSignature;

// --- Rest decomposition ----------------------------------------------------------------

namespace {

using D = NoteDuration;
// Longest first. build_rest_choices keeps the earlier value when two need equally many rests, so
// this order settles ties: a gap of five quarters starts with the whole rest (whole and quarter),
// not the dotted half (dotted half and half).
constexpr D kRestOrder[] = {D::DottedWhole,  D::Whole,         D::DottedHalf,    D::TripletWhole,
                            D::Half,         D::DottedQuarter, D::TripletHalf,   D::Quarter,
                            D::DottedEighth, D::TripletQuarter, D::Eighth,       D::DottedSixteenth,
                            D::TripletEighth, D::Sixteenth,    D::DottedThirtySecond, D::TripletSixteenth,
                            D::ThirtySecond, D::TripletThirtySecond};

using Table = std::array<std::optional<NoteDuration>, kRestChoiceCount>;

// Finds, for each length in units of 10 ticks, the fewest rests that add up to it exactly. A
// length costs one rest more than what remains after its first rest, so lengths are filled upwards
// and the remainder is already solved.
Table build_rest_choices() {
  constexpr unsigned kInfinite = std::numeric_limits<unsigned>::max();
  std::array<unsigned, kRestChoiceCount> cost;
  cost.fill(kInfinite);
  cost[0] = 0;
  Table table{};
  for (std::size_t len = 1; len < kRestChoiceCount; ++len) {
    for (NoteDuration v : kRestOrder) {
      const std::size_t units = v.ticks() / 10;
      // Both tests guard unsigned arithmetic: a value longer than len would wrap the index, and
      // kInfinite + 1 would wrap to 0 and win as the cheapest.
      if (units > len || cost[len - units] == kInfinite) continue;
      if (cost[len - units] + 1 < cost[len]) {
        cost[len] = cost[len - units] + 1;
        table[len] = v;
      }
    }
  }
  return table;
}

// The range test must come before the lookup. Length 0 is not representable, since its entry stays
// empty.
bool representable(std::uint32_t ticks) {
  return ticks % 10 == 0 && ticks / 10 < kRestChoiceCount && rest_choices()[ticks / 10].has_value();
}

}  // namespace

const Table& rest_choices() {
  static std::once_flag once;
  static Table table;
  // Read on every gap of every measure: after the first build the flag
  // alone answers, without the once-call.
  static std::atomic<bool> built{false};
  // Acquire pairs with the release store below: a thread that reads true also sees the finished
  // table.
  if (built.load(std::memory_order_acquire)) return table;
  std::call_once(once, [] {
    table = build_rest_choices();
    built.store(true, std::memory_order_release);
  });
  return table;
}

namespace detail {
bool rest_representable(std::uint32_t ticks) { return representable(ticks); }
// each_rest tests a length before splitting it, and what remains after a first rest has an entry
// too, so getting here means a broken table. abort ends the program where assert is compiled out.
void missing_rest() {
  assert(false && "validated rest decomposition");
  std::abort();
}
}  // namespace detail

// With a quarter as the beat, a gap from the middle of beat one to the end of beat two gives an
// eighth rest, then a quarter rest.
RestList fill_rests(std::uint32_t from, std::uint32_t to, std::uint32_t beat) {
  RestList out;
  each_rest(from, to, beat, [&](std::uint32_t start, NoteDuration v) { out.push_back({start, v}); });
  return out;
}

// --- Settings in force -------------------------------------------------------------------

Clef clef_in_force(const model::Chart& chart, std::size_t m, std::size_t k) {
  const auto& staves = chart.notation.staves;
  if (k >= staves.size()) return Clef::Treble;
  const std::size_t through = m < chart.bars.size() ? m + 1 : chart.bars.size();
  // Searches backwards so the latest change wins; testing before the decrement lets the unsigned
  // index stop at 0.
  for (std::size_t i = through; i-- > 0;) {
    const auto& clefs = chart.bars[i].notation.signatures.clefs;
    if (auto it = clefs.find(k); it != clefs.end()) return it->second;
  }
  return staves[k].clef;
}

std::int8_t key_in_force(const model::Chart& chart, std::size_t m, std::size_t k) { return chart.key_at(m, k); }

std::optional<TimeSignature> time_in_force(const model::Chart& chart, std::size_t m) {
  return chart.time_signature_at(m);
}

// Carries the settings forward from the chart's defaults and copies them into a measure's entry
// once that measure's own changes are applied.
std::vector<MeasureSignatures> signature_walk(const model::Chart& chart) {
  const std::size_t staves = chart.notation.staves.size();
  std::vector<MeasureSignatures> walk(chart.bars.size());
  std::vector<Clef> clefs(staves);
  for (std::size_t k = 0; k < staves; ++k) clefs[k] = chart.notation.staves[k].clef;
  std::vector<std::int8_t> keys(staves, chart.notation.key.fifths);
  std::int8_t global = chart.notation.key.fifths;
  std::optional<TimeSignature> time = TimeSignature::parse(chart.meter);
  for (std::size_t m = 0; m < chart.bars.size(); ++m) {
    const notation::SignatureChanges& c = chart.bars[m].notation.signatures;
    if (c.meter) time = c.meter;
    if (c.key) global = c.key->fifths;
    for (std::size_t k = 0; k < staves; ++k) {
      // The measure's key resets the staff before the staff's own key is applied. With two staves,
      // key 2 and a staff key of -1 on staff 1 give 2 and -1; a later bar with key 0 alone sets
      // both to 0.
      if (c.key) keys[k] = c.key->fifths;
      if (auto it = c.staffKeys.find(k); it != c.staffKeys.end()) keys[k] = it->second.fifths;
      if (auto it = c.clefs.find(k); it != c.clefs.end()) clefs[k] = it->second;
    }
    walk[m] = {clefs, keys, global, time};
  }
  return walk;
}

// --- Measure headers ---------------------------------------------------------------------

namespace {

// Where the settings come from: the chart's queries or a finished walk.
struct FromChart {
  const model::Chart& chart;
  Clef clef(std::size_t m, std::size_t k) const { return clef_in_force(chart, m, k); }
  std::int8_t key(std::size_t m, std::size_t k) const { return key_in_force(chart, m, k); }
  std::optional<TimeSignature> time(std::size_t m) const { return time_in_force(chart, m); }
};

// Holds the walk by reference, so the walk must outlive it. A measure past the end gives treble,
// key 0 and no time; a staff past the list takes the measure's global key.
struct FromWalk {
  const std::vector<MeasureSignatures>& walk;
  Clef clef(std::size_t m, std::size_t k) const {
    if (m >= walk.size()) return Clef::Treble;
    return k < walk[m].clefs.size() ? walk[m].clefs[k] : Clef::Treble;
  }
  std::int8_t key(std::size_t m, std::size_t k) const {
    if (m >= walk.size()) return 0;
    return k < walk[m].keys.size() ? walk[m].keys[k] : walk[m].global_key;
  }
  std::optional<TimeSignature> time(std::size_t m) const {
    return m < walk.size() ? walk[m].time : std::nullopt;
  }
};

template <class Source>
ChangeFlags changes(const Source& s, std::size_t m, std::size_t k, bool at_system_start) {
  // Tested before m == 0, so the first measure also shows its full header at a system start.
  if (at_system_start) return {true, true, true};
  if (m == 0) return {};
  return {s.clef(m, k) != s.clef(m - 1, k), s.key(m, k) != s.key(m - 1, k), s.time(m) != s.time(m - 1)};
}

// Base step for key signatures, not for the staff's lines: treble 30 is the bottom line E4, but
// bass 16 and alto 23 lie below theirs. With these the shared offsets fit: the first sharp, at +8,
// is F5 (38), F3 (24) and F4 (31).
int clef_base(Clef c) {
  switch (c.value) {
    case Clef::Bass: return 16;
    case Clef::Alto: return 23;
    case Clef::Treble: break;
  }
  return 30;
}

constexpr int kFlatOffsets[7] = {4, 7, 3, 6, 2, 5, 1};
constexpr int kSharpOffsets[7] = {8, 5, 9, 6, 3, 7, 4};

int accidental_step(int base, int fifths, int i) {
  return base + (fifths < 0 ? kFlatOffsets[i] : kSharpOffsets[i]);
}

// Lists naturals for the accidentals of the previous measure's key that no longer hold, then the
// accidentals of the new key. From 4 sharps to 2 this gives naturals for i = 2 and 3, then two
// sharps; from 3 sharps to 2 flats, three naturals, then two flats.
template <class Source>
std::vector<KeySignatureEntry> key_entries(const Source& s, std::size_t m, std::size_t k) {
  const int base = clef_base(s.clef(m, k));
  const int key = s.key(m, k);
  std::vector<KeySignatureEntry> out;
  if (m > 0) {
    const int old = s.key(m - 1, k);
    if (old != key) {
      const int a = std::min(std::abs(old), 7);
      const bool same_sign = key != 0 && (key < 0) == (old < 0);
      for (int i = same_sign ? std::abs(key) : 0; i < a; ++i) {
        out.push_back({static_cast<std::int16_t>(accidental_step(base, old, i)), 0});
      }
    }
  }
  const int count = std::min(std::abs(key), 7);
  for (int i = 0; i < count; ++i) {
    out.push_back({static_cast<std::int16_t>(accidental_step(base, key, i)), static_cast<std::int8_t>(key < 0 ? -1 : 1)});
  }
  return out;
}

}  // namespace

ChangeFlags signature_changes_at(const model::Chart& chart, std::size_t m, std::size_t k, bool at_system_start) {
  return changes(FromChart{chart}, m, k, at_system_start);
}

std::vector<KeySignatureEntry> signatures_in_force(const model::Chart& chart, std::size_t m, std::size_t k) {
  return key_entries(FromChart{chart}, m, k);
}

// Counts what key_entries would list, so the two must change together. From 2 sharps to 4, first
// is 4 and a is 2: nothing is cancelled, and the test before the subtraction keeps a negative
// difference out of the unsigned count.
std::size_t key_signature_length(const std::vector<MeasureSignatures>& walk, std::size_t m, std::size_t k) {
  const FromWalk s{walk};
  const int key = s.key(m, k);
  std::size_t count = static_cast<std::size_t>(std::min(std::abs(key), 7));
  if (m > 0) {
    const int old = s.key(m - 1, k);
    if (old != key) {
      const int a = std::min(std::abs(old), 7);
      const bool same_sign = key != 0 && (key < 0) == (old < 0);
      const int first = same_sign ? std::abs(key) : 0;
      if (a > first) count += static_cast<std::size_t>(a - first);
    }
  }
  return count;
}

ChangeFlags signature_changes_at(const std::vector<MeasureSignatures>& walk, std::size_t m, std::size_t k,
                                 bool at_system_start) {
  return changes(FromWalk{walk}, m, k, at_system_start);
}

std::vector<KeySignatureEntry> signatures_in_force(const std::vector<MeasureSignatures>& walk, std::size_t m,
                                                   std::size_t k) {
  return key_entries(FromWalk{walk}, m, k);
}

}  // namespace score_view
