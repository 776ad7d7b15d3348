// The batch worker on its real thread. A repaint hub whose waker runs on the
// worker records, at every repaint request, the events the job has for the
// editor at that moment: so each test sees both the events and that one
// repaint follows each of them.
#include "import/job.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "storage/chart_file.h"
#include "support/chart_generator.h"
#include "support/scratch_dir.h"

namespace {

using import::ImportEvent;
using import::ImportJob;
using import::RecognitionEngine;
using test_support::entries;
using test_support::ScratchDir;
using test_support::write_file;
using Paths = std::vector<std::filesystem::path>;

// Two threads meet here. The test's thread starts the job and waits in run, while the worker
// enters on_repaint through the hub's waker. mutex_ guards what both touch, and changed_ signals
// both ways: that job_ is set, and that a batch of events was stored. The public fields are read
// without the lock, which works because run returns after the worker has ended.
class Recorder {
 public:
  Recorder() : hub_(std::make_shared<ui::RepaintHub>(ui::steady_seconds)) {
    // The waker captures this, so the recorder has to outlive the worker. Releasing the job at the
    // end of run ensures that.
    hub_->set_waker([this] { on_repaint(); });
  }

  // Runs the batch to its Finished event and releases the job.
  void run(Paths paths, const std::filesystem::path& destination, bool split_book = false) {
    auto started = ImportJob::start_with_options(std::move(paths), destination, RecognitionEngine::Printed,
                                                 split_book, ui::Repainter(hub_));
    ASSERT_TRUE(started) << started.error();
    // The worker is already running and may ask for a repaint before job_ is filled. It then waits
    // in on_repaint until the notification below.
    std::unique_lock lock(mutex_);
    job_.emplace(std::move(*started));
    changed_.notify_all();
    // Waiting gives up the mutex, without which the worker could not get through on_repaint.
    changed_.wait(lock, [&] { return finished_; });
    // The mutex is still held while release waits for the worker. This works as long as no repaint
    // request follows the one for Finished, since that request would block on the same mutex.
    ImportJob::release(job_);
  }

  // Called with each event as the editor would poll it, on the worker.
  std::function<void(const ImportEvent&, ImportJob&)> on_event;
  // Events by repaint request.
  std::vector<std::vector<ImportEvent>> seen;
  // The recorder itself is one owner, so a count of 1 means that no job or worker holds the hub
  // any longer.
  long hub_owners() const { return hub_.use_count(); }
  // The name of the thread that asked for repaints.
  std::string thread_name;

  std::vector<ImportEvent> events() const {
    std::vector<ImportEvent> all;
    for (const auto& batch : seen) all.insert(all.end(), batch.begin(), batch.end());
    return all;
  }

 private:
  // The lock is held for the whole call, on_event included, so a callback must not wait for the
  // test's thread. The worker stands still meanwhile, so a cancel made in on_event is in place
  // before it goes on.
  void on_repaint() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_.has_value(); });
    // Linux limits a thread name to 16 bytes with its terminator.
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    thread_name = name;
    std::vector<ImportEvent> events = job_->poll();
    for (const ImportEvent& e : events) {
      if (on_event) on_event(e, *job_);
      if (std::holds_alternative<ImportEvent::Finished>(e.value)) finished_ = true;
    }
    // Comes after the loop because the events are moved away here.
    seen.push_back(std::move(events));
    changed_.notify_all();
  }

  std::shared_ptr<ui::RepaintHub> hub_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Empty until start_with_options has returned, since the hub must exist before the job. release
  // empties it again.
  std::optional<ImportJob> job_;
  bool finished_ = false;
};

// A compact description of one event: "Current a.json", "Done a.json -> a.json",
// "Done x.json: message", "Queued a.json", "Finished".
std::string describe(const ImportEvent& event) {
  // The last branch tests no type, so a kind of event added later would also read "Finished" until
  // it gets a branch of its own.
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ImportEvent::Current>) {
          return "Current " + e.path.filename().string();
        } else if constexpr (std::is_same_v<T, ImportEvent::FileDone>) {
          if (!e.outcome) return "Done " + e.source.filename().string() + ": " + e.outcome.error();
          return "Done " + e.source.filename().string() + " -> " + e.outcome->path.filename().string();
        } else if constexpr (std::is_same_v<T, ImportEvent::Queued>) {
          std::string text = "Queued";
          for (const auto& p : e.paths) text += " " + p.filename().string();
          if (e.folder) text += " in " + e.folder->filename().string();
          return text;
        } else if constexpr (std::is_same_v<T, ImportEvent::FileState>) {
          return "State " + e.path.filename().string() + " " + std::string(e.state.name());
        } else {
          return "Finished";
        }
      },
      event.value);
}

std::vector<std::string> described(const std::vector<ImportEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(describe(e));
  return out;
}

class ImportJobTest : public testing::Test {
 protected:
  void SetUp() override {
    // The import tools folder lies in the data folder under HOME: none here.
    ASSERT_EQ(::setenv("HOME", home_.path().c_str(), 1), 0);
    std::filesystem::create_directory(library());
  }

  std::filesystem::path library() const { return home_ / "library"; }
  // The file goes to in_, apart from the library, so that a listing of the library shows just what
  // the job saved. The title is set separately from the file name, which lets a test tell the two
  // apart.
  std::filesystem::path chart_file(const std::string& name, const std::string& title) {
    model::Chart chart = test_support::plain_chart(2);
    chart.title = title;
    const auto path = in_ / name;
    write_file(path, *chart.to_json());
    return path;
  }

  ScratchDir home_;
  ScratchDir in_;
};

TEST_F(ImportJobTest, RefusesBatchesOfNoneOrTooManyFiles) {
  // The two counts lie just outside the allowed range of 1 to 32. The batch is refused as a whole,
  // before any file is looked at, so the paths need not exist.
  for (std::size_t count : {0u, 33u}) {
    auto job = ImportJob::start_with_options(Paths(count, "a.json"), "dest", RecognitionEngine::Printed, false,
                                             ui::Repainter());
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), "Select between 1 and 32 files.");
  }
}

TEST_F(ImportJobTest, ChartFilesInOrderWithARepaintAfterEachEvent) {
  const Paths paths = {chart_file("one.json", "One"), chart_file("two.quillet", "Two"), in_ / "missing.json",
                       chart_file("three.json", "Three")};
  write_file(in_ / "broken.json", "{\"version\": 2,\n \"bars\": [}");
  Paths batch = paths;
  // The broken file goes in at index 2, ahead of the missing one. Two failures in a row thus stand
  // between good files and show that the batch carries on after them.
  batch.insert(batch.begin() + 2, in_ / "broken.json");

  Recorder recorder;
  recorder.run(batch, library());

  const std::vector<std::string> expected = {
      "Current one.json", "Done one.json -> one.json", "Current two.quillet", "Done two.quillet -> two.json",
      "Current broken.json", "",  // the chart reader's message, checked below
      "Current missing.json",
      "Done missing.json: Could not read " + (in_ / "missing.json").string() + ": No such file or directory",
      "Current three.json", "Done three.json -> three.json", "Finished"};
  const auto got = described(recorder.events());
  ASSERT_EQ(got.size(), expected.size()) << testing::PrintToString(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The blank entry, index 5, still counts towards the size compared above.
    if (expected[i].empty()) continue;
    EXPECT_EQ(got[i], expected[i]) << i;
  }
  // In the second line a space, the quoted key, the colon, a space and the opening bracket fill
  // columns 1 to 10, so the wrong brace is at 11.
  EXPECT_TRUE(got[5].starts_with("Done broken.json: ") && got[5].ends_with(" at line 2 column 11")) << got[5];

  // One event per repaint request: each send is followed by its own request.
  for (const auto& batch_seen : recorder.seen) EXPECT_EQ(batch_seen.size(), 1u);

  // The saved charts are the files read, under names of their own.
  EXPECT_EQ(entries(library()), (std::vector<std::string>{"one.json", "three.json", "two.json"}));
  // Index 3 is the Done event of the second file, after Current and Done of the first and Current
  // of the second.
  const auto done = std::get<ImportEvent::FileDone>(recorder.events()[3].value);
  ASSERT_TRUE(done.outcome);
  EXPECT_EQ(done.outcome->chart.title, "Two");
  // Reads the saved file back, so the chart sent in the event and the one on disk must agree.
  EXPECT_EQ(storage::import_chart(library() / "two.json"), done.outcome->chart);
  EXPECT_EQ(recorder.thread_name, "varnok-import");
  EXPECT_EQ(recorder.hub_owners(), 1) << "the worker's handle is gone once released";
}

TEST_F(ImportJobTest, CancelBetweenTwoFilesLeavesTheSecondWithoutEvents) {
  Recorder recorder;
  recorder.on_event = [](const ImportEvent& e, ImportJob& job) {
    // Runs while the worker is still inside the repaint request for the first file's result. That
    // file stays saved, the second is not even announced, and Finished still arrives, which run
    // depends on to return.
    if (std::holds_alternative<ImportEvent::FileDone>(e.value)) job.cancel();
  };
  recorder.run({chart_file("one.json", "One"), chart_file("two.json", "Two")}, library());
  EXPECT_EQ(described(recorder.events()),
            (std::vector<std::string>{"Current one.json", "Done one.json -> one.json", "Finished"}));
  EXPECT_EQ(entries(library()), std::vector<std::string>{"one.json"});
}

TEST_F(ImportJobTest, CancelWhileAFileIsReadDropsItsResult) {
  Recorder recorder;
  recorder.on_event = [](const ImportEvent& e, ImportJob& job) {
    // Here the file has been announced but has no result yet. An announced file still gets its
    // Done event, now with the cancel message, and nothing is saved.
    if (std::holds_alternative<ImportEvent::Current>(e.value)) job.cancel();
  };
  recorder.run({chart_file("one.json", "One"), chart_file("two.json", "Two")}, library());
  EXPECT_EQ(described(recorder.events()),
            (std::vector<std::string>{"Current one.json", "Done one.json: Import canceled.", "Finished"}));
  EXPECT_TRUE(entries(library()).empty());
}

TEST_F(ImportJobTest, ScoresThatNeedRecognitionAreQueuedWhole) {
  write_file(in_ / "Real Book.pdf", "%PDF-1.4 not really");
  write_file(in_ / "lead.PNG", "\x89PNG");
  Recorder recorder;
  // The batch runs in two phases. The first saves a placeholder chart for each score that can be
  // read, and the second tries recognition on those placeholders. gone.pdf fails in the first
  // phase and so does not appear in the second.
  recorder.run({in_ / "Real Book.pdf", in_ / "lead.PNG", in_ / "gone.pdf"}, library());
  EXPECT_EQ(described(recorder.events()),
            (std::vector<std::string>{
                "Current Real Book.pdf", "Queued Real Book.json", "Current lead.PNG", "Queued lead.json",
                "Current gone.pdf",
                "Done gone.pdf: Could not read " + (in_ / "gone.pdf").string() + ": No such file or directory",
                // Then phase 2: no recogniser reads these files, so both end in error.
                "Current Real Book.json", "State Real Book.json processing", "State Real Book.json error",
                "Done Real Book.json -> Real Book.json", "Current lead.json", "State lead.json processing",
                "State lead.json error", "Done lead.json -> lead.json", "Finished"}));

  auto placeholder = storage::import_chart(library() / "Real Book.json");
  ASSERT_TRUE(placeholder) << placeholder.error();
  EXPECT_EQ(placeholder->title, "Real Book");
  ASSERT_TRUE(placeholder->notation.source);
  // Refers into the chart held by placeholder, which must stay alive while source is used.
  const notation::ScoreSource& source = *placeholder->notation.source;
  EXPECT_EQ(source.import_state, notation::ImportState::Error);
  EXPECT_TRUE(source.import_error);
  EXPECT_EQ(source.extension, "pdf");
  // The original file is kept byte for byte inside the chart, even though recognition failed.
  EXPECT_EQ(source.bytes(), (std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4', ' ', 'n', 'o', 't', ' ',
                                                       'r', 'e', 'a', 'l', 'l', 'y'}));
  EXPECT_EQ(placeholder->bars[0].notation.review.size(), 1u) << "not a book: only the recogniser's message";
  // The stored extension is in lower case although the file was named lead.PNG.
  EXPECT_EQ(storage::import_chart(library() / "lead.json")->notation.source->extension, "png");
}

TEST_F(ImportJobTest, SplittingWithoutTheToolQueuesTheWholePdfWithANote) {
  write_file(in_ / "Book.pdf", "%PDF");
  Recorder recorder;
  // Splitting is requested, but SetUp has left no tools folder under HOME. The events are those of
  // an ordinary PDF, and the request shows up just as a note on the first bar.
  recorder.run({in_ / "Book.pdf"}, library(), /*split_book=*/true);
  EXPECT_EQ(described(recorder.events()),
            (std::vector<std::string>{"Current Book.pdf", "Queued Book.json", "Current Book.json",
                                      "State Book.json processing", "State Book.json error",
                                      "Done Book.json -> Book.json", "Finished"}));
  auto placeholder = storage::import_chart(library() / "Book.json");
  ASSERT_TRUE(placeholder) << placeholder.error();
  const auto& review = placeholder->bars[0].notation.review;
  // Searches the notes instead of expecting a position, because recognition also fails here and
  // may leave a message of its own.
  EXPECT_NE(std::find(review.begin(), review.end(),
                      "Install the PDF preparation tool with scripts/setup-omr.py to split books."),
            review.end())
      << "the placeholder's note survives recognition";
}

TEST_F(ImportJobTest, ReleaseStopsARunningJobAndWaitsForIt) {
  Paths paths;
  // 32 is the largest batch allowed, which leaves plenty of work outstanding when release begins.
  for (int i = 0; i < 32; ++i) paths.push_back(chart_file("c" + std::to_string(i) + ".json", "C"));
  auto hub = std::make_shared<ui::RepaintHub>(ui::steady_seconds);
  // The waker captures these locals by reference, so the worker must have ended before the test
  // returns. The release below sees to that.
  std::mutex mutex;
  std::condition_variable changed;
  bool releasing = false;
  int repaints = 0;
  // The worker waits inside its first repaint request until release begins.
  hub->set_waker([&] {
    std::unique_lock lock(mutex);
    ++repaints;
    // Once releasing is true it stays true, so later requests pass straight through and cannot
    // hold up the release.
    changed.wait(lock, [&] { return releasing; });
  });
  auto job = ImportJob::start_with_options(paths, library(), RecognitionEngine::Printed, false, ui::Repainter(hub));
  ASSERT_TRUE(job) << job.error();
  std::optional<ImportJob> held(std::move(*job));
  {
    // Set under the lock, so that the worker cannot check the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(mutex);
    releasing = true;
  }
  changed.notify_all();
  // The worker may finish some files between the notification and this call, so the test makes no
  // claim about how many were imported. It checks that the job is gone and that its handle on the
  // hub is gone too.
  ImportJob::release(held);
  EXPECT_FALSE(held);
  EXPECT_EQ(hub.use_count(), 1) << "the worker has ended";

  // Releasing nothing, or a job already finished, returns at once.
  ImportJob::release(held);
  // run releases its job after Finished has arrived, which covers the job that has nothing left to
  // do.
  Recorder finished;
  finished.run({chart_file("one.json", "One")}, library());
  EXPECT_EQ(finished.hub_owners(), 1);
}

}  // namespace
