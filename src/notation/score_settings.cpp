/*
 * Decides whether a score's settings and its attached source are acceptable, and decodes the
 * source's bytes. Validation covers the key, then the source if there is one, then the number of
 * staves, and stops at the first failure. The source check returns the decoded size, and bytes()
 * runs it first so that the limits are applied before anything is decoded.
 */
#include "notation/score_settings.h"

#include <algorithm>

#include "json/utf8.h"
#include "notation/base64.h"
#include "notation/text.h"

namespace notation {

namespace {

// Matched exactly, in lower case and without a dot: "pdf" is accepted, "PDF" and ".pdf" are not.
constexpr std::string_view kExtensions[] = {"pdf", "png", "jpg", "tif", "bmp", "jpeg", "tiff"};

bool is_hex_digest(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Each piece of metadata is optional, and an absent one passes. All failures share one message in
// check(), so a plain bool is enough.
bool metadata_valid(const ScoreSource& s) {
  if (s.recognition_engine && *s.recognition_engine != "geometric") return false;
  if (s.geometry_result && s.geometry_result->size() > kMaxGeometryResultBytes) return false;
  if (s.book_pages.size() > kMaxBookPages) return false;
  for (std::uint32_t page : s.book_pages) {
    // Page numbers count from 1, and the same constant limits both the length of the list and the
    // highest page number.
    if (page == 0 || page > kMaxBookPages) return false;
  }
  if (s.book_sha256 && !is_hex_digest(*s.book_sha256)) return false;
  return true;
}

}  // namespace

std::expected<std::size_t, std::string> ScoreSource::check() const {
  if (!metadata_valid(*this)) return std::unexpected("Invalid or oversized recognition metadata.");
  if (import_error && char_count(*import_error) > kMaxImportErrorChars) {
    return std::unexpected("The import report is too long.");
  }
  // A chart file is UTF-8: its reader refuses any other text.
  if (import_error && !json::is_utf8(*import_error)) {
    return std::unexpected("The import report must be valid UTF-8 text.");
  }
  if (geometry_result && !geometry_result->is_utf8()) {
    return std::unexpected("The geometric reader's result must be valid UTF-8 text.");
  }
  const bool known_extension = std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
                               std::end(kExtensions);
  // The limit on the encoded text comes before any work on its content. The decoded size has its
  // own limit below.
  if (!known_extension || data.size() > kMaxSourceBase64) {
    return std::unexpected("Invalid or oversized source score.");
  }
  const auto length = data.base64_decoded_length();
  if (!length) return std::unexpected("Invalid source score.");
  if (*length > kMaxSourceBytes) return std::unexpected("The source exceeds the size limit.");
  return *length;
}

std::expected<std::vector<std::uint8_t>, std::string> ScoreSource::bytes() const {
  auto length = check();
  if (!length) return std::unexpected(std::move(length.error()));
  auto decoded = base64::decode(data.view());
  // check() has accepted the text, so it decodes.
  if (!decoded) return std::unexpected("Invalid source score.");
  return std::move(*decoded);
}

std::expected<void, std::string> ScoreSettings::validate() const {
  if (auto k = key.validate(); !k) return k;
  if (source) {
    // Only the outcome matters here, so the size that check() returns is dropped.
    if (auto s = source->check(); !s) return std::unexpected(std::move(s.error()));
  }
  if (staves.empty() || staves.size() > kMaxStaves) {
    return std::unexpected("A score must have between 1 and " + std::to_string(kMaxStaves) + " staves.");
  }
  return {};
}

}  // namespace notation
