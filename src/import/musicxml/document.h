// The MusicXML document reader: the text of one score-partwise document to
// one chart. Every part is merged into the chart: measure i of each part
// goes into bar i, each source staff becomes one chart staff per four
// voices (eight chart staves at most), and the chord symbols of all parts
// make one chord list per bar.
//
// Limits are tested before the work they bound: 32 MiB of text, 1,000,000
// XML nodes, 8 parts, 512 measures per part. Nothing outside the text is
// read: entity declarations are refused before parsing and a document type
// declaration is skipped unread.
//
// The reader either returns a complete, normalised chart or one message.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "import/import_result.h"
#include "import/musicxml/attributes.h"
#include "import/musicxml/measure.h"
#include "model/chart.h"

namespace import::musicxml {

inline constexpr std::size_t kMaxDocumentBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxDocumentNodes = 1'000'000;
inline constexpr std::size_t kMaxParts = 8;
inline constexpr std::size_t kMaxMeasures = 512;
inline constexpr std::size_t kMaxVoiceBytes = 64;

// The text to a chart and its warnings. `lenient` is for scores that
// recognition engines wrote: events that fail become review flags of their
// bar, and a score with nothing to import is still a chart.
ImportOutcome import_musicxml(std::string_view text, std::string_view fallback_title, bool lenient);

// A parsed score and its flat tree, which points into it.
struct Document {
  std::unique_ptr<pugi::xml_document> xml;
  Tree tree;
};

// Size, encoding, entity and parse checks: the parsed document or a message.
std::expected<Document, std::string> check_document(std::string_view text);

std::string part_error(std::size_t part, std::string_view message);
std::string part_measure_error(std::size_t part, std::size_t measure, std::string_view message);

// `count` bars, each holding one N.C. chord that fills a bar of `time`.
std::vector<model::Bar> empty_bars(notation::TimeSignature time, std::size_t count);
// Staff 1's key, else the part-wide key.
std::int8_t first_staff_key(const MeasureAttributes& attributes);
// Whether the chords need explicit starts: not when they split the bar evenly.
bool varovi_need_starts(const ChordMap& chords, std::uint32_t bar_ticks);
// The map's chords in tick order, each with its tick as start when `starts`
// and the tick is not 0.
std::vector<model::Chord> bar_varovi(const ChordMap& chords, bool starts);
// Whether any element of the document has that local name.
bool document_has_element(const Tree& document, std::string_view name);

}  // namespace import::musicxml
