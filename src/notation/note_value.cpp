/*
 * Converts a stored note value to a NoteDuration by finding its position in the table of names.
 */
#include "notation/note_value.h"

namespace json {

Read<notation::NoteDuration> note_duration_from_value(const Value& v) {
  auto index = read_variant(v, notation::NoteDuration::kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  // The dereference relies on kNames having kCount entries in enum order, so that each index is a
  // valid code.
  return *notation::NoteDuration::from_code(static_cast<std::uint8_t>(*index));
}

}  // namespace json
