/*
 * Turns nodes of a parsed Value tree into C++ scalars, enumeration indexes and string lists, or
 * into an error text that names what was found and what was expected. The readers look at the
 * value's kind first: a wrong kind becomes an invalid_type text, while an integer outside its
 * range becomes an invalid_value text, both worded through describe. The errors are plain strings
 * without a position, so a caller that knows one can add it.
 */
#include "json/record.h"

#include <cmath>

#include "json/write.h"

namespace json {

std::string describe_string(std::string_view s) {
  std::string out = "string ";
  append_string(out, s);
  return out;
}

// Scalars are shown with their content, arrays and objects by kind alone, so a message does not
// grow with the size of a container.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Kind::Signed: return "integer `" + std::to_string(v.as_signed()) + "`";
    case Kind::Float: return "floating point `" + format_f64(v.as_float()) + "`";
    case Kind::String: return describe_string(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only if kind() gives something outside the cases above; it keeps a return on that
  // path.
  return "null";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s.append(found).append(", expected ").append(expected);
  return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s.append(found).append(", expected ").append(expected);
  return s;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  std::string s = "invalid length " + std::to_string(length) + ", expected ";
  s.append(expected);
  return s;
}

std::string missing_field(std::string_view key) {
  std::string s = "missing field `";
  s.append(key).append("`");
  return s;
}

std::string duplicate_field(std::string_view key) {
  std::string s = "duplicate field `";
  s.append(key).append("`");
  return s;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string s = "unknown variant `";
  s.append(name).append("`, expected one of ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, so an empty list leaves the text ending
    // after "one of ".
    if (i) s.append(", ");
    s.append("`").append(names[i]).append("`");
  }
  return s;
}

Read<bool> read_bool(const Value& v) {
  if (!v.is_bool()) return std::unexpected(invalid_type(describe(v), "a boolean"));
  return v.as_bool();
}

Read<std::string> read_string(const Value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(describe(v), "a string"));
  return v.as_string();
}

Read<double> read_f64(const Value& v) {
  switch (v.kind()) {
    case Kind::Float: return v.as_float();
    // Integers beyond 2^53 may be rounded to the nearest double without an error: 9007199254740993
    // reads as 9007199254740992.
    case Kind::Unsigned: return static_cast<double>(v.as_unsigned());
    case Kind::Signed: return static_cast<double>(v.as_signed());
    default: return std::unexpected(invalid_type(describe(v), "f64"));
  }
}

Read<float> read_f32(const Value& v) {
  switch (v.kind()) {
    case Kind::Float: return static_cast<float>(v.as_float());
    // Converted straight from the 64-bit integer, so it is rounded once; 16777217 reads as
    // 16777216.
    case Kind::Unsigned: return static_cast<float>(v.as_unsigned());
    case Kind::Signed: return static_cast<float>(v.as_signed());
    default: return std::unexpected(invalid_type(describe(v), "f32"));
  }
}

// Requires lo <= 0 <= hi: the unsigned branch does not test lo, and a negative hi would turn into
// a huge limit in its cast.
Read<std::int64_t> read_signed(const Value& v, std::int64_t lo, std::int64_t hi, std::string_view type) {
  if (v.is_unsigned()) {
    // Compared as unsigned before the cast, so numbers above the int64 maximum are refused instead
    // of wrapping to negative ones. With hi = 127, 300 gives "invalid value: integer `300`,
    // expected i8".
    if (v.as_unsigned() > static_cast<std::uint64_t>(hi)) return std::unexpected(invalid_value(describe(v), type));
    return static_cast<std::int64_t>(v.as_unsigned());
  }
  if (v.is_signed()) {
    if (v.as_signed() < lo || v.as_signed() > hi) return std::unexpected(invalid_value(describe(v), type));
    return v.as_signed();
  }
  return std::unexpected(invalid_type(describe(v), type));
}

Read<std::uint64_t> read_unsigned(const Value& v, std::uint64_t hi, std::string_view type) {
  if (v.is_unsigned()) {
    if (v.as_unsigned() > hi) return std::unexpected(invalid_value(describe(v), type));
    return v.as_unsigned();
  }
  // A signed integer is refused without a look at its number, and as a value error because the
  // kind is still an integer; -1 read as u8 ends here.
  if (v.is_signed()) return std::unexpected(invalid_value(describe(v), type));
  return std::unexpected(invalid_type(describe(v), type));
}

Read<std::size_t> read_variant(const Value& v, std::span<const std::string_view> names) {
  auto lookup = [&](const std::string& name) -> Read<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Names must match exactly, including case, and the first match wins if a name is listed
      // twice.
      if (names[i] == name) return i;
    }
    return std::unexpected(unknown_variant(name, names));
  };
  if (v.is_string()) return lookup(v.as_string());
  if (v.is_object()) {
    const Object& o = v.as_object();
    // Tested before o[0] is touched, so an empty object is refused here and never indexed.
    if (o.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    auto index = lookup(o[0].key);
    // An unknown name is reported ahead of a wrong payload, so {"x": 5} complains about x first
    // and about the 5 only if x is known.
    if (!index) return index;
    if (!o[0].value.is_null()) return std::unexpected(invalid_type(describe(o[0].value), "unit"));
    return index;
  }
  return std::unexpected(invalid_type(describe(v), "string or map"));
}

Read<std::vector<std::string>> string_list_from_value(const Value& v) {
  return read_array<std::string>(v, [](const Value& item) { return read_string(item); });
}

// Assigns only after the whole list has been read, so a bad element leaves out as it was.
std::expected<void, std::string> read_into(const Value& v, std::vector<std::string>& out) {
  auto r = string_list_from_value(v);
  if (!r) return std::unexpected(std::move(r.error()));
  out = std::move(*r);
  return {};
}

}  // namespace json
