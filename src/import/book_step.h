// The book step of an import batch: a PDF that holds several tunes is split
// into one placeholder chart per tune, saved in a new folder named after the
// PDF. The splitter is a script run by the Python interpreter in the import
// tools folder ("Import/printed-venv/bin/python" in the default data folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "import/batch.h"
#include "import/import_result.h"

namespace import {

inline constexpr std::string_view kSplitterMissing =
    "Install the PDF preparation tool with scripts/setup-omr.py to split books.";
inline constexpr std::string_view kInvalidBookIndex = "Invalid book index.";
inline constexpr std::string_view kPagesOmitted = "Book index omits or duplicates pages. Original retained.";
inline constexpr std::string_view kInvalidScorePath = "Invalid score path.";
inline constexpr std::uint64_t kSplitterSeconds = 120;

struct BookStep {
  // The pieces saved, in the book's order, and the folder that holds them.
  struct Book {
    std::vector<std::filesystem::path> pieces;
    std::filesystem::path folder;
  };
  // The PDF is one score: it is queued whole.
  struct NotABook {};
  // The PDF is queued whole with this text as its review note.
  struct Failed {
    std::string message;
  };
  std::variant<Book, NotABook, Failed> outcome;
};

// "printed-venv/bin/python" in the import tools folder.
std::filesystem::path splitter_interpreter();

// Runs the splitter on the PDF's bytes and saves its excerpts as
// placeholders in a new book folder in `destination`. Pieces saved before a
// failure stay in the folder but are not reported.
BookStep run_book_step(const std::filesystem::path& pdf, std::span<const std::uint8_t> bytes,
                       const std::filesystem::path& destination, const ImportOptions& options,
                       const CancelFlag& cancel);

}  // namespace import
