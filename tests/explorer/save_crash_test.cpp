// A file worker killed at any moment of a creation or a save leaves every
// chart name holding a whole chart, the old or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "explorer/worker.h"
#include "save_fixture.h"
#include "storage/chart_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace explorer_test;
using explorer::handle_request;
namespace request = explorer::request;
namespace result = explorer::result;

bool is_temporary(const std::string& name) { return name.starts_with(".quillet-") && name.ends_with(".tmp"); }

// Charts large enough that a kill often lands inside a write.
model::Chart large(std::string title, std::size_t source_bytes) {
  return storage_test::with_source(song("| C F | G7 | C |", std::move(title)), source_bytes);
}

// Opens the song, then saves it and creates new charts in turn until killed;
// exits 3 when a request fails.
[[noreturn]] void keep_writing(const Path& folder, int round, const model::Chart& a, const model::Chart& b,
                               const model::Chart& created) {
  explorer::WorkerState state;
  const Path song = folder / "Song.json";
  if (!std::get<result::Opened>(handle_request(state, request::Open{song, 1})).outcome) ::_exit(3);
  for (int i = 0;; ++i) {
    const bool create = i % 2 == 1;
    const Path path = create ? folder / ("New " + std::to_string(round) + " " + std::to_string(i) + ".json") : song;
    const auto answer = handle_request(state, request::Write{path, create ? created : (i % 4 == 0 ? b : a), create});
    const auto* done = std::get_if<result::Created>(&answer);
    if (done == nullptr || !done->outcome) ::_exit(3);
  }
}

TEST(SaveCrash, KilledWorkerLeavesWholeChartsAndHiddenTemporaryFilesOnly) {
  SaveFolder lib(true);
  const model::Chart a = large("A", 40 * 1024);
  const model::Chart b = large("B", 60 * 1024 + 17);
  const model::Chart created = large("Created", 50 * 1024);
  put_chart(lib / "Song.json", a);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 40000);

  constexpr int kRounds = 60;
  int strays_left = 0;
  int song_changes = 0;
  std::string last_song = "A";
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) keep_writing(lib.folder, round, a, b, created);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker failed by itself, status " << status;

    for (const std::string& name : test_support::entries(lib.folder)) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << name);
      if (name == ".quillet-lock") continue;
      if (name.starts_with(".")) {
        // What a write under way leaves: its temporary file, and nothing else.
        ASSERT_TRUE(is_temporary(name));
        ++strays_left;
        fs::remove(lib / name);
        continue;
      }
      const auto chart = storage::import_chart(lib / name);
      ASSERT_TRUE(chart) << chart.error();
      if (name == "Song.json") {
        ASSERT_TRUE(*chart == a || *chart == b) << chart->title;
        if (chart->title != last_song) ++song_changes;
        last_song = chart->title;
      } else {
        ASSERT_TRUE(name.starts_with("New ")) << name;
        ASSERT_EQ(*chart, created);
      }
    }
  }
  RecordProperty("temporary_files_left", strays_left);
  RecordProperty("song_changes", song_changes);
  RecordProperty("charts_created", static_cast<int>(test_support::entries(lib.folder).size()) - 2);
}

}  // namespace
