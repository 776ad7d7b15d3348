/*
 * Gives each region kind its fixed text and hands the current frame's rectangles to readers
 * outside the chart view.
 */
#include "chart_view/hit_regions.h"

namespace chart_view {

std::string_view kind_name(RegionKind kind) {
  switch (kind) {
    case RegionKind::Bar: return "bar";
    case RegionKind::Section: return "section";
    case RegionKind::Number: return "number";
    case RegionKind::Chord: return "chord";
    case RegionKind::Barline: return "barline";
    case RegionKind::Review: return "review";
    case RegionKind::MeasureHeader: return "measure_header";
    case RegionKind::AddStaff: return "add_staff";
    case RegionKind::RemoveStaff: return "remove_staff";
    case RegionKind::Staff: return "staff";
    case RegionKind::Note: return "note";
    case RegionKind::Rest: return "rest";
    case RegionKind::Clef: return "clef";
    case RegionKind::KeySignature: return "key_signature";
    case RegionKind::TimeSignature: return "time_signature";
  }
  // Reached only by a value outside the enum. Without a default label, compilers can warn when a
  // new kind has no case.
  return "bar";
}

// The sheet clears and refills the published list in place, so a caller may keep this copy beyond
// the frame.
std::vector<HitRegion> chart_hit_regions(const ui::Context& ctx) {
  const auto* regions = ctx.memory().get_this_frame<std::vector<HitRegion>>(kHitRegionsKey);
  return regions ? *regions : std::vector<HitRegion>{};
}

}  // namespace chart_view
