/*
 * Walks UTF-8 text one character at a time for counting, cutting, scanning and trimming. The other
 * functions rely on next_char, which moves forward by at least one byte even on invalid input, so
 * their loops end.
 */
#include "notation/text.h"

namespace notation {

// `i` must be below text.size(), as the first byte is read unchecked.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char c = p[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t len;
  char32_t cp;
  // C0 and C1 could only start overlong two-byte forms, so the later overlong test needs just
  // lengths 3 and 4.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > n) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused.
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII runs are the common case.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else {
      next_char(text, i);
    }
    ++count;
  }
  return count;
}

bool has_control_or_separator(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_control_or_separator(next_char(text, i))) return true;
  }
  return false;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else {
      next_char(text, i);
    }
  }
  return text.substr(0, i);
}

void trim_unicode_space(std::string& text) {
  const std::string_view view(text);
  std::size_t begin = 0;
  while (begin < view.size()) {
    std::size_t next = begin;
    if (!is_unicode_space(next_char(view, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < view.size()) {
    const bool space = is_unicode_space(next_char(view, i));
    // `end` moves past each non-space character, so inner spaces stay and only the trailing run is
    // cut.
    if (!space) end = i;
  }
  // The tail goes first, because erasing the front would shift `end`.
  text.erase(end);
  text.erase(0, begin);
}

}  // namespace notation
