// The tick grid and the 18 note values.
//
// A quarter note lasts 480 ticks. Positions and lengths inside a bar are
// unsigned 32-bit tick counts from the start of the bar; onsets lie on a grid
// of 10 ticks. The end of a note is its start plus its length, saturating at
// the largest 32-bit count instead of wrapping.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace notation {

inline constexpr std::uint32_t TICKS_PER_QUARTER = 480;

// start + length, saturating at 4294967295.
constexpr std::uint32_t end_tick(std::uint32_t start, std::uint32_t length) {
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  return length > max - start ? max : start + length;
}

struct NoteDuration {
  // Codes 0-5 plain, 6-11 dotted (3/2), 12-17 triplet (2/3).
  enum Value : std::uint8_t {
    Whole,
    Half,
    Quarter,
    Eighth,
    Sixteenth,
    ThirtySecond,
    DottedWhole,
    DottedHalf,
    DottedQuarter,
    DottedEighth,
    DottedSixteenth,
    DottedThirtySecond,
    TripletWhole,
    TripletHalf,
    TripletQuarter,
    TripletEighth,
    TripletSixteenth,
    TripletThirtySecond,
  };
  static constexpr std::size_t kCount = 18;

  Value value = Quarter;

  constexpr NoteDuration() = default;
  constexpr NoteDuration(Value v) : value(v) {}

  constexpr std::uint8_t code() const { return value; }
  static constexpr std::optional<NoteDuration> from_code(std::uint8_t code) {
    if (code >= kCount) return std::nullopt;
    return NoteDuration(static_cast<Value>(code));
  }

  constexpr std::uint32_t ticks() const {
    const std::uint32_t p = kPlainTicks[value];
    if (value < DottedWhole) return p;
    if (value < TripletWhole) return p + p / 2;
    return p * 2 / 3;
  }
  constexpr NoteDuration base() const { return static_cast<Value>(value % 6); }
  constexpr NoteDuration dotted() const {
    const std::uint32_t p = kPlainTicks[value];
    return *from_ticks(p + p / 2);
  }
  constexpr NoteDuration triplet() const { return *from_ticks(kTripletTicks[value]); }

  // The value whose length is exactly `ticks`.
  static constexpr std::optional<NoteDuration> from_ticks(std::uint32_t ticks) {
    for (Value v : kLongestFirst) {
      if (NoteDuration(v).ticks() == ticks) return NoteDuration(v);
    }
    return std::nullopt;
  }
  // The longest plain value that fits in `remaining` ticks.
  static constexpr std::optional<NoteDuration> largest_fitting(std::uint32_t remaining) {
    for (Value v : {Whole, Half, Quarter, Eighth, Sixteenth, ThirtySecond}) {
      if (NoteDuration(v).ticks() <= remaining) return NoteDuration(v);
    }
    return std::nullopt;
  }

  // The stored name ("dottedQuarter").
  constexpr std::string_view name() const { return kNames[value]; }
  static constexpr std::optional<NoteDuration> from_name(std::string_view name) {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (kNames[i] == name) return NoteDuration(static_cast<Value>(i));
    }
    return std::nullopt;
  }

  friend constexpr bool operator==(NoteDuration a, NoteDuration b) { return a.value == b.value; }

  static constexpr std::array<std::string_view, kCount> kNames = {
      "whole",        "half",          "quarter",          "eighth",          "sixteenth",
      "thirtySecond", "dottedWhole",   "dottedHalf",       "dottedQuarter",   "dottedEighth",
      "dottedSixteenth", "dottedThirtySecond", "tripletWhole", "tripletHalf", "tripletQuarter",
      "tripletEighth", "tripletSixteenth", "tripletThirtySecond"};

 private:
  static constexpr std::uint32_t kPlainTicks[kCount] = {1920, 960, 480, 240, 120, 60, 1920, 960, 480,
                                                       240,  120, 60,  1920, 960, 480, 240, 120, 60};
  static constexpr std::uint32_t kTripletTicks[kCount] = {1280, 640, 320, 160, 80, 40, 1280, 640, 320,
                                                         160,  80,  40,  1280, 640, 320, 160, 80, 40};
  static constexpr Value kLongestFirst[kCount] = {
      DottedWhole,  Whole,          DottedHalf,      TripletWhole,       Half,           DottedQuarter,
      TripletHalf,  Quarter,        DottedEighth,    TripletQuarter,     Eighth,         DottedSixteenth,
      TripletEighth, Sixteenth,     DottedThirtySecond, TripletSixteenth, ThirtySecond, TripletThirtySecond};
};

}  // namespace notation

namespace json {

// A stored note value: its name, or a single-key object {"name": null}.
Read<notation::NoteDuration> note_duration_from_value(const Value& v);

}  // namespace json
