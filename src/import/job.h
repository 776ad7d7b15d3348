// An import batch on its own thread, "varnok-import".
//
// The editor owns the batch through an ImportJob: it starts it, polls its
// events once per frame without waiting, may set its cancel flag, and
// releases it once Finished arrives or the editor closes. Releasing (or
// dropping) a job sets the flag and waits for the worker to notice it.
//
// The worker handles every file in order (phase 1): a file a reader can read
// is imported and saved as a new chart at once; a PDF or image is saved as a
// placeholder chart that carries the document, after the book step for a PDF.
// Then the placeholders of the batch are recognised (phase 2). Every event is
// followed by a repaint request. No failure stops the batch.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel.h"
#include "import/batch.h"
#include "import/import_result.h"
#include "ui/repaint.h"

namespace import {

inline constexpr std::size_t kMaxBatchFiles = 32;

class ImportJob {
 public:
  // "Select between 1 and 32 files." for 0 or more than 32 paths, and
  // "Could not start import: {}" when the thread does not start; nothing runs
  // then.
  static std::expected<ImportJob, std::string> start_with_options(std::vector<std::filesystem::path> paths,
                                                                  std::filesystem::path destination,
                                                                  RecognitionEngine engine, bool split_book,
                                                                  ui::Repainter repaint);

  // A job over channel ends the caller holds, with no worker thread: the
  // caller sends the events and reads the cancel flag (the editor's tests).
  static ImportJob over_channel(channel::Receiver<ImportEvent> receiver, std::shared_ptr<CancelFlag> cancel);

  // Every event waiting, in the order sent; never waits.
  std::vector<ImportEvent> poll();
  // Asks the worker to stop at its next check.
  void cancel();

  // With a job: sets its flag, waits for its worker to end and drops it.
  static void release(std::optional<ImportJob>& job);

  ImportJob(ImportJob&& other) noexcept = default;
  ImportJob& operator=(ImportJob&& other) noexcept;
  ImportJob(const ImportJob&) = delete;
  ImportJob& operator=(const ImportJob&) = delete;
  ~ImportJob();

 private:
  ImportJob(channel::Receiver<ImportEvent> receiver, std::shared_ptr<CancelFlag> cancel, std::thread worker);
  void stop();

  channel::Receiver<ImportEvent> receiver_;
  std::shared_ptr<CancelFlag> cancel_;
  std::thread worker_;
};

// What the worker is given.
struct ImportWork {
  std::vector<std::filesystem::path> paths;
  std::filesystem::path destination;
  ImportOptions options;
  ui::Repainter repaint;
  std::shared_ptr<CancelFlag> cancel;
  channel::Sender<ImportEvent> events;
};

// The body of the worker: both phases, then Finished.
void run_import_job(ImportWork work);
// Names the thread "varnok-import" and runs the batch.
void import_thread_entry(ImportWork work);

}  // namespace import
