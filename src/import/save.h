// Writing what an import produced into the library as new files.
//
// A chart is written to a hidden temporary file in the destination, synced to
// the disk and then moved to "{stem}.json", or "{stem} ({n}).json" from n = 2
// on, with a move that never replaces anything: a name someone else takes in
// the meantime sends the chart on to the next number. No library lock is
// taken for that reason. A failed save leaves nothing behind.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "import/import_result.h"

namespace import {

inline constexpr int kMaxNameNumber = 10'000;

// Normalises the result's chart and saves it in `destination` under the
// safe stem of `source`'s file name ("Score" when it has none).
std::expected<ImportedScore, std::string> save_imported_chart(const std::filesystem::path& destination,
                                                              const std::filesystem::path& source,
                                                              const ImportResult& result);

// A new folder in `destination` for the pieces of a split book, named after
// `source`'s safe stem ("Book" when it has none), or "{} ({})" when taken.
std::expected<std::filesystem::path, std::string> create_book_folder(const std::filesystem::path& destination,
                                                                     const std::filesystem::path& source);

namespace detail {

enum class Move : std::uint8_t { Moved, Taken };
// Moves a file to a name only when no entry of that name exists; the errno
// of any other failure.
using Mover = std::function<std::expected<Move, int>(const std::filesystem::path& from,
                                                     const std::filesystem::path& to)>;

// renameat2 with RENAME_NOREPLACE; where the file system refuses the flag (or
// `use_rename` is off), a hard link to the new name and the removal of the old.
std::expected<Move, int> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                                         bool use_rename = true);

// save_imported_chart with the final move taken from `move`.
std::expected<ImportedScore, std::string> save_imported_chart(const std::filesystem::path& destination,
                                                              const std::filesystem::path& source,
                                                              const ImportResult& result, const Mover& move);

}  // namespace detail

}  // namespace import
