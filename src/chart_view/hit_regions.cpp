#include "chart_view/hit_regions.h"

namespace chart_view {

std::vector<HitRegion> chart_hit_regions(const ui::Context& ctx) {
  const auto* regions = ctx.memory().get_this_frame<std::vector<HitRegion>>(kHitRegionsKey);
  return regions ? *regions : std::vector<HitRegion>{};
}

}  // namespace chart_view
