// Strict standard Base64 (RFC 4648, alphabet A-Z a-z 0-9 + /).
//
// Decoding accepts only the canonical form: the length is a multiple of four,
// "=" appears only as one or two final padding characters, the bits that the
// padding leaves unused are zero, and nothing else (no white space, no line
// breaks) is allowed. The empty text is valid and decodes to no bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notation::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// The decoded length of a valid text, or nothing; reads the text once and
// allocates nothing.
std::optional<std::size_t> check(std::string_view text);

// Room a decoder needs for a text of `length` characters: 3 x ceil(length / 4).
constexpr std::size_t decoded_capacity(std::size_t length) { return (length + 3) / 4 * 3; }

// Decodes into `out`, which has room for decoded_capacity(text.size()) bytes;
// gives the decoded length, or nothing for an invalid text (then `out` holds
// garbage).
std::optional<std::size_t> decode_into(std::string_view text, std::uint8_t* out);

std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace notation::base64
