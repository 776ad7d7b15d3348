// The second phase of an import batch: recognising, one at a time and in the
// order they were saved, the placeholder charts its first phase queued.
//
// Each placeholder is recognised under the lock file
// ".varnok-recognition.lock" of its folder (an exclusive flock tried without
// waiting, so that two batches or two running copies of the program never
// recognise in one folder at once). It is marked "processing" before the
// outside programs run, and every later write-back expects that copy, so a
// chart the user changed meanwhile is never overwritten.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "import/batch.h"
#include "import/import_result.h"

namespace import::queue {

inline constexpr std::string_view kLockFileName = ".varnok-recognition.lock";
inline constexpr std::size_t kMaxImportErrorChars = 2000;
inline constexpr std::string_view kNoParentFolder = "The score has no parent folder.";
inline constexpr std::string_view kFolderBusy = "Another instance is processing this folder.";
inline constexpr std::string_view kNoSavedOriginal = "No saved original.";
inline constexpr std::string_view kNoLongerPending = "The score is no longer pending.";
inline constexpr std::string_view kRemainsQueued = "Import canceled. The file remains queued.";
inline constexpr std::string_view kOriginalLost = "Recognition did not preserve the original.";
inline constexpr std::string_view kEditedRetained =
    "Edited transcription retained. The new reading did not replace earlier corrections.";

// Sends one event and asks for a repaint.
using Emit = std::function<void(ImportEvent)>;

// What phase 2 asks of the outside world; the worker uses the real ones,
// tests give stand-ins.
struct Recognisers {
  // Reads a source document ("score.{ext}", its bytes) with an engine.
  std::function<ImportOutcome(const std::filesystem::path&, std::span<const std::uint8_t>, RecognitionEngine,
                              const CancelFlag&)>
      recognize;
  // Whether the user has corrected a stored geometric transcription.
  std::function<bool(const model::Chart&)> transcription_edited;

  static Recognisers standard();
};

// Sends, per placeholder, Current, FileState and FileDone as it goes; stops
// at the cancel flag (the placeholder at hand then gets no FileDone).
void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit);
void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit, const Recognisers& recognisers);

}  // namespace import::queue
