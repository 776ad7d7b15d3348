/*
 * Parses meter texts and checks the ranges of time and key signatures. A meter is split at its
 * first slash, both halves go through the 8-bit parser, and the result must then pass the same
 * check that callers can run on a signature read from JSON.
 */
#include "notation/signature.h"

namespace notation {

namespace {

// One optional "+", then one or more ASCII digits, fitting 8 bits.
std::optional<std::uint8_t> parse_u8(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps long input from overflowing: "256" stops at its third digit.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

bool TimeSignature::valid() const {
  if (numerator < 1 || numerator > 32) return false;
  switch (denominator) {
    case 1: case 2: case 4: case 8: case 16: case 32: break;
    default: return false;
  }
  // The denominator is nonzero by now. 32/2 lasts 64 quarters and 1/32 lasts 0.125, so both fail.
  const double quarters = quarter_notes();
  return quarters >= 0.25 && quarters <= 32.0;
}

std::optional<TimeSignature> TimeSignature::parse(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto num = parse_u8(text.substr(0, slash));
  // In "6/8/4" this half is "8/4", which parse_u8 rejects.
  auto den = parse_u8(text.substr(slash + 1));
  if (!num || !den) return std::nullopt;
  TimeSignature sig{*num, *den};
  if (!sig.valid()) return std::nullopt;
  return sig;
}

std::expected<void, std::string> KeySignature::validate() const {
  if (fifths < -7 || fifths > 7) return std::unexpected(std::string(kRangeMessage));
  return {};
}

}  // namespace notation
