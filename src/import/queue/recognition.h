// The second phase of an import batch: recognising, one at a time and in the
// order they were saved, the placeholder charts its first phase queued.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "import/batch.h"
#include "import/import_result.h"

namespace import::queue {

// Sends one event and asks for a repaint.
using Emit = std::function<void(ImportEvent)>;

// Stops at the cancel flag. Recognition by outside programs is not part of
// the program yet: the placeholders stay queued and nothing is sent.
void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit);

}  // namespace import::queue
