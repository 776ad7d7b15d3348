// The file tree's rows as the diagnostics report shows them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/context.h"

namespace explorer {

// Holds a std::vector<ExplorerHitRegion>, replaced each frame the tree is
// drawn and kept as it is while the tree shows no library.
inline constexpr std::string_view kHitRegionsKey = "explorer_hit_regions";

// One drawn row of the file tree.
struct ExplorerHitRegion {
  std::filesystem::path path;
  std::array<float, 4> rect{};  // min x, min y, max x, max y, in points
  std::uint8_t directory = 0;   // 1 for folders
  std::uint8_t import_state = 5;  // the import state's value; 5 for none
};

// One object per row the tree last published: "path" (bytes that are not
// UTF-8 become U+FFFD), "directory", "import_state" (the state's name or
// null), "x", "y", "width", "height" (null when not finite). An empty array
// before the tree was first drawn.
json::Value diagnostic_rows(const ui::Context& ctx);

}  // namespace explorer
