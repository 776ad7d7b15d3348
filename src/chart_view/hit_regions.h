// The chart view's hit regions: the rectangles it drew in a frame, published
// in the UI memory for the editor's measure drag, the diagnostics report and
// export.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace chart_view {

inline constexpr std::string_view kHitRegionsKey = "chart_hit_regions";

// One rectangle of this frame, in window points, clipped to the visible sheet.
struct HitRegion {
  std::optional<std::size_t> chord;  // only for kind "chord"
  std::string_view kind;             // "bar", "section", "number", "chord", "barline", or a score view kind
  std::size_t bar = 0;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// A copy of the list published this frame under "chart_hit_regions"; empty
// when none was.
std::vector<HitRegion> chart_hit_regions(const ui::Context& ctx);

}  // namespace chart_view
