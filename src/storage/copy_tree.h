// Copying the charts of an older library folder into the library.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "storage/path_match.h"

namespace storage {

// Full path of each chart that was copied -> full path of the chart in the
// destination that now holds its content.
using CopyRecord = std::map<std::filesystem::path, std::filesystem::path, PathLess>;

// A chart or folder of the source that could not be read or copied: it stays
// where it is, and the reason names what failed.
struct LeftBehind {
  std::filesystem::path path;
  std::string reason;

  friend bool operator==(const LeftBehind&, const LeftBehind&) = default;
};

// Copies the chart files of `source` into `destination`, folders included.
// Entries whose names begin with ".", files that are not charts, symbolic
// links and other kinds are skipped, and so is `excluded` (the library
// folder) with every folder that holds it. A chart whose name is taken by a
// different chart goes to "name (2).ext", "name (3).ext", ...; one that finds
// an equal chart there is not written. Charts are read and written anew
// through the chart reader and writer, so the copies are normalised. Every
// copied chart is entered in `record`.
//
// One chart or subfolder that cannot be read or written does not stop the
// copy: it is entered in `left` and the rest is copied. Only a source that is
// not a readable folder, or a destination that cannot be one, fails the copy
// as a whole; the messages name the path.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source,
                                           const std::filesystem::path& destination,
                                           const std::filesystem::path& excluded, CopyRecord& record,
                                           std::vector<LeftBehind>& left);

}  // namespace storage
