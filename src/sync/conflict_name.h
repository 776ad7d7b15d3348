// Names of conflict copies.
//
// When two versions of a chart cannot be merged, one stays at the chart's
// path and the other is kept beside it as "{stem} (conflict {id}).{ext}", the
// id being the first 8 hexadecimal digits of the kept version's Git blob id.
// The Spanish form " (conflicto " is recognised too, never written.
//
// A name's stem is the text before its last "." and its extension the text
// after it; a name without a "." or with only a leading one is all stem and
// has no extension (".json" is a stem). Pure functions, for any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/chart.h"

namespace library_sync {

// `path` with its file name replaced by the copy's name for the version
// whose blob id is `blob_id` (40 hexadecimal digits). Stem and extension
// bytes that are not UTF-8 become U+FFFD.
std::filesystem::path conflict_copy_path(const std::filesystem::path& path, std::string_view blob_id);

// The copy's path for a chart that is in no repository: the id is the one
// Git gives the chart's pretty JSON text. Fails with "Non-UTF-8 path".
std::expected<std::filesystem::path, std::string> local_conflict_path(const std::filesystem::path& path,
                                                                      const model::Chart& chart);

// The path of the chart that the conflict copy at `path` belongs to, in the
// same folder; none when the name is not a conflict copy's: "Song (conflict
// 0a1B2c3D).json" belongs to "Song.json".
std::optional<std::filesystem::path> parse_conflict_name(const std::filesystem::path& path);

}  // namespace library_sync
