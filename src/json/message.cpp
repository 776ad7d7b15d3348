#include "json/message.h"

#include <charconv>
#include <cmath>

namespace json {

std::string message_number(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  // Plain notation of a double needs at most 309 integer digits plus the
  // shortest fraction; 400 bytes hold every case.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string range_message(std::string_view name, double lo, double hi) {
  std::string s(name);
  s.append(" must be between ").append(message_number(lo)).append(" and ").append(message_number(hi)).append(".");
  return s;
}

}  // namespace json
