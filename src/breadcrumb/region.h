// The rectangles the breadcrumb bar publishes each frame it is drawn, for the
// diagnostics report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"

namespace breadcrumb {

// Holds a std::vector<BreadcrumbRegion>, in drawing order.
inline constexpr std::string_view kRegionsKey = "breadcrumb_regions";

struct BreadcrumbRegion {
  std::optional<std::size_t> index;  // the tab index of "document" and "tab" regions
  std::string label;                 // the full label, never the shortened one
  std::string_view kind;             // "sidebar", "ancestor", "document" or "tab"
  ui::Rect rect;
  friend bool operator==(const BreadcrumbRegion&, const BreadcrumbRegion&) = default;
};

}  // namespace breadcrumb
