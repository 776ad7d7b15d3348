// Numbers inside user-facing messages.
#pragma once

#include <string>
#include <string_view>

namespace json {

// The shortest decimal that reads back as the same 64-bit float, in plain
// notation, without a trailing ".0": 35, 0.25, 0.0020833333333333333.
std::string message_number(double value);

// "{name} must be between {lo} and {hi}."
std::string range_message(std::string_view name, double lo, double hi);

}  // namespace json
