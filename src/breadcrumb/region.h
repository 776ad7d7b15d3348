// The rectangles the breadcrumb bar publishes each frame it is drawn, for the
// diagnostics report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"

namespace breadcrumb {

// Holds a std::vector<BreadcrumbRegion>, in drawing order.
inline constexpr std::string_view kRegionsKey = "breadcrumb_regions";

enum class RegionKind : std::uint8_t { Sidebar, Ancestor, Document, Tab };

// "sidebar", "ancestor", "document" or "tab": static texts.
constexpr std::string_view kind_name(RegionKind kind) {
  switch (kind) {
    case RegionKind::Sidebar: return "sidebar";
    case RegionKind::Ancestor: return "ancestor";
    case RegionKind::Document: return "document";
    case RegionKind::Tab: return "tab";
  }
  return "tab";
}

struct BreadcrumbRegion {
  std::optional<std::size_t> index;  // the tab index of "document" and "tab" regions
  std::string label;                 // the full label, never the shortened one
  RegionKind kind = RegionKind::Tab;
  ui::Rect rect;
  friend bool operator==(const BreadcrumbRegion&, const BreadcrumbRegion&) = default;
};

}  // namespace breadcrumb
