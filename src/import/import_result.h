// What every reader of the import returns, the shared cancel flag, and the
// record of one saved import.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"

namespace import {

inline constexpr std::uint64_t kMiB = 1'048'576;
// Caps of the files an import reads.
inline constexpr std::uint64_t kChartFileCap = 96 * kMiB;
inline constexpr std::uint64_t kImportFileCap = 64 * kMiB;

inline constexpr std::string_view kCanceled = "Import canceled.";

// A chart and the texts the user should review: what was approximated,
// dropped or needs checking, in the order they were first added.
struct ImportResult {
  model::Chart chart;
  std::vector<std::string> warnings;

  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

// An import result or the one message that refused it.
using ImportOutcome = std::expected<ImportResult, std::string>;

// Set by the editor when the user asks to stop; read by the worker.
using CancelFlag = std::atomic<bool>;

// "Import canceled." once the flag is set.
inline std::expected<void, std::string> check_canceled(const CancelFlag& cancel) {
  if (cancel.load(std::memory_order_relaxed)) return std::unexpected(std::string(kCanceled));
  return {};
}

// One imported file saved into the library.
struct ImportedScore {
  std::filesystem::path path;  // the chart file written
  model::Chart chart;          // as written: normalised
  std::vector<std::string> warnings;

  friend bool operator==(const ImportedScore&, const ImportedScore&) = default;
};

}  // namespace import
