// The editor's side of importing: the fields of the running batch and of the
// last one's results, and the texts its dialog and corner indicator show.
// The rules that need the editor are VaroviApp members (import_intake.cpp,
// import_dialog.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/job.h"

namespace app {

// One finished file of a batch.
struct ImportRow {
  std::filesystem::path source;            // the file it came from
  std::string label;                       // "Import failed" or what the chart holds
  std::vector<std::string> messages;       // the failure, or the import's warnings
  std::optional<std::filesystem::path> saved;  // the chart written
  friend bool operator==(const ImportRow&, const ImportRow&) = default;
};

struct ImportPanel {
  std::optional<import::ImportJob> job;             // the running batch
  std::vector<std::filesystem::path> pending;       // handed to start_import_batch, not started yet
  std::vector<ImportRow> rows;                      // one per FileDone, in order
  std::optional<std::filesystem::path> destination;  // the library folder that receives the charts
  std::optional<std::filesystem::path> current;     // the file the worker is on
  std::optional<std::filesystem::path> open_after;  // a saved chart to open once the editor can
  std::uint64_t queued_total = 0;                   // placeholders queued by the batch
  std::uint64_t done_count = 0;                     // FileDone events of the batch
  bool dialog_open = false;                         // the "import_dialog" is shown
  bool open_after_enabled = false;                  // set by each batch start
  bool canceling = false;                           // "Cancel import" pressed, Finished not yet seen
};

inline constexpr std::size_t kMaxImportFiles = import::kMaxBatchFiles;
inline constexpr std::string_view kImportRunning =
    "An import is in progress. Finish or cancel it before adding another batch.";
inline constexpr std::string_view kImportCount = "Import between 1 and {} files at a time.";
inline constexpr std::string_view kImportRetired =
    "Automatic PDF and image recognition has been retired. Import MusicXML, MIDI, MuseScore or Varnok documents.";
inline constexpr std::string_view kNoLibrary = "Vazarediri is unavailable.";
inline constexpr std::string_view kImportFailed = "Import failed";
inline constexpr std::string_view kAwaitingReview = "Original retained \u00b7 transcription awaiting review";
inline constexpr std::string_view kImportPanelTitle = "Import scores";
inline constexpr std::string_view kImportProgressId = "import_progress";
inline constexpr std::string_view kFileDropId = "file_drop";
inline constexpr std::string_view kImportAsker = "import_scores";

// The extensions a batch admits, lower case, without the dot.
inline constexpr std::string_view kImportExtensions[] = {"musicxml", "mxl", "xml",    "mid",    "midi",
                                                         "mscz",     "mscx", "json", "quillet"};
// Every path's extension (ignoring case) is one of kImportExtensions.
bool importable(const std::vector<std::filesystem::path>& paths);

// "{} measures · {} notes · {} staves" of the chart, or kAwaitingReview when
// its source waits for a transcription.
std::string import_label(const model::Chart& chart);

// The corner indicator's text: "Canceling…", "Processing scores · {}/{}" or
// "Preparing scores…".
std::string import_progress_text(const ImportPanel& panel);

}  // namespace app
