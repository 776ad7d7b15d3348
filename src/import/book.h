// The manifest "book.json" that the book splitter writes, and the splitter
// script itself, which the program carries as text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "json/text_record.h"

namespace import {

inline constexpr std::uint64_t kBookManifestCap = 4 * 1'048'576;
inline constexpr std::size_t kMaxBookPages = 2048;
inline constexpr std::size_t kMaxBookExcerpts = 2048;

// One tune of a book: its pages in the source PDF (0-based, ascending) and
// the name of its PDF in the splitter's "pieces" folder.
struct Excerpt {
  std::string title;
  std::string file;
  std::string review;
  bool recognize = true;
  std::vector<std::uint32_t> pages;

  // An array of records.
  static json::TextRead<std::vector<Excerpt>> from_json_bytes(json::Reader& reader);

  friend bool operator==(const Excerpt&, const Excerpt&) = default;
};

struct Book {
  // False when the PDF is one score; `scores` is then empty.
  bool book = false;
  std::vector<Excerpt> scores;
  std::uint64_t page_count = 0;
  std::optional<std::string> source_sha256;

  // Unknown keys are skipped; a repeated, missing or mistyped key, or text
  // after the object, refuses the whole manifest.
  static std::expected<Book, json::Error> from_json_bytes(std::string_view bytes);

  friend bool operator==(const Book&, const Book&) = default;
};

// The text of "split-book.py".
std::string_view split_book_script();

}  // namespace import
