// Reading records from a Value tree.
//
// A record is a JSON object (or, like every record, an array of its field
// values in declaration order). Unknown keys are skipped, absent keys keep the
// record's default unless the key is required, and read errors use the JSON
// reader's usual words, without a position:
//   missing field `x`
//   unknown variant `x`, expected one of `a`, `b`
//   invalid type: integer `5`, expected a string
//   invalid value: integer `300`, expected u8
//   invalid length 7, expected struct ScoreSource with 10 elements
// A found value reads as null, boolean `true`, integer `5`, floating point
// `1.5`, string "text", sequence or map.
//
// A record reader is a table of fields:
//
//   constexpr json::Field<TimeSignature> kFields[] = {
//       {"numerator", json::kRequired, [](const json::Value& v, TimeSignature& t) {
//          return json::read_into(v, t.numerator); }},
//       ...};
//   return json::read_record(value, "struct TimeSignature", kFields, out);
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.h"

namespace json {

// --- Error texts ---------------------------------------------------------------

// How a found value is named in read errors.
std::string describe(const Value& v);
std::string describe_string(std::string_view s);  // string "text"

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `x`, expected one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

template <class T>
using Read = std::expected<T, std::string>;

// --- Scalars -------------------------------------------------------------------

// The name of an integer type in messages: u8, u16, u32, u64, i8, i16, i32, i64.
template <std::integral T>
constexpr std::string_view int_type_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

Read<bool> read_bool(const Value& v);                 // expected "a boolean"
Read<std::string> read_string(const Value& v);        // expected "a string"
Read<double> read_f64(const Value& v);                // integers are accepted
Read<float> read_f32(const Value& v);
// A JSON integer that fits the range [lo, hi]; fractions are type errors.
Read<std::int64_t> read_signed(const Value& v, std::int64_t lo, std::int64_t hi, std::string_view type);
Read<std::uint64_t> read_unsigned(const Value& v, std::uint64_t hi, std::string_view type);

template <std::integral T>
  requires(!std::same_as<T, bool>)
Read<T> read_int(const Value& v) {
  if constexpr (std::is_signed_v<T>) {
    auto r = read_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), int_type_name<T>());
    if (!r) return std::unexpected(r.error());
    return static_cast<T>(*r);
  } else {
    auto r = read_unsigned(v, std::numeric_limits<T>::max(), int_type_name<T>());
    if (!r) return std::unexpected(r.error());
    return static_cast<T>(*r);
  }
}

// An enumeration: a string naming one of `names`, or an object with exactly one
// key, a name, whose value is null. Gives the index of the name.
Read<std::size_t> read_variant(const Value& v, std::span<const std::string_view> names);

// An array whose elements each read with `element` (expected "a sequence").
template <class T, class F>
Read<std::vector<T>> read_array(const Value& v, F&& element) {
  if (!v.is_array()) return std::unexpected(invalid_type(describe(v), "a sequence"));
  std::vector<T> out;
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    Read<T> r = element(item);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

Read<std::vector<std::string>> string_list_from_value(const Value& v);

// Assigns a field from a value by the field's type.
inline std::expected<void, std::string> read_into(const Value& v, bool& out) {
  auto r = read_bool(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = *r;
  return {};
}
inline std::expected<void, std::string> read_into(const Value& v, std::string& out) {
  auto r = read_string(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = std::move(*r);
  return {};
}
inline std::expected<void, std::string> read_into(const Value& v, double& out) {
  auto r = read_f64(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = *r;
  return {};
}
inline std::expected<void, std::string> read_into(const Value& v, float& out) {
  auto r = read_f32(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = *r;
  return {};
}
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::expected<void, std::string> read_into(const Value& v, T& out) {
  auto r = read_int<T>(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = *r;
  return {};
}
// An optional field: null gives none.
template <class T>
std::expected<void, std::string> read_into(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto r = read_into(v, inner); !r) return r;
  out = std::move(inner);
  return {};
}
std::expected<void, std::string> read_into(const Value& v, std::vector<std::string>& out);

// Stores a successful read in a record field, or passes the error on:
//   return json::assign(key.fifths, json::read_int<std::int8_t>(v));
template <class T, class U>
std::expected<void, std::string> assign(T& field, std::expected<U, std::string>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

// --- Records -------------------------------------------------------------------

inline constexpr bool kRequired = true;
inline constexpr bool kOptional = false;

template <class T>
struct Field {
  std::string_view key;
  bool required;
  std::expected<void, std::string> (*read)(const Value&, T&);
};

// Reads a record into `out`, which holds the defaults. `name` is the record's
// name in messages ("struct Chord").
template <class T, std::size_t N>
std::expected<void, std::string> read_record(const Value& v, std::string_view name,
                                             const Field<T> (&fields)[N], T& out) {
  if (v.is_object()) {
    // Members are read in the object's (sorted) order, then the required
    // fields that did not appear are reported in declaration order.
    bool seen[N] = {};
    for (const Member& m : v.as_object()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key == m.key) {
          if (auto r = fields[i].read(m.value, out); !r) return r;
          seen[i] = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !seen[i]) return std::unexpected(missing_field(fields[i].key));
    }
    return {};
  }
  if (v.is_array()) {
    const Array& items = v.as_array();
    for (std::size_t i = 0; i < N; ++i) {
      if (i < items.size()) {
        if (auto r = fields[i].read(items[i], out); !r) return r;
      } else if (fields[i].required) {
        // The position of the first required value that is missing.
        return std::unexpected(invalid_length(i, std::string(name) + " with " + std::to_string(N) + " elements"));
      }
    }
    if (items.size() > N) return std::unexpected(invalid_length(items.size(), "fewer elements in array"));
    return {};
  }
  return std::unexpected(invalid_type(describe(v), name));
}

// The same, giving the record read over a default-built one.
template <class T, std::size_t N>
Read<T> read_record(const Value& v, std::string_view name, const Field<T> (&fields)[N]) {
  T out{};
  if (auto r = read_record(v, name, fields, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace json
