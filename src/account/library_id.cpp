/*
 * Tests a text against one fixed layout, character by character, and stops at the first mismatch.
 */
#include "account/library_id.h"

#include <cstddef>

namespace account {

bool is_library_id(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_position) {
      if (c != '-') return false;
      continue;
    }
    // Plain ASCII ranges, so the result does not depend on the locale.
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace account
