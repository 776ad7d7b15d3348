/*
 * Takes queued charts one by one through recognition and reports each step as an event. For each
 * chart, Placeholder locks the folder, reads the file again, marks it processing, runs the
 * recogniser and writes back either the merged result or, after a cancel, a chart that is queued
 * again. Two copies carry the state between these steps: read_, the chart as found, and
 * processing_, the chart as marked. Each write names the copy it expects on disk, so the marking
 * must succeed before any result can be stored.
 */
#include "import/queue/recognition.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "import/external/pipeline.h"
#include "import/geometric/result.h"
#include "import/musicxml/helpers.h"
#include "import/queue/queue.h"
#include "notation/text.h"
#include "storage/chart_file.h"

namespace import::queue {
namespace {

using Outcome = std::expected<ImportedScore, std::string>;

bool finished_state(notation::ImportState state) {
  return state == notation::ImportState::Completed || state == notation::ImportState::Review ||
         state == notation::ImportState::Error;
}

// Read from disk again after a run, since a run can stop before or after its write-back. None when
// the file cannot be read or has no score source or state.
std::optional<notation::ImportState> stored_state(const std::filesystem::path& path) {
  auto chart = storage::import_chart(path);
  if (!chart || !chart->notation.source) return std::nullopt;
  return chart->notation.source->import_state;
}

// The folder's lock file, held from before the chart is read again until the
// result is written. Closing it releases the lock; the file stays.
class FolderLock {
 public:
  static std::expected<FolderLock, std::string> take(const std::filesystem::path& chart) {
    std::filesystem::path folder = chart.parent_path();
    if (folder.empty()) return std::unexpected(std::string(kNoParentFolder));
    // No O_TRUNC: the file may be held by another process right now.
    int fd = ::open((folder / kLockFileName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    FolderLock lock(fd);
    // LOCK_NB makes a held lock fail at once instead of waiting. On this return the destructor of
    // `lock` closes the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(std::string(kFolderBusy));
    return lock;
  }
  // The moved-from lock is left with -1, so its destructor does not close the descriptor and
  // release the lock that the new owner holds.
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// Works on a copy, so the caller's chart keeps its state. The chart must have a score source.
model::Chart with_state(model::Chart chart, notation::ImportState state) {
  chart.notation.source->import_state = state;
  return chart;
}

// What a new reading takes over from the chart as read.
void keep_identity(model::Chart& chart, const model::Chart& read) {
  const notation::ScoreSource& old = *read.notation.source;
  chart.title = read.title;
  notation::ScoreSource& source = *chart.notation.source;
  source.recognition_engine = old.recognition_engine;
  source.book_pages = old.book_pages;
  source.book_sha256 = old.book_sha256;
}

// One run for one chart. It keeps references to the path, the flag and the recognisers, so these
// must outlive it.
class Placeholder {
 public:
  Placeholder(const std::filesystem::path& path, const CancelFlag& cancel, const Recognisers& recognisers)
      : path_(path), cancel_(cancel), recognisers_(recognisers) {}

  // Everything from the lock to the write-back.
  Outcome run() {
    auto lock = FolderLock::take(path_);
    if (!lock) return std::unexpected(std::move(lock.error()));
    Outcome outcome = recognise_locked();
    lock->close();
    return outcome;
  }

 private:
  bool canceled() const { return cancel_.load(std::memory_order_relaxed); }
  Outcome recognise_locked();
  Outcome restore_queued(const RecognitionEngine engine, const ImportOutcome& recognised);
  Outcome merge(RecognitionEngine engine, ImportOutcome recognised);

  const std::filesystem::path& path_;
  const CancelFlag& cancel_;
  const Recognisers& recognisers_;
  model::Chart read_;
  model::Chart processing_;
};

Outcome Placeholder::recognise_locked() {
  // The caller's look at the file came before the lock was taken. Another process may have
  // finished the chart since then, so only this read counts.
  auto read = storage::import_chart(path_);
  if (!read) return std::unexpected(std::move(read.error()));
  read_ = std::move(*read);
  if (!read_.notation.source) return std::unexpected(std::string(kNoSavedOriginal));
  const notation::ScoreSource& source = *read_.notation.source;
  // Processing is accepted too: a run that ends without its write-back leaves that state in the
  // file, and the chart can then be taken up again. A source with no state at all differs from
  // both values and is refused.
  if (source.import_state != notation::ImportState::Queued &&
      source.import_state != notation::ImportState::Processing) {
    return std::unexpected(std::string(kNoLongerPending));
  }
  auto bytes = source.bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  RecognitionEngine engine = RecognitionEngine::for_source(source);

  processing_ = with_state(read_, notation::ImportState::Processing);
  // Expecting read_ catches a change made since the read above. From here on the file holds
  // processing_, which is what the later write-backs expect.
  if (auto stored = store_recognition_result(path_, read_, processing_); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  ImportOutcome recognised =
      recognisers_.recognize(std::filesystem::path("score." + source.extension), *bytes, engine, cancel_);
  // The flag is looked at once after the recogniser returns. A cancel that arrives later does not
  // stop the merge, and the result is still stored.
  if (canceled()) return restore_queued(engine, recognised);
  return merge(engine, std::move(recognised));
}

// Puts the chart back in the queue after a cancel. It returns an error even when the write
// succeeds, as there is no finished score to hand over.
Outcome Placeholder::restore_queued(const RecognitionEngine engine, const ImportOutcome& recognised) {
  // A finished geometric reading is worth keeping unless the user corrected
  // the earlier one.
  bool keep_reading = engine == RecognitionEngine::Geometric && recognised && recognised->chart.notation.source &&
                      recognised->chart.notation.source->geometry_result && !recognisers_.transcription_edited(read_);
  model::Chart base = keep_reading ? recognised->chart : read_;
  // The kept reading comes from the recogniser, so the title, engine and book fields are put back
  // from the chart as read.
  keep_identity(base, read_);
  base.notation.source->import_state = notation::ImportState::Queued;
  if (auto stored = store_recognition_result(path_, processing_, base); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  return std::unexpected(std::string(kRemainsQueued));
}

// Turns a reading, or the error in its place, into the chart to store. A failed reading falls back
// to the chart as read, with the error noted, so the original document is not lost.
Outcome Placeholder::merge(RecognitionEngine engine, ImportOutcome recognised) {
  ImportResult result;
  if (recognised) {
    result = std::move(*recognised);
  } else {
    result.chart = read_;
    result.chart.notation.source->import_error =
        std::string(notation::first_chars(recognised.error(), kMaxImportErrorChars));
    // Moves the error text away, so the shortened copy above has to be made first.
    result.warnings = {std::move(recognised.error())};
  }
  // The user's corrections win over the new reading: the old chart is stored again, with a review
  // flag and a warning that say so.
  if (engine == RecognitionEngine::Geometric && recognisers_.transcription_edited(read_)) {
    result.chart = read_;
    if (!result.chart.bars.empty()) musicxml::add_review_warning(result.chart.bars[0], kEditedRetained);
    result.warnings.emplace_back(kEditedRetained);
  }

  result.chart.title = read_.title;
  if (!read_.bars.empty() && !result.chart.bars.empty()) {
    for (const std::string& flag : read_.bars[0].notation.review) musicxml::add_review_warning(result.chart.bars[0], flag);
  }
  // Must come before keep_identity, which dereferences the source. No write happens on this path,
  // so the file stays marked processing.
  if (!result.chart.notation.source) return std::unexpected(std::string(kOriginalLost));
  keep_identity(result.chart, read_);
  notation::ScoreSource& source = *result.chart.notation.source;
  source.handwritten = read_.notation.source->handwritten;

  // A transcription still pending without an error takes its warnings as the error: "a" and "b"
  // become two lines. With no warnings the error is an empty string, but it is set, so the state
  // below is still Error.
  if (source.transcription_pending && !source.import_error) {
    std::string joined;
    for (const std::string& warning : result.warnings) {
      if (!joined.empty()) joined += '\n';
      joined += warning;
    }
    source.import_error = std::string(notation::first_chars(joined, kMaxImportErrorChars));
  }
  bool flagged = false;
  for (const model::Bar& bar : result.chart.bars) flagged = flagged || !bar.notation.review.empty();
  // An error outranks review flags, and Completed needs neither. A flag carried over from the
  // first bar as read is enough for Review.
  source.import_state = source.import_error ? notation::ImportState::Error
                        : flagged           ? notation::ImportState::Review
                                            : notation::ImportState::Completed;

  // Normalising comes before the write, so the file and the returned score hold the same chart.
  auto normalized = model::Chart::normalize(std::move(result.chart));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  if (auto stored = store_recognition_result(path_, processing_, *normalized); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  return ImportedScore{path_, std::move(*normalized), std::move(result.warnings)};
}

}  // namespace

Recognisers Recognisers::standard() {
  return {
      external::recognize,
      geometric::transcription_edited,
  };
}

void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit) {
  recognize_batch_queue(queue, cancel, emit, Recognisers::standard());
}

void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit, const Recognisers& recognisers) {
  for (const std::filesystem::path& path : queue) {
    if (cancel.load(std::memory_order_relaxed)) return;
    // A chart already finished is reported as done without taking the folder lock or running a
    // recogniser. A file that cannot be read falls through, and the run below reports the error.
    if (auto chart = storage::import_chart(path); chart && chart->notation.source) {
      auto state = chart->notation.source->import_state;
      if (state && finished_state(*state)) {
        emit({ImportEvent::FileState{path, *state}});
        emit({ImportEvent::FileDone{path, ImportedScore{path, std::move(*chart), {}}}});
        continue;
      }
    }
    emit({ImportEvent::Current{path}});
    emit({ImportEvent::FileState{path, notation::ImportState::Processing}});

    Outcome outcome = cancel.load(std::memory_order_relaxed)
                          ? Outcome(std::unexpected(std::string(kCanceled)))
                          : Placeholder(path, cancel, recognisers).run();
    // Replaces the Processing state sent above with what the file now holds, for failed runs too.
    if (auto state = stored_state(path)) emit({ImportEvent::FileState{path, *state}});
    // Both conditions matter: a score finished just before the cancel still gets its FileDone, and
    // the next turn of the loop then stops.
    if (!outcome && cancel.load(std::memory_order_relaxed)) return;
    emit({ImportEvent::FileDone{path, std::move(outcome)}});
  }
}

}  // namespace import::queue
