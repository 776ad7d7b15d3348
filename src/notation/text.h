// Character-level helpers for the model's text limits. A character is one
// Unicode scalar value of a UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace notation {

// Number of characters; a byte that does not start a valid sequence counts
// as one character of its own.
std::size_t char_count(std::string_view text);

// Decodes the character at `i` and advances `i` past it; an invalid byte
// gives U+FFFD and advances by one.
char32_t next_char(std::string_view text, std::size_t& i);

// Below U+0020, U+007F to U+009F, or a line or paragraph separator.
constexpr bool is_control_or_separator(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}
bool has_control_or_separator(std::string_view text);

// The first `count` characters of `text`, cut between characters; the whole
// text when it is shorter.
std::string_view first_chars(std::string_view text, std::size_t count);

// Unicode White_Space.
constexpr bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
// Removes leading and trailing Unicode white space in place.
void trim_unicode_space(std::string& text);

}  // namespace notation
