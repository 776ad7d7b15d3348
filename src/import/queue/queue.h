// Placeholder charts for scores that only a recognition program can read,
// and writing a recognition result back into a placeholder's file.
//
// A placeholder is an empty chart (one N.C. bar) that carries the original
// document in its score source, with the state of its recognition. Runs on
// the import worker.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "import/import_result.h"
#include "import/recognition_engine.h"

namespace import::queue {

inline constexpr std::size_t kMaxNoteChars = 1000;
inline constexpr std::string_view kChangedDuringRecognition =
    "File changed during recognition. Current contents retained.";

// The placeholder for a document of `extension` holding `bytes`: state
// "queued" when it is to be recognised, else "review"; the engine recorded;
// the bytes in standard Base64; the title cut to 200 characters and a
// non-empty note (cut to 1,000) as the first bar's review flag. No warnings.
ImportOutcome queued_chart(std::string_view title, std::string_view extension, std::span<const std::uint8_t> bytes,
                           RecognitionEngine engine, std::string_view note, bool recognise);

// Writes `updated` over the chart file at `path`, but only while the file
// still holds `expected`; under the lock of the library that holds the path,
// when there is one, from before the read until after the write.
std::expected<void, std::string> store_recognition_result(const std::filesystem::path& path,
                                                          const model::Chart& expected,
                                                          const model::Chart& updated);

}  // namespace import::queue
