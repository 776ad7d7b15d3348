/*
 * Reads scalars and lists from a Reader's cursor without first building a Value for the whole
 * list. The readers peek at the next token and consume it if its kind fits; otherwise type_error
 * words the failure. Integers pass through a single Value so that the range checks and messages of
 * record.h apply, and r.error then turns the text into a positioned Error. Nothing here rewinds
 * the cursor, so a caller should stop at the first error.
 */
#include "json/text_record.h"

namespace json {

// Arrays and objects are named from the peek alone and their contents stay unread; other kinds are
// read in full because describe quotes their value.
Error type_error(Reader& r, std::string_view expected) {
  switch (r.peek()) {
    case Reader::Next::Array:
      return r.error(invalid_type("sequence", expected));
    case Reader::Next::Object:
      return r.error(invalid_type("map", expected));
    case Reader::Next::End:
    case Reader::Next::Invalid: {
      // Not a value at all: report the syntax fault.
      auto v = r.read_value();
      return v ? r.error(invalid_type(describe(*v), expected)) : v.error();
    }
    default: {
      auto v = r.read_value();
      // A scalar that is itself malformed gives its syntax error, which takes precedence over the
      // type mismatch.
      if (!v) return v.error();
      return r.error(invalid_type(describe(*v), expected));
    }
  }
}

TextRead<std::vector<std::string>> string_list_from_bytes(Reader& r) {
  if (r.peek() != Reader::Next::Array) return std::unexpected(type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<std::string> out;
  for (;;) {
    // Called before every element, the first included. A failed result is a syntax error, while a
    // result holding false is the end of the array, so an empty array gives an empty list.
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto s = string_from_text(r);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

TextRead<std::vector<std::uint64_t>> u64_list_from_bytes(Reader& r) {
  if (r.peek() != Reader::Next::Array) return std::unexpected(type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<std::uint64_t> out;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // The limit is the type's own maximum, so this refuses only negative numbers, fractions and
    // other kinds.
    auto n = read_unsigned(r, std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(*n);
  }
  return out;
}

TextRead<std::vector<std::uint32_t>> u32_list_from_bytes(Reader& r) {
  if (r.peek() != Reader::Next::Array) return std::unexpected(type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return std::unexpected(std::move(b.error()));
  std::vector<std::uint32_t> out;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto n = read_unsigned(r, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!n) return std::unexpected(std::move(n.error()));
    // The cast loses nothing, since the limit above has already refused 4294967296 and beyond.
    out.push_back(static_cast<std::uint32_t>(*n));
  }
  return out;
}

TextRead<bool> bool_from_bytes(Reader& r) {
  if (r.peek() != Reader::Next::Bool) return std::unexpected(type_error(r, "a boolean"));
  return r.read_bool();
}

TextRead<std::string> string_from_text(Reader& r) {
  if (r.peek() != Reader::Next::String) return std::unexpected(type_error(r, "a string"));
  return r.read_string();
}

TextRead<std::int64_t> read_signed(Reader& r, std::int64_t lo, std::int64_t hi, std::string_view type) {
  if (r.peek() != Reader::Next::Number) return std::unexpected(type_error(r, type));
  auto v = r.read_number();
  if (!v) return std::unexpected(std::move(v.error()));
  // The Value overload decides between the two errors: 1.5 is a type error, an integer outside the
  // range a value error.
  auto checked = json::read_signed(*v, lo, hi, type);
  if (!checked) return std::unexpected(r.error(std::move(checked.error())));
  return *checked;
}

TextRead<std::uint64_t> read_unsigned(Reader& r, std::uint64_t hi, std::string_view type) {
  if (r.peek() != Reader::Next::Number) return std::unexpected(type_error(r, type));
  auto v = r.read_number();
  if (!v) return std::unexpected(std::move(v.error()));
  auto checked = json::read_unsigned(*v, hi, type);
  if (!checked) return std::unexpected(r.error(std::move(checked.error())));
  return *checked;
}

std::expected<void, Error> read_into(Reader& r, std::vector<std::string>& out) {
  auto v = string_list_from_bytes(r);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

std::expected<void, Error> read_into(Reader& r, std::vector<std::uint8_t>& out) {
  if (r.peek() != Reader::Next::Array) return std::unexpected(type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return b;
  // Unlike the string list, out is filled in place: its old content goes once the array opens, and
  // an error leaves the bytes read so far. [1, 2, 300] fails with 1 and 2 in out.
  out.clear();
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto byte = read_unsigned(r, 255, "u8");
    if (!byte) return std::unexpected(std::move(byte.error()));
    out.push_back(static_cast<std::uint8_t>(*byte));
  }
  return {};
}

}  // namespace json
