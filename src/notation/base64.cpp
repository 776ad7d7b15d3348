#include "notation/base64.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace notation::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBad = 0x80;

// Symbol values 0-63, kBad for every byte outside the alphabet ("=" too).
constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kBad);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}();

inline std::uint8_t sym(char c) { return kDecode[static_cast<unsigned char>(c)]; }

// The final group of four: how many bytes it gives (1 to 3), or 0 when it is
// not canonical.
std::size_t last_group(const char* p) {
  const std::uint8_t a = sym(p[0]), b = sym(p[1]);
  if ((a | b) & kBad) return 0;
  if (p[3] != '=') return (sym(p[2]) | sym(p[3])) & kBad ? 0 : 3;
  if (p[2] == '=') return (b & 0x0F) ? 0 : 1;  // "xy==": the low four bits of y are unused
  const std::uint8_t c = sym(p[2]);
  return (c & kBad) || (c & 0x03) ? 0 : 2;  // "xyz=": the low two bits of z are unused
}

// OR of the symbol values of [p, end): bit 7 is set when any byte is invalid.
std::uint8_t scan_scalar(const char* p, const char* end) {
  std::uint8_t acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
  while (end - p >= 16) {
    acc0 |= sym(p[0]) | sym(p[4]) | sym(p[8]) | sym(p[12]);
    acc1 |= sym(p[1]) | sym(p[5]) | sym(p[9]) | sym(p[13]);
    acc2 |= sym(p[2]) | sym(p[6]) | sym(p[10]) | sym(p[14]);
    acc3 |= sym(p[3]) | sym(p[7]) | sym(p[11]) | sym(p[15]);
    p += 16;
  }
  while (p < end) acc0 |= sym(*p++);
  return acc0 | acc1 | acc2 | acc3;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: a byte is in the alphabet when it is a letter
// (with bit 5 set, 'a' to 'z'), one of "/0123456789" or "+". Bytes from 0x80
// up compare as negative and fail every range.
__m128i alphabet_mask(__m128i x) {
  const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8(0x60)), _mm_cmplt_epi8(lower, _mm_set1_epi8(0x7B)));
  const __m128i digit_or_slash =
      _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x2E)), _mm_cmplt_epi8(x, _mm_set1_epi8(0x3A)));
  const __m128i plus = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x2B));
  return _mm_or_si128(_mm_or_si128(letter, digit_or_slash), plus);
}

std::uint8_t scan(const char* p, const char* end) {
  __m128i all = _mm_set1_epi8(-1);
  while (end - p >= 64) {
    const __m128i a = alphabet_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i b = alphabet_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    const __m128i c = alphabet_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    const __m128i d = alphabet_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    all = _mm_and_si128(all, _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d)));
    p += 64;
  }
  if (_mm_movemask_epi8(all) != 0xFFFF) return kBad;
  return scan_scalar(p, end);
}
#else
std::uint8_t scan(const char* p, const char* end) { return scan_scalar(p, end); }
#endif

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::size_t> check(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() % 4 != 0) return std::nullopt;
  const char* tail = text.data() + text.size() - 4;
  const std::size_t last = last_group(tail);
  if (last == 0 || (scan(text.data(), tail) & kBad)) return std::nullopt;
  return (text.size() / 4 - 1) * 3 + last;
}

std::optional<std::size_t> decode_into(std::string_view text, std::uint8_t* out) {
  if (text.empty()) return 0;
  if (text.size() % 4 != 0) return std::nullopt;
  const char* p = text.data();
  const char* tail = p + text.size() - 4;
  const std::size_t last = last_group(tail);
  if (last == 0) return std::nullopt;
  std::uint8_t bad = 0;
  std::uint8_t* o = out;
  for (; p < tail; p += 4) {
    const std::uint8_t a = sym(p[0]), b = sym(p[1]), c = sym(p[2]), d = sym(p[3]);
    bad |= a | b | c | d;
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
    o += 3;
  }
  if (bad & kBad) return std::nullopt;
  // Padding reads as symbol 0 here; last_group has checked its bits.
  auto val = [](char ch) -> std::uint32_t { return ch == '=' ? 0 : sym(ch); };
  const std::uint32_t v = (val(tail[0]) << 18) | (val(tail[1]) << 12) | (val(tail[2]) << 6) | val(tail[3]);
  const std::uint8_t group[3] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v)};
  for (std::size_t i = 0; i < last; ++i) o[i] = group[i];
  return static_cast<std::size_t>(o - out) + last;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> out(decoded_capacity(text.size()));
  const auto length = decode_into(text, out.data());
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

}  // namespace notation::base64
