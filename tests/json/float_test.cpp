// The float rendering reads back bit for bit and uses the shortest digits,
// checked over random bit patterns at both widths.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include "json/write.h"

namespace {

// The significant digits of a rendering, without sign, point, leading or
// trailing zeros, and its decimal exponent.
std::pair<std::string, int> digits_of(std::string_view s) {
  if (s.front() == '-') s.remove_prefix(1);
  std::string mantissa(s.substr(0, s.find('e')));
  int exp10 = s.find('e') == std::string_view::npos ? 0 : std::stoi(std::string(s.substr(s.find('e') + 1)));
  const auto point = mantissa.find('.');
  // For "0.00125" this is 1 and the digits are "000125"; dropping three leading zeros leaves 1 - 3
  // = -2, and the exponent is 0 - 2 - 1 = -3, the same as for "1.25e-03".
  int int_digits = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // One digit stays even for zero, so "0.0" yields "0" and not an empty string.
  std::size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  int_digits -= static_cast<int>(lead);
  digits.erase(0, lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exp10 + int_digits - 1};
}

// Formats random values, reads them back and compares digits and layout with the shortest form
// from std::to_chars. lo and hi bound the decimal exponents that must print without an "e".
template <class F, class Bits>
void check_random(F (*make)(Bits), std::string (*format)(F), int lo, int hi, int count) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < count; ++i) {
    F value = make(static_cast<Bits>(rng()));
    // Random patterns include infinities and NaNs, which JSON has no number for.
    if (!std::isfinite(value)) continue;
    const std::string text = format(value);
    F back{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    // Comparing bits also tells -0.0 from 0.0, which are equal as numbers.
    ASSERT_EQ(std::bit_cast<Bits>(back), std::bit_cast<Bits>(value)) << text;

    char ref[64];
    auto rr = std::to_chars(ref, ref + sizeof ref, value, std::chars_format::scientific);
    auto [want, want_exp] = digits_of(std::string_view(ref, rr.ptr));
    auto [got, got_exp] = digits_of(text);
    ASSERT_EQ(got, want) << text << " vs " << std::string_view(ref, rr.ptr);
    // Zero has no meaningful exponent: digits_of gives -1 for "0.0" but 0 for "0e+00".
    if (value != 0) {
      ASSERT_EQ(got_exp, want_exp) << text;
      const bool plain = text.find('e') == std::string::npos;
      ASSERT_EQ(plain, want_exp >= lo && want_exp <= hi) << text;
      if (plain) {
        ASSERT_NE(text.find('.'), std::string::npos) << text;
      }
    }
  }
}

double double_from(std::uint64_t bits) { return std::bit_cast<double>(bits); }
float float_from(std::uint32_t bits) { return std::bit_cast<float>(bits); }
// Values of ordinary magnitude, where the plain layout is most used.
double ordinary_double(std::uint64_t bits) {
  // The top 53 bits over 2^53 give a fraction in [0, 1), scaled by 2^-60 up to 2^59, so results
  // fall on both sides of the switch to exponents.
  return std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, static_cast<int>(bits % 120) - 60);
}

TEST(JsonFloat, RandomDoublesReadBackWithShortestDigits) {
  // With the bounds -5 and 15, 1e15 must print plainly and 1e16 must take an exponent.
  check_random<double, std::uint64_t>(double_from, json::format_f64, -5, 15, 200000);
  check_random<double, std::uint64_t>(ordinary_double, json::format_f64, -5, 15, 200000);
}

TEST(JsonFloat, RandomFloatsReadBackWithShortestDigits) {
  check_random<float, std::uint32_t>(float_from, json::format_f32, -6, 12, 200000);
}

}  // namespace
