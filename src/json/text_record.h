// Reading records straight from JSON text, for files whose readers must see
// repeated keys and report where a fault lies (the sync settings files, the
// replies of outside services). Every error carries its line and column.
//
// Same table style as record.h, with readers over the cursor:
//
//   constexpr json::TextField<Cloud> kCloud[] = {
//       {"url", json::kRequired, [](json::Reader& r, Cloud& c) { return json::read_into(r, c.url); }},
//       {"api_key", json::kRequired, [](json::Reader& r, Cloud& c) { return json::read_into(r, c.api_key); }}};
//   json::read_text_record(reader, "struct Cloud", kCloud, cloud);
//
// A record is an object (a repeated key is "duplicate field `x`", a missing
// required one "missing field `x`") or an array of its field values in order
// (missing trailing optional values keep their defaults).
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/read.h"
#include "json/record.h"

namespace json {

template <class T>
using TextRead = std::expected<T, Error>;

// Consumes the next value and gives the "invalid type" error for it.
Error type_error(Reader& r, std::string_view expected);

// Reads, at the reader's position, one array of strings.
TextRead<std::vector<std::string>> string_list_from_bytes(Reader& r);
// Reads, at the reader's position, one array of unsigned 64-bit integers.
TextRead<std::vector<std::uint64_t>> u64_list_from_bytes(Reader& r);
// Reads, at the reader's position, one array of unsigned 32-bit integers.
TextRead<std::vector<std::uint32_t>> u32_list_from_bytes(Reader& r);
// Reads, at the reader's position, the literal true or false.
TextRead<bool> bool_from_bytes(Reader& r);
// Reads the next value, which must be a string, with its escapes decoded.
TextRead<std::string> string_from_text(Reader& r);

TextRead<std::int64_t> read_signed(Reader& r, std::int64_t lo, std::int64_t hi, std::string_view type);
TextRead<std::uint64_t> read_unsigned(Reader& r, std::uint64_t hi, std::string_view type);

inline std::expected<void, Error> read_into(Reader& r, bool& out) {
  auto v = bool_from_bytes(r);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}
inline std::expected<void, Error> read_into(Reader& r, std::string& out) {
  auto v = string_from_text(r);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::expected<void, Error> read_into(Reader& r, T& out) {
  if constexpr (std::is_signed_v<T>) {
    auto v = read_signed(r, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), int_type_name<T>());
    if (!v) return std::unexpected(std::move(v.error()));
    out = static_cast<T>(*v);
  } else {
    auto v = read_unsigned(r, std::numeric_limits<T>::max(), int_type_name<T>());
    if (!v) return std::unexpected(std::move(v.error()));
    out = static_cast<T>(*v);
  }
  return {};
}
std::expected<void, Error> read_into(Reader& r, std::vector<std::string>& out);
// Bytes written as an array of integers 0 to 255.
std::expected<void, Error> read_into(Reader& r, std::vector<std::uint8_t>& out);
// An optional field: null gives none.
template <class T>
std::expected<void, Error> read_into(Reader& r, std::optional<T>& out) {
  if (r.peek() == Reader::Next::Null) {
    if (auto n = r.read_null(); !n) return n;
    out.reset();
    return {};
  }
  T inner{};
  if (auto v = read_into(r, inner); !v) return v;
  out = std::move(inner);
  return {};
}

template <class T>
struct TextField {
  std::string_view key;
  bool required;
  std::expected<void, Error> (*read)(Reader&, T&);
};

template <class T, std::size_t N>
std::expected<void, Error> read_text_record(Reader& r, std::string_view name, const TextField<T> (&fields)[N],
                                            T& out) {
  switch (r.peek()) {
    case Reader::Next::Object: {
      if (auto b = r.begin_object(); !b) return b;
      bool seen[N] = {};
      for (;;) {
        auto key = r.next_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        std::size_t i = 0;
        while (i < N && fields[i].key != **key) ++i;
        if (i == N) {
          if (auto s = r.skip_value(); !s) return s;
          continue;
        }
        if (seen[i]) return std::unexpected(r.error(duplicate_field(fields[i].key)));
        seen[i] = true;
        if (auto v = fields[i].read(r, out); !v) return v;
      }
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].required && !seen[i]) return std::unexpected(r.error(missing_field(fields[i].key)));
      }
      return {};
    }
    case Reader::Next::Array: {
      if (auto b = r.begin_array(); !b) return b;
      bool ended = false;
      for (std::size_t i = 0; i < N; ++i) {
        if (!ended) {
          auto more = r.next_element();
          if (!more) return std::unexpected(std::move(more.error()));
          ended = !*more;
        }
        if (ended) {
          if (fields[i].required) {
            return std::unexpected(
                r.error(invalid_length(i, std::string(name) + " with " + std::to_string(N) + " elements")));
          }
          continue;
        }
        if (auto v = fields[i].read(r, out); !v) return v;
      }
      if (!ended) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (*more) return std::unexpected(r.error("trailing characters"));
      }
      return {};
    }
    default: return std::unexpected(type_error(r, name));
  }
}

// Reads a whole document holding one record; only white space may follow.
template <class T, std::size_t N>
std::expected<T, Error> read_text_document(std::string_view text, std::string_view name,
                                           const TextField<T> (&fields)[N], T init = T{}) {
  Reader r(text);
  if (auto v = read_text_record(r, name, fields, init); !v) return std::unexpected(std::move(v.error()));
  if (auto f = r.finish(); !f) return std::unexpected(std::move(f.error()));
  return init;
}

}  // namespace json
