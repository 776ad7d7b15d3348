// Comparing paths component by component.
//
// Paths that name the same place in different spellings ("a//b", "a/./b",
// "a/b/") compare equal here; nothing on disk is looked at, so symbolic links
// and ".." are taken as written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace storage {

// The components of `path`: "/" for a root, then each name. Repeated
// separators and "." components are dropped, except a "." that begins a
// relative path; a trailing separator is ignored.
std::vector<std::string> path_components(const std::filesystem::path& path);

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The part of `path` below `folder` when `path` begins with every component of
// `folder` (an empty path when the two are the same); none otherwise.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder);

// Orders paths by their components, byte by byte; paths that are the same
// place are equivalent.
struct PathLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

}  // namespace storage
