// Strict JSON reader (RFC 8259).
//
// The text must be UTF-8 (checked inside strings; outside them only ASCII is
// valid syntax), nesting is limited to 127 levels (the 128th is an error), and
// only white space may follow the value. Failures are `Error` values whose
// text ends with " at line {} column {}": the line is 1-based, the column
// counts bytes up to and including the offending one (at the end of the text,
// the bytes of the last line).
//
// Two ways to read records build on it: parse() gives a Value tree (the last
// of duplicate keys wins) for the readers of record.h, and the Reader itself
// is a cursor that reads a document piece by piece, for readers that must see
// duplicate keys and report positions (see text_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace json {

inline constexpr std::size_t kMaxDepth = 127;

struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Error {
  std::string message;
  std::optional<Position> position;
  // The message, followed by " at line {} column {}" when a position is known.
  std::string text() const;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  enum class Next : std::uint8_t { Null, Bool, Number, String, Array, Object, End, Invalid };
  // Skips white space and tells what the next value is, without consuming it.
  Next peek();

  std::expected<void, Error> read_null();
  std::expected<bool, Error> read_bool();
  // A number as a Value of kind Unsigned (non-negative integer that fits 64
  // bits), Signed (negative integer that fits) or Float (anything else).
  std::expected<Value, Error> read_number();
  std::expected<std::string, Error> read_string();

  // Containers: begin_* consumes the opening bracket. next_element() and
  // next_key() consume the separator before the next element or member, or
  // the closing bracket, and say whether an element or member follows.
  std::expected<void, Error> begin_array();
  std::expected<bool, Error> next_element();
  std::expected<void, Error> begin_object();
  // The next member's key (with its colon consumed), or nullopt at the end.
  std::expected<std::optional<std::string>, Error> next_key();

  // Reads (and checks) the next value whole.
  std::expected<Value, Error> read_value();
  std::expected<void, Error> skip_value();

  // Succeeds when only white space remains ("trailing characters" otherwise).
  std::expected<void, Error> finish();

  // An error positioned at the last byte the reader consumed.
  Error error(std::string message) const;
  std::size_t offset() const { return pos_; }
  std::size_t depth() const { return stack_.size(); }

 private:
  struct Frame {
    bool array;
    bool first;
  };
  Error error_at(std::size_t index, std::string message) const;
  Error eof_error(std::string message) const;
  void skip_ws();
  std::expected<void, Error> push(bool array);
  std::expected<void, Error> read_string_into(std::string& out);
  std::expected<std::uint32_t, Error> read_hex4();
  std::expected<void, Error> read_literal(std::string_view rest);
  template <bool Build>
  std::expected<void, Error> value_impl(Value* out);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  // Elements and members of the containers being built, one list per nesting
  // level, reused from container to container: values are parsed in place and
  // a finished container moves them into a vector of exactly its size.
  std::vector<std::vector<Value>> element_scratch_;
  std::vector<std::vector<Member>> member_scratch_;
};

// Parses one whole document.
std::expected<Value, Error> parse(std::string_view text);

// Where a byte offset of a text lies, for error messages.
Position position_of(std::string_view text, std::size_t index);

}  // namespace json
