// Time and key signatures.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/write.h"

namespace notation {

// Beats per bar over the beat's note value. Reading accepts any 8-bit values;
// `valid` (and `parse`) apply the ranges: numerator 1-32, denominator 1, 2, 4,
// 8, 16 or 32, lasting 0.25 to 32 quarter notes.
struct TimeSignature {
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;

  bool valid() const;
  // numerator x 1920 / denominator; exact for every valid signature. A
  // signature read but not yet validated may have denominator 0: 0 ticks.
  std::uint32_t bar_ticks() const {
    return denominator == 0 ? 0 : static_cast<std::uint32_t>(numerator) * 1920u / denominator;
  }
  double quarter_notes() const { return static_cast<double>(numerator) * 4.0 / denominator; }

  // A meter text such as "6/8"; nothing when it is no valid signature.
  static std::optional<TimeSignature> parse(std::string_view text);

  // An object with "numerator" and "denominator" (both required, 0-255);
  // null gives none.
  static std::expected<std::optional<TimeSignature>, std::string> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const {
    w.begin_object();
    w.key("numerator");
    w.u64(numerator);
    w.key("denominator");
    w.u64(denominator);
    w.end_object();
  }

  friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

// Sharps (positive) or flats (negative); valid -7 to 7.
struct KeySignature {
  std::int8_t fifths = 0;

  static constexpr std::string_view kRangeMessage = "A key signature supports up to seven sharps or flats.";
  std::expected<void, std::string> validate() const;

  // An object whose "fifths" (-128 to 127) defaults to 0. Null is an error here;
  // callers where the key is optional test for null first.
  static std::expected<KeySignature, std::string> from_json_value(const json::Value& v);
  template <class W>
  void write_json(W& w) const {
    w.begin_object();
    w.key("fifths");
    w.i64(fifths);
    w.end_object();
  }
  void write_compact_json(std::string& out) const;
  void write_pretty_json(json::PrettyWriter& w) const { write_json(w); }
  json::Value to_json_value() const;

  friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

}  // namespace notation
