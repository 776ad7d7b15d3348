// Saves racing another process that holds the library lock and rewrites the
// charts under it, as the sync worker writes merged charts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "explorer/worker.h"
#include "save_fixture.h"
#include "storage/chart_file.h"
#include "sync/conflict_name.h"

namespace {

using namespace explorer_test;
using explorer::ExplorerRequest;
using explorer::ExplorerResult;
namespace request = explorer::request;
namespace result = explorer::result;

std::string file_text(const model::Chart& chart) { return storage_test::compact(chart); }

// The worker thread with both channel ends on the test's side.
struct Worker {
  std::pair<channel::Sender<ExplorerRequest>, channel::Receiver<ExplorerRequest>> requests =
      channel::channel<ExplorerRequest>();
  std::pair<channel::Sender<ExplorerResult>, channel::Receiver<ExplorerResult>> results =
      channel::channel<ExplorerResult>();
  std::thread thread{explorer::worker_main, std::move(requests.second), std::move(results.first),
                     ui::Repainter(std::make_shared<ui::RepaintHub>(ui::steady_seconds))};

  void send(ExplorerRequest r) { ASSERT_TRUE(requests.first.send(std::move(r))); }
  ExplorerResult next() { return results.second.recv().value(); }
  // Ends the worker and returns every result it sent that was not taken.
  std::size_t stop() {
    requests.first.send(request::Shutdown{});
    thread.join();
    std::size_t left = 0;
    while (results.second.try_recv()) ++left;
    return left;
  }
};

TEST(SaveRace, ChangesMadeUnderTheLockAreNeverOverwritten) {
  SaveFolder lib(true);
  const Path combines = lib / "Combines.json";
  const Path conflicts = lib / "Conflicts.json";
  put_chart(combines, base_song());
  put_chart(conflicts, base_song());

  Worker worker;
  for (const Path& path : {combines, conflicts}) {
    worker.send(request::Open{path, 1});
    ASSERT_TRUE(std::get<result::Opened>(worker.next()).outcome);
  }

  // The other process takes the lock first; our saves wait behind it while it
  // writes its own versions of both charts.
  LockHolder holder(lib.folder, {{combines, file_text(their_title())}, {conflicts, file_text(their_bar())}});
  worker.send(request::Write{combines, our_song(), false});
  worker.send(request::Write{conflicts, our_song(), false});
  ASSERT_TRUE(eventually([&] { return flock_waiters(lib / ".quillet-lock") >= 1; }));
  holder.release();

  // One answer per save, in order.
  const auto merged = std::get<result::Saved>(worker.next());
  const auto kept = std::get<result::Saved>(worker.next());
  EXPECT_EQ(worker.stop(), 0u);

  // Changes that combine are both in the file.
  EXPECT_EQ(merged.path, combines);
  ASSERT_TRUE(merged.outcome) << merged.outcome.error();
  EXPECT_EQ(merged.outcome->target, combines);
  EXPECT_EQ(merged.outcome->written, merged_song());
  EXPECT_EQ(chart_at(combines), merged_song());

  // Conflicting ones leave theirs in the file, byte for byte, and ours beside it.
  EXPECT_EQ(kept.path, conflicts);
  ASSERT_TRUE(kept.outcome) << kept.outcome.error();
  const Path copy = library_sync::local_conflict_path(conflicts, our_song()).value();
  EXPECT_EQ(kept.outcome->target, copy);
  EXPECT_EQ(read_file(conflicts), file_text(their_bar()));
  EXPECT_EQ(chart_at(copy), our_song());
  EXPECT_EQ(test_support::entries(lib.folder),
            (std::vector<std::string>{".quillet-lock", "Combines.json", copy.filename().string(), "Conflicts.json"}));
}

}  // namespace
