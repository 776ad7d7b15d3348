// What the import reads from a file's name: the extension that picks the
// reader, the stem that titles the chart and names the saved file, and the
// safe form of a title used as a file name.
//
// The split follows the name's last dot, but not as std::filesystem does: a
// name whose only dot is its first character (".json") has no extension and is
// its own stem, a name ending in a dot ("name.") has an empty extension, and a
// path whose last part is not an ordinary name ("x/..", "/") has neither.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace import {

// The extension in ASCII lower case; empty when there is none, or when it is
// not valid UTF-8.
std::string extension(const std::filesystem::path& path);

// The name without its extension; none when the path has no ordinary last
// part or the stem is not valid UTF-8.
std::optional<std::string> file_stem(const std::filesystem::path& path);

// The stem, or "Score": the title a reader uses when the document has none.
std::string fallback_title(const std::filesystem::path& path);

// PDF and image files, which only a recognition program can read.
bool needs_recognition(const std::filesystem::path& path);

// A title made fit for a file name: controls dropped, "/", ":" and "\"
// replaced with "-", at most 80 characters, no dots or spaces at either end;
// "Score" when nothing is left.
std::string safe_file_stem(std::string_view text);

// The path as messages show it: bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace import
