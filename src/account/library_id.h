// The shape of a cloud library id, checked wherever one enters the program.
#pragma once

#include <string_view>

namespace account {

// Exactly 36 characters: "-" at positions 8, 13, 18 and 23, hexadecimal
// digits (either case) everywhere else.
bool is_library_id(std::string_view text);

}  // namespace account
