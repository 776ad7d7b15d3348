#include "import/queue/recognition.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "import/queue/queue.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"

namespace {

using import::ImportEvent;
using import::ImportOutcome;
using import::ImportResult;
using import::RecognitionEngine;
using State = notation::ImportState;
namespace queue = import::queue;

// Binary mode gives the exact bytes, for checking that a file was left as it was.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a stand-in engine saw, and what it does.
struct Engine {
  // Receives the chart as it is on disk during the call, so a test can build its reading from it
  // or change the file meanwhile.
  std::function<ImportOutcome(const model::Chart& stored)> answer;
  // These three lists grow together, one entry per call, so the same index means the same call.
  std::vector<std::string> names;
  std::vector<std::string> documents;
  std::vector<RecognitionEngine> engines;
};

class RecognitionTest : public ::testing::Test {
 protected:
  std::filesystem::path placeholder(const std::string& name, std::string_view note = "",
                                    RecognitionEngine engine = RecognitionEngine::Printed, bool recognise = true) {
    // The joined string is a temporary that lives to the end of this statement, long enough for
    // the span made from it.
    auto made = queue::queued_chart(name, "pdf", bytes_of("document of " + name), engine, note, recognise);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(made) << made.error();
    std::filesystem::path path = dir_ / (name + ".json");
    EXPECT_TRUE(storage::export_chart(path, made->chart));
    return path;
  }
  static model::Chart stored(const std::filesystem::path& path) {
    auto chart = storage::import_chart(path);
    EXPECT_TRUE(chart) << chart.error();
    return *chart;
  }
  static State state_of(const std::filesystem::path& path) { return *stored(path).notation.source->import_state; }

  // A reading of the stored chart: two bars of C, the source kept.
  static ImportOutcome reading(const model::Chart& from, std::vector<std::string> warnings = {}) {
    model::Chart chart = model::Chart::make_default();
    // One bar of C and one of F: the bar count tells a stored reading from the one-bar
    // placeholder.
    chart.bars = *model::Chart::parse_text("C | F", 4.0);
    // This title and the engine name below differ from the stored ones, so a test can see that the
    // queue puts the stored values back.
    chart.title = "Recognised title";
    chart.notation.source = from.notation.source;
    chart.notation.source->transcription_pending = false;
    chart.notation.source->recognition_engine = "something else";
    chart.notation.source->book_pages.clear();
    return ImportResult{chart, std::move(warnings)};
  }

  std::vector<ImportEvent> run(const std::vector<std::filesystem::path>& paths) {
    // The first callback is the engine; the second tells the queue whether a transcription has
    // been edited.
    queue::Recognisers recognisers{
        [this](const std::filesystem::path& name, std::span<const std::uint8_t> bytes, RecognitionEngine engine,
               const import::CancelFlag&) -> ImportOutcome {
          engine_.names.push_back(name.string());
          engine_.documents.emplace_back(bytes.begin(), bytes.end());
          engine_.engines.push_back(engine);
          // The name was added just above, so size() - 1 is the index of this call. paths_ must
          // therefore list the files in the order in which they reach the engine.
          states_during_.push_back(state_of(paths_[engine_.names.size() - 1]));
          return engine_.answer(stored(paths_[engine_.names.size() - 1]));
        },
        [this](const model::Chart&) { return edited_; }};
    paths_ = {};
    for (const auto& path : paths) {
      auto chart = storage::import_chart(path);
      // An unreadable chart, or one without a source, has no state.
      auto state = chart && chart->notation.source ? chart->notation.source->import_state : std::nullopt;
      // Finished files never reach the engine and would shift the index. Files without a state
      // stay in the list although the engine is not called for them, so a run must not put them
      // before a pending file.
      if (!state || *state == State::Queued || *state == State::Processing) paths_.push_back(path);
    }
    std::vector<ImportEvent> events;
    // The queue gets cancel_ itself, so an answer can set it in the middle of a run.
    queue::recognize_batch_queue(paths, cancel_, [&](ImportEvent event) { events.push_back(std::move(event)); },
                                 recognisers);
    return events;
  }

  test_support::ScratchDir dir_;
  import::CancelFlag cancel_{false};
  // Unless a test replaces it, the engine succeeds with a reading that has no warnings.
  Engine engine_{[](const model::Chart& from) { return reading(from); }};
  std::vector<std::filesystem::path> paths_;
  std::vector<State> states_during_;
  bool edited_ = false;
};

ImportEvent current(const std::filesystem::path& p) { return {ImportEvent::Current{p}}; }
ImportEvent file_state(const std::filesystem::path& p, State s) { return {ImportEvent::FileState{p, s}}; }
// A file that ends without a stored result: FileDone carrying the message instead of a score.
ImportEvent failed(const std::filesystem::path& p, std::string_view m) {
  return {ImportEvent::FileDone{p, std::unexpected(std::string(m))}};
}

TEST_F(RecognitionTest, AnEmptyQueueSendsNothing) { EXPECT_TRUE(run({}).empty()); }

TEST_F(RecognitionTest, QueuedThroughProcessingToReview) {
  auto path = placeholder("Stella", "Check bar one.");
  model::Chart before = stored(path);
  auto events = run({path});

  // This state was read from disk inside the engine call, so Processing is saved before the engine
  // starts.
  EXPECT_EQ(states_during_, std::vector<State>{State::Processing});
  // The name is made with the stored extension and not from the chart's file name.
  ASSERT_EQ(engine_.names, std::vector<std::string>{"score.pdf"});
  EXPECT_EQ(engine_.documents, std::vector<std::string>{"document of Stella"});

  model::Chart after = stored(path);
  EXPECT_EQ(after.notation.source->import_state, State::Review) << "the kept review flag makes it review";
  // The stored title wins over the "Recognised title" of the reading.
  EXPECT_EQ(after.title, "Stella");
  EXPECT_EQ(after.notation.source->recognition_engine, before.notation.source->recognition_engine);
  ASSERT_EQ(after.bars.size(), 2u);
  // The placeholder's flag moves to the first bar of the reading, which has none of its own.
  EXPECT_EQ(after.bars[0].notation.review, std::vector<std::string>{"Check bar one."});

  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], current(path));
  EXPECT_EQ(events[1], file_state(path, State::Processing));
  EXPECT_EQ(events[2], file_state(path, State::Review));
  auto& done = std::get<ImportEvent::FileDone>(events[3].value);
  ASSERT_TRUE(done.outcome) << done.outcome.error();
  // The event carries the chart exactly as it is read back from the file.
  EXPECT_EQ(done.outcome->chart, after);
  EXPECT_EQ(done.outcome->path, path);
}

TEST_F(RecognitionTest, ACleanReadingIsCompletedAndTheEngineComesFromTheFile) {
  auto path = placeholder("Hand", "", RecognitionEngine::Handwritten);
  run({path});
  // Without a note there is no review flag to carry over, so the state is Completed instead of
  // Review.
  EXPECT_EQ(state_of(path), State::Completed);
  // run() passes only paths, so the engine choice must come from the stored source.
  EXPECT_EQ(engine_.engines, std::vector<RecognitionEngine>{RecognitionEngine::Handwritten});
  EXPECT_TRUE(stored(path).notation.source->handwritten);
}

TEST_F(RecognitionTest, FinishedPiecesAreReportedAndLeftAlone) {
  std::vector<std::filesystem::path> paths;
  for (State state : {State::Completed, State::Review, State::Error}) {
    auto path = placeholder("Piece " + std::to_string(paths.size()));
    model::Chart chart = stored(path);
    chart.notation.source->import_state = state;
    ASSERT_TRUE(storage::export_chart(path, chart));
    paths.push_back(path);
  }
  auto events = run(paths);
  EXPECT_TRUE(engine_.names.empty());
  ASSERT_EQ(events.size(), 6u);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    model::Chart chart = stored(paths[i]);
    // A finished file sends two events and no Current: its state at 2 * i and the result at 2 * i
    // + 1, six for the three files.
    EXPECT_EQ(events[2 * i], file_state(paths[i], *chart.notation.source->import_state));
    EXPECT_EQ(events[2 * i + 1], (ImportEvent{ImportEvent::FileDone{paths[i], import::ImportedScore{paths[i], chart, {}}}}));
  }
}

TEST_F(RecognitionTest, AFolderLockedElsewhereLeavesTheFileQueued) {
  auto path = placeholder("Busy");
  std::string before = slurp(path);
  // Another process takes the folder's lock and holds it until told to end.
  int locked[2];
  // The pipes keep the two processes in step: the child reports on the first whether it has the
  // lock, then blocks on the second until the parent closes the write end.
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child must close its own copy of the write end, or its read would never see the end of the
  // pipe. It leaves through _exit, so no destructors or exit handlers of the copied test process
  // run.
  if (holder == 0) {
    int fd = ::open((dir_ / ".varnok-recognition.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_NB makes a taken lock fail at once; 'n' stands for a failed open as well as a failed
    // lock.
    char byte = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(locked[1], &byte, 1);
    ::close(release[1]);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(release[0]);
  char byte = 0;
  // Blocks until the child has reported, so the queue does not start before the lock is held.
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  // The child still holds the lock here. Closing the pipe afterwards ends its read, it exits, and
  // the lock goes with it.
  auto events = run({path});
  ::close(release[1]);
  ::waitpid(holder, nullptr, 0);
  ::close(locked[0]);

  EXPECT_TRUE(engine_.names.empty());
  // The events pass through Processing and back, yet the file ends with the same bytes.
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(events, (std::vector<ImportEvent>{current(path), file_state(path, State::Processing),
                                              file_state(path, State::Queued),
                                              failed(path, "Another instance is processing this folder.")}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / ".varnok-recognition.lock")) << "the lock file is never deleted";
}

TEST_F(RecognitionTest, AChartEditedDuringRecognitionKeepsTheUsersVersion) {
  auto path = placeholder("Edited");
  // Saving from inside the engine call puts the user's change between the queue's Processing write
  // and its attempt to store the reading.
  engine_.answer = [&](const model::Chart& from) {
    model::Chart mine = from;
    mine.title = "The user's title";
    EXPECT_TRUE(storage::export_chart(path, mine));
    return reading(from);
  };
  auto events = run({path});
  EXPECT_EQ(stored(path).title, "The user's title");
  EXPECT_EQ(events.back(), failed(path, "File changed during recognition. Current contents retained."));
  // No further state is reported after Processing: the failure follows it directly.
  EXPECT_EQ(events[events.size() - 2], file_state(path, State::Processing));
}

TEST_F(RecognitionTest, AnEngineFailureIsStoredAsTheError) {
  auto path = placeholder("Broken");
  // Longer than the stored error may be: 2000 of the 2500 characters go into the file, while the
  // event's warning keeps them all.
  std::string message(2500, 'x');
  engine_.answer = [&](const model::Chart&) { return ImportOutcome(std::unexpected(message)); };
  auto events = run({path});
  model::Chart after = stored(path);
  EXPECT_EQ(after.notation.source->import_state, State::Error);
  EXPECT_EQ(after.notation.source->import_error, std::string(2000, 'x'));
  ASSERT_EQ(after.bars.size(), 1u) << "the placeholder stays";
  auto& done = std::get<ImportEvent::FileDone>(events.back().value);
  // A failure that could be stored still counts as a finished file, so the outcome holds a score
  // and the message is among its warnings.
  ASSERT_TRUE(done.outcome);
  EXPECT_EQ(done.outcome->warnings, std::vector<std::string>{message});
}

TEST_F(RecognitionTest, APendingTranscriptionWithoutErrorIsAnError) {
  auto path = placeholder("Pending");
  engine_.answer = [](const model::Chart& from) {
    auto result = reading(from, {"first", "second"});
    // Still pending and without an error of its own, the reading ends as an Error whose text is
    // its warnings joined by line breaks.
    result->chart.notation.source->transcription_pending = true;
    return result;
  };
  run({path});
  model::Chart after = stored(path);
  EXPECT_EQ(after.notation.source->import_state, State::Error);
  EXPECT_EQ(after.notation.source->import_error, "first\nsecond");
}

TEST_F(RecognitionTest, AReadingWithoutSourceIsRefused) {
  auto path = placeholder("Lost");
  engine_.answer = [](const model::Chart& from) {
    auto result = reading(from);
    // The source holds the document itself, so storing a chart without one would lose the
    // original.
    result->chart.notation.source.reset();
    return result;
  };
  auto events = run({path});
  EXPECT_EQ(events.back(), failed(path, "Recognition did not preserve the original."));
  EXPECT_EQ(state_of(path), State::Processing) << "the file stays as it was after the processing write";
}

TEST_F(RecognitionTest, AnEditedGeometricTranscriptionIsKept) {
  auto path = placeholder("Geo", "", RecognitionEngine::Geometric);
  // Makes the second callback report an edited transcription.
  edited_ = true;
  auto events = run({path});
  model::Chart after = stored(path);
  // The engine's reading would have two bars; one bar shows that the placeholder was kept.
  ASSERT_EQ(after.bars.size(), 1u);
  EXPECT_EQ(after.bars[0].notation.review, std::vector<std::string>{std::string(queue::kEditedRetained)});
  EXPECT_EQ(after.notation.source->import_state, State::Error) << "the kept placeholder is still pending";
  // The same sentence serves as review flag, stored error and warning.
  EXPECT_EQ(after.notation.source->import_error, queue::kEditedRetained);
  auto& done = std::get<ImportEvent::FileDone>(events.back().value);
  ASSERT_TRUE(done.outcome);
  EXPECT_EQ(done.outcome->warnings, std::vector<std::string>{std::string(queue::kEditedRetained)});
}

TEST_F(RecognitionTest, CancelDuringRecognitionRestoresQueuedAndStops) {
  auto first = placeholder("First");
  auto second = placeholder("Second");
  model::Chart before = stored(first);
  engine_.answer = [&](const model::Chart& from) {
    // The reading is still returned after the cancel, and the queue must drop it.
    cancel_ = true;
    return reading(from);
  };
  auto events = run({first, second});
  EXPECT_EQ(stored(first), before) << "back to the chart as read, queued";
  EXPECT_EQ(state_of(second), State::Queued);
  EXPECT_EQ(engine_.names.size(), 1u);
  // A cancelled file gets no FileDone, and the second file does not even get a Current.
  EXPECT_EQ(events, (std::vector<ImportEvent>{current(first), file_state(first, State::Processing),
                                              file_state(first, State::Queued)}));
}

TEST_F(RecognitionTest, PlaceholdersThatAreNoLongerPendingOrUnreadable) {
  auto gone = dir_ / "missing.json";
  auto plain = dir_ / "plain.json";
  // A default chart is readable but has no source, so there is no document to recognise.
  ASSERT_TRUE(storage::export_chart(plain, model::Chart::make_default()));
  auto events = run({gone, plain});
  EXPECT_TRUE(engine_.names.empty());
  ASSERT_EQ(events.size(), 6u) << "no stored state to report for either";
  // Each file sends three events, so indexes 2 and 5 are the two results.
  EXPECT_FALSE(std::get<ImportEvent::FileDone>(events[2].value).outcome) << "the missing file's read error";
  EXPECT_EQ(events[5], failed(plain, "No saved original."));
}

}  // namespace
