/*
 * Checks the chart that stands in for a score awaiting recognition, and the write that later
 * replaces it with the result. The first tests look at what queued_chart makes of a document's
 * bytes, the engine and a note. The others save such a placeholder to a scratch folder and call
 * store_recognition_result, which replaces the file only while it still holds the expected chart,
 * and waits for the library's lock when the file lies inside a library.
 */
#include "import/queue/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "notation/text.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"
#include "sync/library_lock.h"

namespace {

using import::RecognitionEngine;
using import::queue::queued_chart;
using test_support::ScratchDir;

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(QueuedChart, ThePlaceholder) {
  auto made = queued_chart("Stella", "pdf", bytes_of("abc"), RecognitionEngine::Printed, "", true);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(made->warnings.empty());
  const model::Chart& chart = made->chart;

  model::Chart expected = model::Chart::make_default();
  // One bar holding a single chord of quality "none" that lasts all 4 beats, as checked below.
  expected.bars = *model::Chart::parse_text("N.C.", 4.0);
  expected.title = "Stella";
  // Taking over the source leaves it out of the comparison; its fields are checked one by one
  // further down.
  expected.notation.source = chart.notation.source;
  EXPECT_EQ(chart, expected) << "everything but the source as the default chart";

  ASSERT_EQ(chart.bars.size(), 1u);
  ASSERT_EQ(chart.bars[0].varovi.size(), 1u);
  EXPECT_EQ(chart.bars[0].varovi[0].quality, "none");
  EXPECT_EQ(chart.bars[0].varovi[0].beats, 4.0);
  // The empty note adds no review flag.
  EXPECT_TRUE(chart.bars[0].notation.review.empty());

  ASSERT_TRUE(chart.notation.source);
  const notation::ScoreSource& source = *chart.notation.source;
  EXPECT_EQ(source.import_state, notation::ImportState::Queued);
  EXPECT_EQ(source.import_error, std::nullopt);
  EXPECT_EQ(source.extension, "pdf");
  // The document is kept as base64, "abc" becoming "YWJj", and bytes() decodes it again.
  EXPECT_EQ(source.data.view(), "YWJj");
  EXPECT_TRUE(source.transcription_pending);
  EXPECT_EQ(source.geometry_result, std::nullopt);
  EXPECT_TRUE(source.book_pages.empty());
  EXPECT_EQ(source.book_sha256, std::nullopt);
  EXPECT_EQ(source.bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(model::Chart::normalize(chart)) << "the placeholder is a valid chart";
}

TEST(QueuedChart, SourceFieldsByEngineAndRecognition) {
  // With recognise false the chart starts in Review instead of Queued. Handwritten is marked by
  // its own flag and Geometric by the engine's name, while Printed sets neither.
  struct Case {
    RecognitionEngine engine;
    bool recognise;
    std::string data;
    notation::ImportState state;
    bool handwritten;
    std::optional<std::string> recognition_engine;
  } cases[] = {
      {RecognitionEngine::Printed, true, "a", notation::ImportState::Queued, false, std::nullopt},
      {RecognitionEngine::Handwritten, true, "ab", notation::ImportState::Queued, true, std::nullopt},
      {RecognitionEngine::Geometric, false, "", notation::ImportState::Review, false, "geometric"},
  };
  // One, two and zero input bytes give two, one and no padding characters.
  const char* base64[] = {"YQ==", "YWI=", ""};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto made = queued_chart("t", "png", bytes_of(c.data), c.engine, "", c.recognise);
    ASSERT_TRUE(made) << made.error();
    const notation::ScoreSource& source = *made->chart.notation.source;
    EXPECT_EQ(source.import_state, c.state) << i;
    EXPECT_EQ(source.handwritten, c.handwritten) << i;
    EXPECT_EQ(source.recognition_engine, c.recognition_engine) << i;
    EXPECT_EQ(source.data.view(), base64[i]) << i;
    // The engine has to be recoverable from the stored source alone, because later recognition is
    // handed only the file.
    EXPECT_EQ(RecognitionEngine::for_source(source), c.engine) << i;
  }
}

TEST(QueuedChart, TitleAndNoteAreCutOnCharacters) {
  // 200 characters end inside neither a two-byte nor a four-byte character.
  const std::string title = std::string(199, 't') + "\xC3\xA9" + "\xF0\x9D\x84\x9E";
  std::string note;
  // Each sign takes three bytes, so the note is 1001 characters in 3003 bytes.
  for (int i = 0; i < 1001; ++i) note += "\xE2\x99\xAD";  // ♭
  auto made = queued_chart(title, "pdf", bytes_of("x"), RecognitionEngine::Printed, note, true);
  ASSERT_TRUE(made) << made.error();
  // The é is character 200 and stays with both its bytes; the four-byte character after it is
  // dropped whole.
  EXPECT_EQ(made->chart.title, std::string(199, 't') + "\xC3\xA9");
  ASSERT_EQ(made->chart.bars[0].notation.review.size(), 1u);
  // The note arrives as the first bar's review flag, cut to 1000 characters, which is 3000 bytes.
  const std::string& flag = made->chart.bars[0].notation.review[0];
  EXPECT_EQ(notation::char_count(flag), 1000u);
  EXPECT_EQ(flag, note.substr(0, 3000));
}

class StoreRecognitionResult : public testing::Test {
 protected:
  void SetUp() override {
    placeholder_ = queued_chart("Tune", "pdf", bytes_of("%PDF"), RecognitionEngine::Printed, "", true)->chart;
    // The tests compare this chart with what import_chart reads from disk, so it is put in normal
    // form first.
    placeholder_ = *model::Chart::normalize(placeholder_);
    // The result differs from the placeholder only in its import state and its first chord.
    recognised_ = placeholder_;
    recognised_.notation.source->import_state = notation::ImportState::Completed;
    recognised_.bars[0].varovi[0] = model::Chord::make("F", "maj7", 4.0);
  }
  void write(const std::filesystem::path& path, const model::Chart& chart) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(storage::export_chart(path, chart));
  }

  model::Chart placeholder_;
  model::Chart recognised_;
};

TEST_F(StoreRecognitionResult, WritesOnlyOverTheExpectedChart) {
  ScratchDir dir;
  const auto path = dir / "Tune.json";
  write(path, placeholder_);
  auto stored = import::queue::store_recognition_result(path, placeholder_, recognised_);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(storage::import_chart(path), recognised_);

  // The user added a chord meanwhile: the file keeps it.
  model::Chart edited = placeholder_;
  // The second bar makes the file differ from the chart that the store call expects.
  edited.bars.push_back(edited.bars[0]);
  edited.bars[1].varovi[0] = model::Chord::make("G", "7", 4.0);
  write(path, edited);
  // The raw text is compared later, so a changed byte shows even if the chart would read the same.
  const std::string before = test_support::read_file(path);
  stored = import::queue::store_recognition_result(path, placeholder_, recognised_);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "File changed during recognition. Current contents retained.");
  EXPECT_EQ(test_support::read_file(path), before);

  // A file that cannot be read passes on import_chart's own error.
  stored = import::queue::store_recognition_result(dir / "missing.json", placeholder_, recognised_);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), storage::import_chart(dir / "missing.json").error());
}

TEST_F(StoreRecognitionResult, OutsideALibraryTakesNoLock) {
  ScratchDir dir;
  const auto path = dir / "Tune.json";
  write(path, placeholder_);
  // Precondition of the test: if the scratch folder lay inside a library, the store call would use
  // that library's lock.
  ASSERT_FALSE(library_sync::library_root_of(path));
  ASSERT_TRUE(import::queue::store_recognition_result(path, placeholder_, recognised_));
  EXPECT_EQ(storage::import_chart(path), recognised_);
  EXPECT_FALSE(std::filesystem::exists(dir / library_sync::LOCK_FILE_NAME));
}

TEST_F(StoreRecognitionResult, InsideALibraryWaitsForItsLock) {
  ScratchDir dir;
  const auto library = dir / "Vazarediri";
  // Taken before the writer thread starts, so the store call meets a lock that is already held.
  auto held = library_sync::LibraryLock::acquire(library);
  ASSERT_TRUE(held) << held.error();
  std::filesystem::create_directories(library / "Books");
  const auto path = library / "Books" / "Tune.json";
  write(path, placeholder_);

  // Both flags are shared between the threads and therefore atomic.
  std::atomic<bool> released{false};
  std::atomic<bool> finished_before_release{false};
  // Not atomic: the writer sets it, and the test reads it only after join().
  std::expected<void, std::string> stored;
  std::thread writer([&] {
    stored = import::queue::store_recognition_result(path, placeholder_, recognised_);
    // Still false in released at this point means that the store call returned while the lock was
    // held.
    finished_before_release = !released.load();
  });
  // Give a writer that ignored the lock time to finish first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(storage::import_chart(path), placeholder_);
  // Must be set before the lock is given up. In the other order the writer could finish between
  // the two steps and be counted as too early.
  released = true;
  // Assigning an error destroys the lock object inside held, which releases the lock; this has to
  // happen before join(), as the writer is waiting for it.
  held = std::unexpected(std::string("released"));
  writer.join();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_FALSE(finished_before_release);
  EXPECT_EQ(storage::import_chart(path), recognised_);
}

}  // namespace
