// UTF-8 as the JSON text of every file the program writes must hold it.
//
// The readers refuse any other text, so whatever the model accepts and the
// writers write passes `is_utf8` first; texts that may not (paths, tokens of
// typed text, names read from the disk) are shown in messages through
// `lossy_utf8`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// Length of the well-formed UTF-8 sequence at `p` (whose first byte is 0x80 or
// above) within `avail` bytes, or 0 when it is ill-formed: no overlong forms,
// no surrogates, nothing above U+10FFFF. Inline: the JSON reader calls it for
// every character of its strings outside ASCII.
inline std::size_t utf8_sequence(const unsigned char* p, std::size_t avail) {
  const unsigned char c = p[0];
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;       // no overlong forms
    else if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    else if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (avail < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return len;
}

// Well-formed UTF-8 throughout.
bool is_utf8(std::string_view text);

// The text of the first ill-formed sequence, naming its byte index:
// "invalid utf-8 sequence of {n} bytes from index {i}", or, for a sequence cut
// off by the end, "incomplete utf-8 byte sequence from index {i}". None for
// well-formed text.
std::optional<std::string> utf8_error_text(std::string_view text);

// The text with every byte that does not belong to a well-formed sequence
// replaced by U+FFFD; well-formed text comes back as it is.
std::string lossy_utf8(std::string_view text);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, std::uint32_t cp);

}  // namespace json
