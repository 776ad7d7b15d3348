// The MusicXML reading the pipeline and the annotation step rely on: the main
// score of a compressed file, the document reader and its document check.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "import/import_result.h"

namespace import::external::detail {

// The text of the main score inside a compressed MusicXML file.
std::expected<std::string, std::string> mxl_score_text(std::span<const std::uint8_t> bytes);

// The MusicXML reader, with `title` for a score that names none.
ImportOutcome read_musicxml(std::string_view text, std::string_view title, bool lenient);

// The reader's size, encoding and entity checks, then the parse.
std::expected<std::unique_ptr<pugi::xml_document>, std::string> check_musicxml(std::string_view text);

}  // namespace import::external::detail
