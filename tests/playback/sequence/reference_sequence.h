// A plain reading of how a sequence is built, step by step, with none of the
// shortcuts of the real one (no prepared bars, merged emission or forgotten
// ties): the differential test compares the two on many charts.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "playback/sequence/sequence.h"

namespace playback_test {

// Holds a 64-bit sum to the 32-bit tick range: 4294967295 + 10 comes out as 4294967295 where a
// plain cast would wrap to 9. The additions below are made in 64 bits first for this reason.
inline std::uint32_t saturate(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

inline playback::sequence::Sequence reference_sequence(const model::Chart& chart,
                                                       std::optional<playback::sequence::BarRange> range) {
  using namespace playback::sequence;
  std::vector<std::uint64_t> order;
  if (range) {
    const std::uint64_t lo = std::min(range->first, range->second), hi = std::max(range->first, range->second);
    // The two ends may come in either order and both are played. The guard keeps the largest index
    // from wrapping to 0 when 1 is added, and a range that begins past the last bar leaves the
    // order empty.
    const std::uint64_t end = std::min<std::uint64_t>(chart.bars.size(), hi == UINT64_MAX ? hi : hi + 1);
    for (std::uint64_t i = lo; i < end; ++i) order.push_back(i);
  } else {
    order = play_order(chart.bars);
  }
  Sequence s;
  // Dynamics and open ties live outside the bar loop, so they carry over bar lines and into repeat
  // passes. A tie holds an index into the events, which stays valid while they grow; sorting has
  // to wait until the last bar is done.
  std::map<std::uint64_t, int> dynamics;
  std::map<std::tuple<std::uint64_t, int, int>, std::size_t> ties;
  std::uint64_t t = 0;
  for (std::uint64_t index : order) {
    const model::Bar& bar = chart.bars[index];
    std::optional<notation::TimeSignature> meter;
    // Looks for the meter backwards in chart order, not play order: a bar replayed after a later
    // meter change keeps its own meter.
    for (std::uint64_t i = index + 1; i-- > 0;) {
      if (chart.bars[i].notation.signatures.meter) {
        meter = chart.bars[i].notation.signatures.meter;
        break;
      }
    }
    if (!meter) meter = notation::TimeSignature::parse(chart.meter);
    std::uint32_t length = 0, beat = 480;
    // A denominator of 0 enters neither branch, so the bar keeps length 0 and a beat of 480.
    if (meter && meter->denominator != 0) {
      // 1920 ticks make a whole note: 6/8 gives 6 * 1920 / 8 = 1440 with a beat of 240 * 3 = 720,
      // while 3/8 keeps its beat of 240.
      length = meter->numerator * 1920u / meter->denominator;
      beat = 1920u / meter->denominator;
      if (meter->numerator > 5 && meter->numerator % 3 == 0 && meter->denominator == 8) beat *= 3;
    } else if (!meter) {
      const double ticks = std::round(chart.beatsPerBar * 480.0);
      // NaN and negative values fail the comparison and give 0. The cap comes before the cast
      // because converting a double that does not fit is undefined.
      length = ticks > 0 ? saturate(ticks >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint64_t>(ticks)) : 0;
    }
    const std::uint32_t bar_start = saturate(t);
    s.bars.push_back({index, bar_start, length, beat});

    const auto& chords = bar.varovi;
    auto onset_of = [&](std::size_t i) -> std::uint64_t {
      if (i == chords.size()) return length;
      if (chords[i].start) return *chords[i].start;
      std::size_t p = 0, n = chords.size();
      std::uint64_t sp = 0, sn = length;
      for (std::size_t k = 0; k < i; ++k) {
        if (chords[k].start) p = k, sp = *chords[k].start;
      }
      for (std::size_t k = chords.size(); k-- > i + 1;) {
        if (chords[k].start) n = k, sn = *chords[k].start;
      }
      // Spreads the chords evenly between the nearest anchors, rounded to the nearest tick: three
      // chords in 1000 ticks start at 0, 1001 / 3 = 333 and 2001 / 3 = 667. Anchors out of order
      // give a span of 0.
      const std::uint64_t k = n - p, span = sn >= sp ? sn - sp : 0;
      return sp + ((i - p) * span + k / 2) / k;
    };
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const auto pitches = chord_pitches(chords[i]);
      for (std::size_t p = 0; p < pitches.size(); ++p) {
        s.events.push_back({std::nullopt, saturate(t + saturate(onset_of(i))), saturate(t + saturate(onset_of(i + 1))),
                            pitches[p], static_cast<std::uint8_t>(p == 0 ? 72 : 58)});
      }
    }

    std::vector<notation::MidiNote> notes = bar.notation.notes;
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
      return std::tie(a.start, a.staff, a.voice, a.pitch) < std::tie(b.start, b.staff, b.voice, b.pitch);
    });
    for (const notation::MidiNote& n : notes) {
      static const std::map<std::string, int> kDynamics = {{"pp", 40}, {"p", 56}, {"mp", 73},
                                                            {"mf", 89}, {"f", 105}, {"ff", 119}};
      if (auto d = kDynamics.find(n.dynamic.str()); d != kDynamics.end()) dynamics[n.staff] = d->second;
      int velocity = dynamics.count(n.staff) ? dynamics[n.staff] : n.velocity;
      const std::uint64_t len = n.duration.ticks();
      const std::uint64_t onset = saturate(t + n.start);
      std::uint64_t end = saturate(t + saturate(std::uint64_t{n.start} + len));
      if (!n.tie) {
        if (n.articulation == "accent") {
          velocity = std::min(velocity + 17, 127);
        } else if (n.articulation == "marcato") {
          velocity = std::min(velocity + 23, 127);
          end = saturate(onset + 3 * len / 4);
        } else if (n.articulation == "staccato") {
          end = saturate(onset + len / 2);
        } else if (n.slur) {
          end = saturate(end + 12);
        }
      }
      const auto key = std::make_tuple(n.staff, int{n.voice}, int{n.pitch});
      // The open tie is used up whether or not it meets this note. Only an exact meeting extends
      // the earlier event, which keeps its first velocity.
      if (auto open = ties.find(key); open != ties.end()) {
        const std::size_t at = open->second;
        ties.erase(open);
        if (s.events[at].end == onset) {
          s.events[at].end = static_cast<std::uint32_t>(end);
          if (n.tie) ties[key] = at;
          continue;
        }
      }
      s.events.push_back({n.staff, static_cast<std::uint32_t>(onset), static_cast<std::uint32_t>(end), n.pitch,
                          static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))});
      if (n.tie) ties[key] = s.events.size() - 1;
    }
    t = saturate(t + length);
  }
  s.length = saturate(t);
  // Clipping comes before the erase: an event that starts past the end of the sequence then ends
  // before it starts and is dropped, while one of length 0 stays.
  for (auto& e : s.events) e.end = std::min(e.end, s.length);
  std::stable_sort(s.events.begin(), s.events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  std::erase_if(s.events, [](const auto& e) { return e.end < e.start; });
  return s;
}

}  // namespace playback_test
