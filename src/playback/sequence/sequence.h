// The timed material of one chart: every sounding note on one tick line from
// the start, and one mark per played bar. Built once per playback on the UI
// thread (and once per MIDI export); the audio callback only reads it.
//
//   play_order ........ bar indices as played, repeats and endings unfolded
//   chord_pitches ..... one chord's voicing: a bass and the chord tones
//   Sequence::from_chart  the whole chart in play order, or a bar range once
//
// All three are pure functions of the chart: they never change it, keep no
// state between calls and may run on any thread. Arithmetic saturates, so
// records the model would refuse still give a sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/chart.h"

namespace playback::sequence {

// The chart's bar list, whatever container the model keeps it in.
using Bars = decltype(model::Chart::bars);

// An inclusive pair of bar indices, in either order.
using BarRange = std::pair<std::uint64_t, std::uint64_t>;

struct NoteEvent {
  std::optional<std::uint64_t> source;  // the staff of a staff note; none for a chord tone
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // never past the sequence's length
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;  // 1..127

  friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

struct BarMark {
  std::uint64_t bar = 0;  // index into the chart's bars
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t beat = 0;  // ticks per metronome beat

  friend bool operator==(const BarMark&, const BarMark&) = default;
};

struct Sequence {
  std::vector<NoteEvent> events;  // by start; equal starts in the order they were made
  std::vector<BarMark> bars;      // in play order, contiguous from tick 0
  std::uint32_t length = 0;       // the sum of the marks' lengths

  // Without a range, the whole chart in play order; with one, the bars from
  // the smaller to the larger index once each, ignoring repeats and endings.
  static Sequence from_chart(const model::Chart& chart, std::optional<BarRange> range);

  friend bool operator==(const Sequence&, const Sequence&) = default;
};

std::vector<std::uint64_t> play_order(const Bars& bars);

// Ascending MIDI pitches without repeats; empty for "none".
std::vector<std::uint8_t> chord_pitches(const model::Chord& chord);

}  // namespace playback::sequence
