// Compressed MusicXML: a ZIP archive whose "META-INF/container.xml" names the
// main score. The archive is read in memory; nothing is extracted to disk.
// An entry's declared size never sizes a buffer: at most limit + 1 bytes are
// inflated, so an entry that understates its size stops at the cap.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_result.h"

struct zip;

namespace import::musicxml {

inline constexpr std::size_t kMaxMxlEntries = 1024;
inline constexpr std::size_t kMaxContainerBytes = 65'536;
inline constexpr std::size_t kMaxScoreBytes = 16'777'216;
inline constexpr std::string_view kContainerPath = "META-INF/container.xml";
inline constexpr std::string_view kMusicXmlMediaType = "application/vnd.recordare.musicxml+xml";

// The main score read by import_musicxml, strictly.
ImportOutcome import_mxl(std::span<const std::uint8_t> bytes, std::string_view fallback_title);

// The bytes of the main score.
std::expected<std::vector<std::uint8_t>, std::string> read_mxl_container(std::span<const std::uint8_t> bytes);

// The entry named exactly `name`, inflated, at most `limit` bytes.
std::expected<std::vector<std::uint8_t>, std::string> read_mxl_entry(zip* archive, std::string_view name,
                                                                     std::size_t limit);

// Whether a rootfile's path stays inside the archive: no "\", no leading
// "/", no leading "." component and no ".." component.
bool is_plain_relative_path(std::string_view path);

}  // namespace import::musicxml
