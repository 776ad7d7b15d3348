// Scores the import cannot read itself, read with the help of outside
// programs.
//
// A MuseScore document ("mscz", "mscx") is converted to MusicXML by MuseScore
// and read by the MusicXML reader; the chart keeps no copy of it. A PDF or
// image is recognised by the printed-score engine (the preparation tool, then
// Audiveris, then chord annotations from the PDF), the handwriting engine or
// the geometric reader, and its chart always carries the original document:
// a recognition that fails gives a one-bar placeholder holding the document
// and the failure.
//
// Every call works in a work folder of its own in the system's temporary
// folder, "varnok-recognition-XXXXXX" (mode 0700), which holds the source
// file, "engine.log" and the programs' output, and is removed before the
// call returns. One outside program runs at a time. Runs on the import
// worker.
//
//   source.{ext}            the input bytes
//   score.musicxml          written by MuseScore or the handwriting tool
//   prepared.tiff           the preparation tool's cleaned image, read by Audiveris
//   preparation.json        the preparation report ("warnings")
//   recognized/             Audiveris' output tree, searched for MusicXML
//   annotation-varovi.json  chord annotations of the PDF (annotations.h)
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_result.h"
#include "import/recognition_engine.h"

namespace import::external {

inline constexpr std::uint64_t kScoreFileCap = 16 * kMiB;
inline constexpr std::uint64_t kReportCap = 2 * kMiB;
inline constexpr std::size_t kMaxOutputDepth = 8;
inline constexpr std::size_t kMaxOutputs = 128;
inline constexpr std::size_t kMaxFolderEntries = 4096;

inline constexpr std::string_view kMuseScoreMissing =
    "Install MuseScore Studio or export the .mscz/.mscx document as MusicXML.";
inline constexpr std::string_view kHandwritingMissing =
    "Handwriting recognition is not installed. Run scripts/setup-omr.py --handwritten. This experimental engine "
    "handles single-melody lead sheets. Review the result.";
inline constexpr std::string_view kAudiverisMissing =
    "Install Audiveris or run scripts/setup-omr.py to recognize printed scores. Use the handwriting engine for "
    "manuscripts.";
inline constexpr std::string_view kPreparationMissing =
    "PDF and image preparation is not installed. Highlights and colored text may affect recognition. Run "
    "scripts/setup-omr.py to update it.";
inline constexpr std::string_view kPreparationIncomplete = "Score preparation produced no image or report.";
inline constexpr std::string_view kNoScoreProduced =
    "No MusicXML score was produced. Check image quality and orientation or correct the result in Audiveris.";
inline constexpr std::string_view kMultipleScores =
    "Multiple independent scores detected. Export each as MusicXML from Audiveris and import them separately.";
inline constexpr std::string_view kNoOutputFolder = "Engine did not create an output folder.";
inline constexpr std::string_view kOutputTooDeep = "Engine output exceeds import limits.";
inline constexpr std::string_view kTooManyFiles = "Engine produced too many files.";
inline constexpr std::string_view kReviewChords = "Review chords against the original.";
inline constexpr std::string_view kEmptyMeasure = "No notes or chords recognized in this measure.";
inline constexpr std::string_view kNoNotes =
    "No notes recognized. Only chords or rests were found. Check the original for missing notes.";
inline constexpr std::string_view kHandwritingNote =
    "Experimental handwriting recognition (JAZZMUS). Check notes, rhythms, key signatures and chords against the "
    "original.";
inline constexpr std::string_view kOpticalNote =
    "Optical recognition (Audiveris). Check notes, rhythms and chords against the original. Chord OCR may confuse "
    "sharps and flats. Printed scores only.";

// Converts or recognises the document. Only the path's extension and stem
// are used. For a MuseScore document the chart or a message; for a
// recognisable document always a chart (the recognised one or the
// placeholder), except "Import canceled." when the flag is found set at the
// end.
ImportOutcome recognize(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                        RecognitionEngine engine, const CancelFlag& cancel);

// Adds to `found` every "musicxml" and "mxl" file below `folder`, symbolic
// links skipped, in the order the system lists them. Fails when `folder`
// (or one below it) cannot be listed, past depth 8 or 128 outputs, and at a
// folder's 4,097th entry.
std::expected<void, std::string> collect_outputs(const std::filesystem::path& folder,
                                                 std::vector<std::filesystem::path>& found, std::size_t depth);

// The recognised chart, or for a message the placeholder that keeps the
// failure, given a fresh source holding the document.
ImportOutcome finish_recognition(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                 ImportOutcome outcome);

}  // namespace import::external
