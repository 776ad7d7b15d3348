// Chord symbols from a PDF's text annotations.
//
// Chords read optically from a page are often wrong. The preparation tool's
// "recover" mode finds chord names that the PDF carries as annotations and
// writes them, with the bar each belongs to, to "annotation-varovi.json".
// They confirm, correct or supply the chords of the recognised chart bar by
// bar: a bar with printed chords takes its annotations only when the tool
// reports it covered, and bars with neither keep the chord before them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/external/runner.h"
#include "import/import_result.h"
#include "json/read.h"
#include "json/text_record.h"

namespace import::external {

inline constexpr std::uint64_t kAnnotationFileCap = 2 * kMiB;
inline constexpr std::size_t kMaxAnnotations = 4096;
inline constexpr std::size_t kMaxAnnotationChars = 200;
inline constexpr std::size_t kMaxPrintedChords = 16;
// The last tick at which a printed chord may start: 32 quarter notes.
inline constexpr std::int64_t kMeasureTickRange = 15'360;

// One annotated chord symbol: the 0-based bar and the text as written.
struct AnnotationChord {
  std::uint64_t bar = 0;
  std::string text;

  // An array of records, each an object or an array of its two values.
  static json::TextRead<std::vector<AnnotationChord>> from_json_bytes(json::Reader& reader);

  friend bool operator==(const AnnotationChord&, const AnnotationChord&) = default;
};

// The file "annotation-varovi.json".
struct AnnotationMapping {
  std::vector<AnnotationChord> varovi;
  std::uint64_t measureCount = 0;
  std::vector<std::uint64_t> coveredBars;  // bars whose printed chords all have annotations
  std::vector<std::string> warnings;       // the tool's messages, for the user

  // One object (or array of the values in order) and nothing after it.
  // Unknown keys are skipped; a repeated key, a missing required one or a
  // value of the wrong type is an error.
  static std::expected<AnnotationMapping, json::Error> from_json_text(std::string_view text);

  friend bool operator==(const AnnotationMapping&, const AnnotationMapping&) = default;
};

// Runs the preparation tool's "recover" command (900 s), reads `mapping`
// (at most 2 MiB) and applies it to `result`, which was read from `musicxml`.
std::expected<void, std::string> read_annotation_mapping(Command command, const std::filesystem::path& work_folder,
                                                         const CancelFlag& cancel,
                                                         const std::filesystem::path& mapping, ImportResult& result,
                                                         std::string_view musicxml);

// Rewrites the chords of `result` from the annotations, in place. A mapping
// that does not fit the chart's bars changes no chord and only says so; any
// other failure is one message, with the warnings and review notes added up
// to it kept.
std::expected<void, std::string> apply_pdf_annotations(ImportResult& result, std::string_view musicxml,
                                                       const AnnotationMapping& mapping);

}  // namespace import::external
