// Path rules for the names inside a library.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace library_sync {

// The marker file of each library folder; the only name starting with "."
// that a stored path may hold.
inline constexpr std::string_view FOLDER_MARKER = ".quillet-folder";

// True when the last component of `path` has the extension "json" or
// "quillet", ignoring ASCII case. A name whose only "." is its first
// character (".json") has no extension.
bool is_chart_file(const std::filesystem::path& path);

// A path relative to the library with "/" separators, as stored in the
// library's Git tree: a chart or a folder marker, with no root, "..", leading
// "." component or hidden name. Fails with "Invalid chart path".
std::expected<void, std::string> check_chart_path(std::string_view relative);

// `relative` checked as above and joined to `library`, refused with "Symbolic
// links cannot be synced" when any existing prefix of it inside the library
// is a symbolic link, so nothing written through it lands outside the
// library. Touches nothing on disk.
std::expected<std::filesystem::path, std::string> check_library_path(const std::filesystem::path& library,
                                                                     std::string_view relative);

}  // namespace library_sync
