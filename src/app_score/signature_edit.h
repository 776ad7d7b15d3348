// One change of the score's staff set or of a clef, key or time signature,
// as the signature popover and the Add Staff commands ask for it. Measure 0
// stands for the chart-wide settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "notation/score_settings.h"

namespace app_score {

inline constexpr std::size_t kMaxStaves = 8;

namespace signature {
struct AddStaff {};
struct SetClefAt { std::size_t bar = 0; std::uint64_t staff = 0; notation::Clef clef; };
struct SetKeyAt { std::size_t bar = 0; std::int8_t fifths = 0; };
struct SetMeterAt { std::size_t bar = 0; std::uint8_t num = 4; std::uint8_t den = 4; };
struct ClearClefAt { std::size_t bar = 0; std::uint64_t staff = 0; };
struct ClearKeyAt { std::size_t bar = 0; };
struct ClearMeterAt { std::size_t bar = 0; };
}  // namespace signature

using SignatureEdit = std::variant<signature::AddStaff, signature::SetClefAt, signature::SetKeyAt,
                                   signature::SetMeterAt, signature::ClearClefAt, signature::ClearKeyAt,
                                   signature::ClearMeterAt>;

}  // namespace app_score
