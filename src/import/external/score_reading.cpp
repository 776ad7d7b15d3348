/*
 * Parses MusicXML text into a pugixml document that the caller then owns, or turns pugixml's own
 * description of a parse failure into an error message.
 */
#include "import/external/score_reading.h"

#include "import/musicxml/helpers.h"

namespace import::external::detail {

std::expected<std::string, std::string> mxl_score_text(std::span<const std::uint8_t> bytes) {
  (void)bytes;
  return std::unexpected(std::string("The compressed MusicXML reader is not built yet."));
}

ImportOutcome read_musicxml(std::string_view text, std::string_view title, bool lenient) {
  (void)text;
  (void)title;
  (void)lenient;
  return std::unexpected(std::string("The MusicXML reader is not built yet."));
}

std::expected<std::unique_ptr<pugi::xml_document>, std::string> check_musicxml(std::string_view text) {
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer parses a private copy of the bytes, so the returned document does not depend on
  // `text` staying alive. Passing the encoding explicitly stops pugixml from guessing it from the
  // first bytes.
  const pugi::xml_parse_result parsed =
      document->load_buffer(text.data(), text.size(), musicxml::kParseOptions, pugi::encoding_utf8);
  if (!parsed) return std::unexpected("Invalid MusicXML: " + std::string(parsed.description()));
  return document;
}

}  // namespace import::external::detail
