// JSON text writers.
//
// Every JSON text the program writes follows one set of rendering rules:
// - strings escape only the quotation mark, the backslash and U+0000..U+001F
//   (\b \t \n \f \r by name, the rest as \u00xx in lower-case hex);
// - integers in plain decimal;
// - floats in the shortest form that reads back exactly at their own width,
//   plain between the exponent bounds (integral values end in ".0"),
//   otherwise as d.ddde+N; a non-finite float is null;
// - compact layout has no white space; pretty layout indents two spaces per
//   level, puts one member per line, and writes empty containers as {} or [];
// - no line break after the last closing bracket.
//
// CompactWriter, PrettyWriter and ValueWriter share one interface, so a record
// writes its members once, as a template over the writer, and every form
// carries the same keys under the same conditions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace json {

// --- Scalars -----------------------------------------------------------------

void append_string(std::string& out, std::string_view text);
// True when `append_string` writes the text as it is, between its quotes.
bool is_plain_string(std::string_view text);
void append_u64(std::string& out, std::uint64_t value);
void append_i64(std::string& out, std::int64_t value);
// 64-bit field: plain notation for decimal exponents -5..15.
void append_f64(std::string& out, double value);
// 32-bit field: shortest digits at 32 bits, plain for decimal exponents -6..12.
void append_f32(std::string& out, float value);

std::string format_f64(double value);
std::string format_f32(float value);

// --- Writers -------------------------------------------------------------------

namespace detail {
// Per open container: is it an array, and has it received a member yet.
struct Frame {
  bool array;
  bool has_member;
};
}  // namespace detail

class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Starts an object member: separator, key, colon.
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  void f32(float v);
  void string(std::string_view s);

  std::string& buffer() { return out_; }
  // True when the innermost open container has received a member.
  bool has_member() const { return !stack_.empty() && stack_.back().has_member; }

 private:
  void before_value();
  std::string& out_;
  std::vector<detail::Frame> stack_;
  bool after_key_ = false;
};

class PrettyWriter {
 public:
  // Writes into its own buffer, which starts at 128 bytes.
  PrettyWriter();
  // Appends to an existing buffer.
  explicit PrettyWriter(std::string& out);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  void f32(float v);
  void string(std::string_view s);

  std::string& buffer() { return *out_; }
  std::string take() { return std::move(*out_); }
  // The current nesting level (0 outside any container).
  std::size_t level() const { return stack_.size(); }
  bool has_member() const { return !stack_.empty() && stack_.back().has_member; }

 private:
  void before_value();
  void newline_indent(std::size_t level);
  std::string own_;
  std::string* out_;
  std::vector<detail::Frame> stack_;
  bool after_key_ = false;
};

// Builds a Value tree through the writer interface. Floats are held at 64
// bits (a 32-bit value is widened), non-finite floats become null.
class ValueWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  void f32(float v);
  void string(std::string_view s);

  // The finished value (null when nothing was written).
  Value take();

 private:
  void put(Value v);
  struct Open {
    Value value;
    std::string key;  // the member key under which this container goes
  };
  std::vector<Open> stack_;
  std::string pending_key_;
  Value root_;
};

// --- Value trees as text -----------------------------------------------------

void write_compact(std::string& out, const Value& value);
std::string to_compact(const Value& value);
std::string to_pretty(const Value& value);

template <class W>
void write_value(W& w, const Value& value);

// --- Entries used by the settings files and the device exchange ---------------

// One member: the key and an array of strings, one per line ("[]" when empty).
void write_pretty_entry_string_list(PrettyWriter& w, std::string_view key,
                                    std::span<const std::string> items);
void write_pretty_entry_bool(PrettyWriter& w, std::string_view key, bool value);
// "," unless first, the key, ":" and the text, or null when absent.
void write_compact_entry_optional_string(CompactWriter& w, std::string_view key,
                                         const std::optional<std::string>& value);
void write_compact_entry_bool(CompactWriter& w, std::string_view key, bool value);

// --- Implementation of write_value ------------------------------------------------

template <class W>
void write_value(W& w, const Value& value) {
  switch (value.kind()) {
    case Kind::Null: w.null(); break;
    case Kind::Bool: w.boolean(value.as_bool()); break;
    case Kind::Unsigned: w.u64(value.as_unsigned()); break;
    case Kind::Signed: w.i64(value.as_signed()); break;
    case Kind::Float: w.f64(value.as_float()); break;
    case Kind::String: w.string(value.as_string()); break;
    case Kind::Array:
      w.begin_array();
      for (const Value& v : value.as_array()) write_value(w, v);
      w.end_array();
      break;
    case Kind::Object:
      w.begin_object();
      for (const Member& m : value.as_object()) {
        w.key(m.key);
        write_value(w, m.value);
      }
      w.end_object();
      break;
  }
}

}  // namespace json
