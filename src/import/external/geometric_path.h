// The geometric reader's path through the recognition pipeline.
//
// The reader is four Python scripts the program carries. Each call writes
// them, with the music font their templates come from and the source file,
// into a fresh private folder (mkdtemp's ".tmpXXXXXX"):
//
//   experiments/classical-omr/  read_score.py and the three modules it imports
//   web/fonts/Petaluma.otf      the program's own Petaluma music font
//   source.{ext}                the input bytes
//   result/result.json          written by the reader (checkpointed per page)
//
// and runs them with the interpreter named by VARNOK_GEOMETRY_PYTHON, or
// "geometric-venv/bin/python" in the import tools folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "import/import_result.h"
#include "json/utf8.h"

namespace import::external {

inline constexpr const char* kGeometryPythonVariable = "VARNOK_GEOMETRY_PYTHON";
inline constexpr std::uint64_t kGeometryResultCap = 16 * kMiB;
inline constexpr std::string_view kGeometryInterpreterMissing =
    "Install the local geometry reader with python3 scripts/setup-geometric.py.";
inline constexpr std::string_view kNoGeometryResult = "The reader produced no geometry result.";
inline constexpr std::string_view kPartialRecognition = "Partial recognition. Some pages are pending.";

namespace detail {

inline constexpr std::string_view kScriptFolder = "experiments/classical-omr";
inline constexpr std::string_view kFontFile = "web/fonts/Petaluma.otf";

// Always a chart: the reading, or the placeholder of a failed one, with its
// source marked as read by the geometric engine and holding the text of
// "result.json" whenever that parsed, even when no chart could be made of it.
ImportOutcome recognize_geometric(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                  const CancelFlag& cancel);

using json::utf8_error_text;

}  // namespace detail
}  // namespace import::external
