/*
 * Splits the last ordinary part of a path at its last dot and builds titles, reader choices and
 * safe file names from the pieces. extension and file_stem share the same two helpers, so they
 * agree on where the split lies: "archive.tar.gz" gives "gz" and "archive.tar". The work is done
 * on the path's raw bytes, with UTF-8 checked only on the piece that is returned.
 */
#include "import/file_name.h"

#include <algorithm>
#include <array>

#include "json/utf8.h"
#include "notation/text.h"
#include "storage/file_io.h"

namespace import {
namespace {

constexpr std::array<std::string_view, 7> kRecognitionExtensions = {"pdf", "png", "jpg", "jpeg",
                                                                    "tif", "tiff", "bmp"};
constexpr std::size_t kMaxStemChars = 80;

// The last ordinary part of a path: empty parts and "." are skipped, as a
// path walk would; none for a root, an empty path or a final "..".
std::optional<std::string_view> last_name(std::string_view path) {
  // Walks from the right, cutting one part off each round. "a/b/./" drops the empty part, then
  // ".", and returns "b".
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    return part;
  }
  return std::nullopt;
}

// Where the extension's dot is: none without a dot, or when the only dot
// the name has a use for is its first character.
std::optional<std::size_t> extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

}  // namespace

std::string extension(const std::filesystem::path& path) {
  const auto name = last_name(path.native());
  if (!name) return {};
  const auto dot = extension_dot(*name);
  if (!dot) return {};
  std::string ext(name->substr(*dot + 1));
  if (!storage::is_utf8(ext)) return {};
  for (char& c : ext) {
    // Only ASCII letters are folded, independent of the locale, so "Song.PDF" matches "pdf" in the
    // list above.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::optional<std::string> file_stem(const std::filesystem::path& path) {
  const auto name = last_name(path.native());
  if (!name) return std::nullopt;
  const auto dot = extension_dot(*name);
  std::string stem(dot ? name->substr(0, *dot) : *name);
  if (!storage::is_utf8(stem)) return std::nullopt;
  return stem;
}

std::string fallback_title(const std::filesystem::path& path) { return file_stem(path).value_or("Score"); }

bool needs_recognition(const std::filesystem::path& path) {
  const std::string ext = extension(path);
  return std::find(kRecognitionExtensions.begin(), kRecognitionExtensions.end(), ext) != kRecognitionExtensions.end();
}

std::string safe_file_stem(std::string_view text) {
  std::string kept;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < kMaxStemChars) {
    const std::size_t begin = i;
    const char32_t c = notation::next_char(text, i);
    // The skip comes before the count, so dropped controls do not use up the character limit.
    // next_char has already moved `i` on, so the loop still advances.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    if (c == '/' || c == ':' || c == '\\') {
      kept += '-';
    } else {
      kept.append(text.substr(begin, i - begin));
    }
    ++count;
  }
  // Trimming runs after the replacement and the cut, so it also removes dots or spaces that the
  // cut left at the end. "..a/b. " becomes "..a-b. " and then "a-b". The result can be shorter
  // than the limit even for a long title.
  const std::size_t first = kept.find_first_not_of(". ");
  if (first == std::string::npos) return "Score";
  const std::size_t last = kept.find_last_not_of(". ");
  return kept.substr(first, last - first + 1);
}

std::string display_path(const std::filesystem::path& path) { return json::lossy_utf8(path.native()); }

}  // namespace import
