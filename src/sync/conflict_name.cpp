/*
 * Builds the file names of conflict copies and recovers the original chart's path from such a
 * name. `local_conflict_path` hashes the chart's JSON and hands the id to `conflict_copy_path`,
 * which puts its first eight digits into the name; `parse_conflict_name` goes the other way. The
 * UTF-8 helpers serve both directions: building replaces ill-formed bytes, parsing rejects them.
 */
#include "sync/conflict_name.h"

#include <cstdint>

#include "sync/blob_id.h"

namespace library_sync {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence at `at`, or the negated
// length of its longest ill-formed prefix (at least 1): the bytes that one
// U+FFFD stands for, as the Unicode standard recommends.
std::ptrdiff_t sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    // The narrowed second byte excludes overlong forms after E0 and F0, surrogates after ED, and
    // values above U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return -static_cast<std::ptrdiff_t>(i);
    const auto byte = static_cast<unsigned char>(text[at + i]);
    // The offending byte is not counted: for E2 28 the result is -1, so 28 is read afresh as "(".
    // The bytes E2 82 at the end of the text give -2 from the check above.
    if (i == 1 ? !in(byte, low, high) : !in(byte, 0x80, 0xBF)) return -static_cast<std::ptrdiff_t>(i);
  }
  return static_cast<std::ptrdiff_t>(length);
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::ptrdiff_t n = sequence_at(text, at);
    if (n < 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The result is never 0, so each round moves forward.
    const std::ptrdiff_t n = sequence_at(text, at);
    if (n > 0) {
      out.append(text.substr(at, static_cast<std::size_t>(n)));
      at += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacement);
      at += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only the last dot splits: "a.b.json" gives "a.b" and "json", while ".json" is all stem.
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_hex_digit(char c) { return in(c, '0', '9') || in(c, 'a', 'f') || in(c, 'A', 'F'); }

// Where the copy's marker begins in the stem, and where it ends.
std::optional<std::pair<std::size_t, std::size_t>> find_marker(std::string_view stem) {
  for (std::string_view marker : {std::string_view(" (conflict "), std::string_view(" (conflicto ")}) {
    if (const std::size_t at = stem.find(marker); at != std::string_view::npos) {
      return std::pair{at, at + marker.size()};
    }
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path conflict_copy_path(const std::filesystem::path& path, std::string_view blob_id) {
  const std::string name = path.filename().native();
  const NameParts parts = split_name(name);
  // "Song.json" with an id starting 1a2b3c4d becomes "Song (conflict 1a2b3c4d).json".
  const std::string copy = utf8_lossy(parts.stem) + " (conflict " + std::string(blob_id.substr(0, 8)) + ")." +
                           utf8_lossy(parts.extension.value_or(std::string_view()));
  std::filesystem::path result = path;
  result.replace_filename(copy);
  return result;
}

std::expected<std::filesystem::path, std::string> local_conflict_path(const std::filesystem::path& path,
                                                                      const model::Chart& chart) {
  // Checked first because conflict_copy_path would otherwise replace the bad bytes and return a
  // path with a different name.
  if (!is_utf8(path.native())) return std::unexpected(std::string("Non-UTF-8 path"));
  const auto id = blob_id(chart.to_pretty_json());
  if (!id) return std::unexpected(std::string("Could not compute the chart's blob id."));
  return conflict_copy_path(path, *id);
}

std::optional<std::filesystem::path> parse_conflict_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const NameParts parts = split_name(name);
  if (!is_utf8(parts.stem)) return std::nullopt;
  const auto marker = find_marker(parts.stem);
  if (!marker) return std::nullopt;
  const auto [begin, digits] = *marker;
  // Eight digits and the closing bracket must end the stem. In "Song (conflict 1a2b3c4d)" the
  // marker begins at 4, the digits at 15, and the size is 24. This check also keeps the loop below
  // within the stem.
  if (parts.stem.size() != digits + 9 || parts.stem.back() != ')') return std::nullopt;
  for (std::size_t i = digits; i < digits + 8; ++i) {
    if (!is_hex_digit(parts.stem[i])) return std::nullopt;
  }
  if (!parts.extension || !is_utf8(*parts.extension)) return std::nullopt;
  std::filesystem::path chart = path;
  // The stem is cut where the marker begins, so its leading space goes too and "Song.json" comes
  // back.
  chart.replace_filename(std::string(parts.stem.substr(0, begin)) + "." + std::string(*parts.extension));
  return chart;
}

}  // namespace library_sync
