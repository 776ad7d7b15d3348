// A profile whose writers are killed in the middle of their writes, again and
// again: the session file and the charts stay whole, and reopening the
// profile leaves no temporary file of a dead writer anywhere in it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "storage/chart_file.h"
#include "storage/chart_fixtures.h"
#include "storage/file_io.h"
#include "storage/store.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

// Every temporary file of `atomic_write` below `folder`, hidden folders too.
std::vector<fs::path> temporary_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (storage::temporary_file_writer(entry.path().filename().native())) found.push_back(entry.path());
  }
  return found;
}

// A session of a few tabs whose charts are large enough that a kill often
// lands inside a write.
storage::Session session_with(const std::string& title, const fs::path& library) {
  storage::Session s;
  s.workspace_root = library;
  for (int i = 0; i < 4; ++i) {
    model::Chart chart = storage_test::titled(title + " " + std::to_string(i));
    model::Bar bar = chart.bars[0];
    chart.bars.assign(400, bar);
    s.tabs.push_back({*model::Chart::normalize(chart), library / ("song " + std::to_string(i) + ".json"), false});
  }
  s.chart = s.tabs[0].chart;
  s.active_file = s.tabs[0].active_file;
  return s;
}

// Saves the session and writes the current chart into the library, in
// turn, until killed; exits 3 when a write fails.
[[noreturn]] void keep_saving(const storage::Store& store, const storage::Session& a, const storage::Session& b) {
  for (std::uint64_t i = 0;; ++i) {
    const storage::Session& s = i % 2 == 0 ? a : b;
    if (!store.save(s)) ::_exit(3);
    if (!storage::export_chart(store.library_dir() / "set" / "song.json", s.chart)) ::_exit(3);
  }
}

TEST(ProfileCrash, ReopeningLeavesNoTemporaryFileOfADeadWriter) {
  ScratchDir dir;
  const storage::Store store(dir / "guest");
  const fs::path library = store.library_dir();
  const storage::Session a = session_with("A", library), b = session_with("B", library);
  ASSERT_TRUE(store.save(a));
  ASSERT_TRUE(store.load_library());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) keep_saving(store, a, b);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself, status " << status;
  }
  // About one kill in two lands inside a write and leaves its file.
  const auto left = temporary_files(dir / "guest");
  RecordProperty("temporary_files_left_by_kills", static_cast<int>(left.size()));
  EXPECT_FALSE(left.empty()) << "no kill landed inside a write";

  auto opened = store.open_profile();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->session.chart == a.chart || opened->session.chart == b.chart);
  EXPECT_EQ(opened->notice, std::nullopt);
  EXPECT_EQ(temporary_files(dir / "guest"), std::vector<fs::path>{});
  if (fs::exists(library / "set" / "song.json")) {
    auto chart = storage::import_chart(library / "set" / "song.json");
    ASSERT_TRUE(chart) << chart.error();
    EXPECT_TRUE(*chart == a.chart || *chart == b.chart);
  }
}

}  // namespace
