// Version snapshots: earlier contents of a library chart, kept as hard links.
//
// Chart files are only ever replaced by renaming a new file over them, so a
// hard link taken before a write keeps the old content without a copy. The
// versions of a chart lie in "Versions/<key>" beside the library folder, the
// key being the Git blob id of the chart's path relative to the library; each
// version is named by its snapshot's millisecond, in 20 digits, with ".json".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr std::string_view VERSIONS_FOLDER = "Versions";
inline constexpr std::size_t MAX_VERSIONS = 40;
inline constexpr std::uint64_t MAX_VERSION_BYTES = 64 * 1'048'576;

// The chart's version folder; none when no enclosing folder is named
// "Vazarediri" and holds the library lock file.
std::optional<std::filesystem::path> versions_dir(const std::filesystem::path& chart);

// The chart's version files, newest first. What cannot be read is left out.
std::vector<std::filesystem::path> list_versions(const std::filesystem::path& chart);

// Links the chart's current file into its version folder, then prunes the
// folder to 40 versions and 64 MiB, the newest always kept. A chart outside
// any library is no error. The failure is the system's text; a version of the
// same millisecond makes the link fail, and nothing is pruned then.
std::expected<void, std::string> snapshot_version(const std::filesystem::path& chart);

// "00000001700000000000.json" for the millisecond 1,700,000,000,000.
std::string version_file_name(std::uint64_t milliseconds);

namespace detail {
// `snapshot_version` at a given time in milliseconds since the Unix epoch.
std::expected<void, std::string> snapshot_version(const std::filesystem::path& chart, std::uint64_t milliseconds);
}  // namespace detail

}  // namespace storage
