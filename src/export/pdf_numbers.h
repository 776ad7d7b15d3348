// The number forms of the PDF writer's operators and objects, appended to a
// text: fixed decimals rounded from the exact binary value, the shortest
// form that reads back as the same 32-bit float, and plain integers.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace exporting::pdf {

inline void put_fixed(std::string& out, float value, int decimals) {
  char buf[128];  // the largest float has 39 digits before the point
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

inline void put_shortest(std::string& out, float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

inline void put_integer(std::string& out, std::int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace exporting::pdf
