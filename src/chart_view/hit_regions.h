// The chart view's hit regions: the rectangles it drew in a frame, published
// in the UI memory for the editor's measure drag, the diagnostics report and
// export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace chart_view {

inline constexpr std::string_view kHitRegionsKey = "chart_hit_regions";

// What a region covers: the chord sheet's kinds, then the score view's.
enum class RegionKind : std::uint8_t {
  Bar, Section, Number, Chord, Barline,
  Review, MeasureHeader, AddStaff, RemoveStaff, Staff, Note, Rest, Clef, KeySignature, TimeSignature,
};

// "bar", "section", "number", "chord", "barline", "review", "measure_header",
// "add_staff", "remove_staff", "staff", "note", "rest", "clef",
// "key_signature", "time_signature": static texts.
std::string_view kind_name(RegionKind kind);

// One rectangle of this frame, in window points, clipped to the visible sheet.
struct HitRegion {
  std::optional<std::size_t> chord;  // the chord; for the score view's kinds the staff, note or rest
  RegionKind kind = RegionKind::Bar;
  std::size_t bar = 0;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// A copy of the list published this frame under "chart_hit_regions"; empty
// when none was.
std::vector<HitRegion> chart_hit_regions(const ui::Context& ctx);

}  // namespace chart_view
