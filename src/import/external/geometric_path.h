// The geometric reader's path through the recognition pipeline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "import/import_result.h"

namespace import::external::detail {

// Always a chart: the reading, or the placeholder of a failed one, with its
// source marked as read by the geometric engine.
ImportOutcome recognize_geometric(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                  const CancelFlag& cancel);

}  // namespace import::external::detail
