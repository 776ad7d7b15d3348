// What an import batch is given and what it reports to the editor.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "import/import_result.h"
#include "import/recognition_engine.h"
#include "notation/score_settings.h"

namespace import {

// The two values that shape a batch.
struct ImportOptions {
  // Recorded in new placeholder charts and handed to the readers.
  RecognitionEngine engine = RecognitionEngine::Printed;
  // Every PDF goes through the book step, even a short one or without the
  // splitting tool.
  bool split_book = false;
};

// One message from the worker to the editor. For one direct file: Current,
// FileDone. For a file that needs recognition: Current, then Queued or
// FileDone; its placeholders report FileState and FileDone later. Finished
// is always the last.
struct ImportEvent {
  // Placeholder charts saved for one file, and the folder of a split book.
  struct Queued {
    std::vector<std::filesystem::path> paths;
    std::optional<std::filesystem::path> folder;
    friend bool operator==(const Queued&, const Queued&) = default;
  };
  // The import state a placeholder's file now holds.
  struct FileState {
    std::filesystem::path path;
    notation::ImportState state;
    friend bool operator==(const FileState&, const FileState&) = default;
  };
  // The file, or placeholder, the worker starts on.
  struct Current {
    std::filesystem::path path;
    friend bool operator==(const Current&, const Current&) = default;
  };
  // A file given (or a placeholder) is finished: its saved chart or the
  // message that stopped it.
  struct FileDone {
    std::filesystem::path source;
    std::expected<ImportedScore, std::string> outcome;
    friend bool operator==(const FileDone&, const FileDone&) = default;
  };
  struct Finished {
    friend bool operator==(const Finished&, const Finished&) = default;
  };

  std::variant<Queued, FileState, Current, FileDone, Finished> value;

  friend bool operator==(const ImportEvent&, const ImportEvent&) = default;
};

}  // namespace import
