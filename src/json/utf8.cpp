/*
 * Checks, repairs, diagnoses and produces UTF-8. The scanning functions step over ASCII themselves
 * and hand any other lead byte to utf8_sequence, whose 0 means ill-formed, so they agree on what
 * is well formed. They view the text as unsigned char because plain char may be signed, which
 * would break the comparisons with 0x80.
 */
#include "json/utf8.h"

#include <cstdint>
#include <cstring>

namespace json {

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      // Copied because p may not be aligned for a 64-bit load. The mask tests the top bit of each
      // byte, so byte order does not matter.
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t len = utf8_sequence(p, static_cast<std::size_t>(end - p));
    if (len == 0) return false;
    p += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  if (is_utf8(text)) return std::string(text);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = p[i] < 0x80 ? 1 : utf8_sequence(p + i, text.size() - i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Advances a single byte, so each bad byte gets its own U+FFFD: a text ending in E2 82 gains
      // two of them.
      len = 1;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

// The lead byte carries the length and the top bits, each later byte six more bits: U+20AC becomes
// E2 82 AC. Surrogates are not filtered, so callers must join pairs beforehand.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<std::string> utf8_error_text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = json::utf8_sequence(p + i, text.size() - i);
    if (len != 0) {
      i += len;
      continue;
    }
    // The longest prefix that could still start a well-formed sequence tells
    // a truncated sequence at the end from an invalid one.
    std::size_t valid = 1;
    const unsigned char c = p[i];
    // 0 marks a byte that cannot start a sequence, such as a stray 0x80; it is reported as one
    // invalid byte.
    std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (need != 0) {
      // These second-byte bounds must stay in step with those in utf8_sequence.
      unsigned char lo = 0x80, hi = 0xBF;
      if (c == 0xE0) lo = 0xA0;
      else if (c == 0xED) hi = 0x9F;
      else if (c == 0xF0) lo = 0x90;
      else if (c == 0xF4) hi = 0x8F;
      while (valid < need && i + valid < text.size()) {
        const unsigned char b = p[i + valid];
        if (valid == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
        ++valid;
      }
      // Only running out of text counts as incomplete: E2 82 at the end does, while E2 82 41 stops
      // at 41 and reports an invalid sequence of 2 bytes.
      if (valid < need && i + valid == text.size()) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      }
    }
    return "invalid utf-8 sequence of " + std::to_string(valid) + " bytes from index " + std::to_string(i);
  }
  return std::nullopt;
}

}  // namespace json
