// Sections:
//   1. the job on the editor's side
//   2. phase 1: one file given
//   3. the worker
#include "import/job.h"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "import/book_step.h"
#include "import/file_name.h"
#include "import/import_file.h"
#include "import/queue/queue.h"
#include "import/queue/recognition.h"
#include "import/read_limited.h"
#include "import/save.h"

namespace import {

// ---------------------------------------------------------------------------
// 1. The job on the editor's side

ImportJob::ImportJob(channel::Receiver<ImportEvent> receiver, std::shared_ptr<CancelFlag> cancel, std::thread worker)
    : receiver_(std::move(receiver)), cancel_(std::move(cancel)), worker_(std::move(worker)) {}

// Splits the shared state in two: the sender and one share of the flag go to the worker, the
// receiver and the other share stay with the job. Neither side then depends on the other's
// lifetime.
std::expected<ImportJob, std::string> ImportJob::start_with_options(std::vector<std::filesystem::path> paths,
                                                                    std::filesystem::path destination,
                                                                    RecognitionEngine engine, bool split_book,
                                                                    ui::Repainter repaint) {
  if (paths.empty() || paths.size() > kMaxBatchFiles) {
    return std::unexpected("Select between 1 and " + std::to_string(kMaxBatchFiles) + " files.");
  }
  auto [sender, receiver] = channel::channel<ImportEvent>();
  auto cancel = std::make_shared<CancelFlag>(false);
  // `cancel` is copied here, not moved, because the job returned below needs the same flag.
  ImportWork work{std::move(paths), std::move(destination), ImportOptions{engine, split_book}, std::move(repaint),
                  cancel, std::move(sender)};
  std::thread worker;
  try {
    worker = std::thread(import_thread_entry, std::move(work));
  } catch (const std::system_error& e) {
    return std::unexpected("Could not start import: " + e.code().message());
  }
  return ImportJob(std::move(receiver), std::move(cancel), std::move(worker));
}

// A default std::thread is not joinable, so stop() on such a job sets the flag and returns without
// waiting.
ImportJob ImportJob::over_channel(channel::Receiver<ImportEvent> receiver, std::shared_ptr<CancelFlag> cancel) {
  return ImportJob(std::move(receiver), std::move(cancel), std::thread());
}

std::vector<ImportEvent> ImportJob::poll() {
  std::vector<ImportEvent> events;
  while (auto event = receiver_.try_recv()) events.push_back(std::move(*event));
  return events;
}

void ImportJob::cancel() {
  // The pointer is null in a job that has been moved from. Relaxed order is enough because the
  // flag publishes no other data.
  if (cancel_) cancel_->store(true, std::memory_order_relaxed);
}

// The flag must be set before the join, or the caller would block until the whole batch had run. A
// second call is harmless, as the thread is no longer joinable; release() relies on this, since
// reset() runs the destructor, which stops again.
void ImportJob::stop() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void ImportJob::release(std::optional<ImportJob>& job) {
  if (!job) return;
  job->stop();
  job.reset();
}

// The current worker has to end first: assigning over a joinable std::thread terminates the
// program. Without the self check, a job assigned to itself would cancel its own batch.
ImportJob& ImportJob::operator=(ImportJob&& other) noexcept {
  if (this != &other) {
    stop();
    receiver_ = std::move(other.receiver_);
    cancel_ = std::move(other.cancel_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

ImportJob::~ImportJob() { stop(); }

// ---------------------------------------------------------------------------
// 2. Phase 1: one file given

namespace {

// Handles one file at a time for run_import_job. Each import call ends its file with either one
// FileDone or one Queued event. The work is held by reference and must outlive the batch.
class Batch {
 public:
  explicit Batch(ImportWork& work) : work_(work) {}

  bool canceled() const { return work_.cancel->load(std::memory_order_relaxed); }

  // The event is sent before the repaint is requested, so the frame that follows can find it.
  void emit(ImportEvent event) {
    // A receiver that is gone is no reason to stop: the batch still ends.
    (void)work_.events.send(std::move(event));
    work_.repaint.request("import progress");
  }

  void done(const std::filesystem::path& source, std::expected<ImportedScore, std::string> outcome) {
    emit({ImportEvent::FileDone{source, std::move(outcome)}});
  }

  void import_direct(const std::filesystem::path& path);
  void import_recognisable(const std::filesystem::path& path);

  // Charts waiting for phase 2, in the order they were saved or returned by the book step.
  std::vector<std::filesystem::path> queue;

 private:
  void queue_whole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, const std::string& note);
  // After a failed read or book step: read once more unless cancelled; the
  // bytes, or the outcome already sent.
  std::optional<std::vector<std::uint8_t>> read_again(const std::filesystem::path& path);

  ImportWork& work_;
};

void Batch::import_direct(const std::filesystem::path& path) {
  auto result = import_file(path, work_.options.engine, *work_.cancel);
  if (!result) return done(path, std::unexpected(std::move(result.error())));
  // import_file still normalises after its last look at the flag, so this test keeps a late cancel
  // from saving a chart.
  if (canceled()) return done(path, std::unexpected(std::string(kCanceled)));
  done(path, save_imported_chart(work_.destination, path, *result));
}

std::optional<std::vector<std::uint8_t>> Batch::read_again(const std::filesystem::path& path) {
  if (canceled()) {
    done(path, std::unexpected(std::string(kCanceled)));
    return std::nullopt;
  }
  auto bytes = read_limited(path, kImportFileCap);
  if (!bytes) {
    done(path, std::unexpected(std::move(bytes.error())));
    return std::nullopt;
  }
  return std::move(*bytes);
}

void Batch::import_recognisable(const std::filesystem::path& path) {
  if (canceled()) return done(path, std::unexpected(std::string(kCanceled)));
  auto bytes = read_limited(path, kImportFileCap);
  if (!bytes) {
    // If the second read succeeds, the document is queued with the first error as its note; if it
    // fails, the second error is the one reported.
    auto again = read_again(path);
    if (again) queue_whole(path, *again, bytes.error());
    return;
  }
  if (extension(path) != "pdf") return queue_whole(path, *bytes, "");

  BookStep step = run_book_step(path, *bytes, work_.destination, work_.options, *work_.cancel);
  if (auto* book = std::get_if<BookStep::Book>(&step.outcome)) {
    // The pieces are copied into the queue before the event takes them; in the reverse order the
    // queue would receive emptied paths.
    queue.insert(queue.end(), book->pieces.begin(), book->pieces.end());
    return emit({ImportEvent::Queued{std::move(book->pieces), std::move(book->folder)}});
  }
  if (std::holds_alternative<BookStep::NotABook>(step.outcome)) return queue_whole(path, *bytes, "");
  // The file may have changed while the step ran: queue what it holds now.
  auto again = read_again(path);
  if (again) queue_whole(path, *again, std::get<BookStep::Failed>(step.outcome).message);
}

// Only a saved placeholder enters the queue. When building or saving it fails, the file ends with
// FileDone and phase 2 never sees it.
void Batch::queue_whole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                        const std::string& note) {
  auto placeholder =
      queue::queued_chart(fallback_title(path), extension(path), bytes, work_.options.engine, note, true);
  if (!placeholder) return done(path, std::unexpected(std::move(placeholder.error())));
  auto saved = save_imported_chart(work_.destination, path, *placeholder);
  if (!saved) return done(path, std::unexpected(std::move(saved.error())));
  queue.push_back(saved->path);
  emit({ImportEvent::Queued{{saved->path}, std::nullopt}});
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. The worker

void run_import_job(ImportWork work) {
  Batch batch(work);
  for (const std::filesystem::path& path : work.paths) {
    // Files not yet begun get no event of their own: with three files and a cancel during the
    // first, the second and third are passed over silently.
    if (batch.canceled()) break;
    batch.emit({ImportEvent::Current{path}});
    if (needs_recognition(path)) {
      batch.import_recognisable(path);
    } else {
      batch.import_direct(path);
    }
  }
  // Runs after a cancel and with an empty queue too, and is given the same flag. Its events go
  // through emit() so that they also request repaints.
  queue::recognize_batch_queue(batch.queue, *work.cancel, [&](ImportEvent event) { batch.emit(std::move(event)); });
  batch.emit({ImportEvent::Finished{}});
}

// Linux limits a thread name to 15 characters and this one has 13; a longer name would be refused,
// and the unchecked result would not show it.
void import_thread_entry(ImportWork work) {
  ::pthread_setname_np(::pthread_self(), "varnok-import");
  run_import_job(std::move(work));
}

}  // namespace import
