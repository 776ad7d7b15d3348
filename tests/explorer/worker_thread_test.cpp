// The worker's thread on real channels, and its requests against another
// process that holds the library lock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "explorer/worker.h"
#include "library_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace explorer_test;
using explorer::ExplorerRequest;
using explorer::ExplorerResult;
namespace request = explorer::request;
namespace result = explorer::result;

// A worker thread with both channel ends on the test's side, and a repaint
// hub whose waker takes every result the worker has sent so far: so each
// repaint request is seen right after the result it follows.
struct Running {
  // The sending end the tests use. The worker has no other source of requests, so closing it also
  // ends the thread.
  channel::Sender<ExplorerRequest> requests;
  channel::Receiver<ExplorerResult> results;
  // Guards results_at_repaint and received while the worker runs. After the thread is joined the
  // tests read both without it, as nothing can write them any more.
  std::mutex mutex;
  std::vector<std::size_t> results_at_repaint;  // results received at each repaint
  std::vector<ExplorerResult> received;
  std::thread thread;

  // Makes both channels first and delegates, so that the other constructor can split each pair:
  // one half stays in this struct, the other goes to the thread.
  Running() : Running(channel::channel<ExplorerRequest>(), channel::channel<ExplorerResult>()) {}

  Running(std::pair<channel::Sender<ExplorerRequest>, channel::Receiver<ExplorerRequest>> req,
          std::pair<channel::Sender<ExplorerResult>, channel::Receiver<ExplorerResult>> res)
      : requests(std::move(req.first)), results(std::move(res.second)) {
    auto hub = std::make_shared<ui::RepaintHub>(ui::steady_seconds);
    // The waker captures this, so the struct has to stay where it is for as long as the thread
    // runs. It drains without waiting: try_recv ends the loop once the channel is empty.
    hub->set_waker([this] {
      std::lock_guard lock(mutex);
      while (auto r = results.try_recv()) received.push_back(std::move(*r));
      results_at_repaint.push_back(received.size());
    });
    // Started last, once the waker is set and the members it uses exist; an earlier start could
    // lose a repaint. The worker's channel ends are moved in, so they are gone when the thread is
    // over and the tests can see the channels disconnect.
    thread = std::thread(explorer::worker_main, std::move(req.second), std::move(res.first), ui::Repainter(hub));
  }
  ~Running() {
    // Joining only waits and does not stop the worker. A test has to end it first, by Shutdown or
    // by closing a channel.
    if (thread.joinable()) thread.join();
  }

  std::size_t repaints() {
    std::lock_guard lock(mutex);
    return results_at_repaint.size();
  }
};

TEST(WorkerThread, AnswersEachRequestInOrderThenARepaint) {
  ScratchDir dir;
  write_file(dir / "a.json", chart_file("A"));
  Running worker;
  worker.requests.send(request::List{dir.path(), 1});
  worker.requests.send(request::Open{dir / "a.json", 1});
  worker.requests.send(request::CreateFolder{dir / "Set"});
  worker.requests.send(request::Rename{dir / "a.json", dir / "b.json"});
  worker.requests.send(request::Open{dir / "b.json", 2});  // from memory, after the rename
  worker.requests.send(request::Delete{dir / "Set"});
  worker.requests.send(request::Open{dir / "a.json", 3});
  worker.requests.send(request::Shutdown{});
  worker.requests.send(request::List{dir.path(), 2});  // after Shutdown: never handled
  worker.thread.join();

  ASSERT_EQ(worker.received.size(), 7u);
  // Nine sends give seven answers, since Shutdown and the List after it give none. The counts rise
  // by one only if each result is sent before its repaint; the other order would begin with 0.
  EXPECT_EQ(worker.results_at_repaint, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
  const auto& r = worker.received;
  // The listing was taken before Set was created, so a.json is its one entry.
  EXPECT_EQ(std::get<result::Listed>(r[0]).listing->size(), 1u);
  EXPECT_EQ(std::get<result::Opened>(r[1]).outcome->title, "A");
  EXPECT_EQ(std::get<result::FolderCreated>(r[2]).error, std::nullopt);
  EXPECT_EQ(std::get<result::Renamed>(r[3]).error, std::nullopt);
  EXPECT_EQ(std::get<result::Opened>(r[4]).seq, 2u);
  EXPECT_EQ(std::get<result::Opened>(r[4]).outcome->title, "A");
  EXPECT_EQ(std::get<result::Deleted>(r[5]).error, std::nullopt);
  // By now a.json has become b.json, so the old path must fail, even though its content was opened
  // earlier. The end of the text is the system's own message for a missing file.
  EXPECT_EQ(std::get<result::Opened>(r[6]).outcome.error(), "Could not read file: No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "Set"));
}

TEST(WorkerThread, EndsWhenTheRequestChannelCloses) {
  ScratchDir dir;
  Running worker;
  worker.requests.send(request::CreateFolder{dir / "Set"});
  // Closing does not discard what is queued: the folder request sent before it is still handled
  // and answered.
  worker.requests.close();
  worker.thread.join();
  EXPECT_EQ(worker.received.size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir / "Set"));
  // The worker dropped its result sender on the way out.
  EXPECT_TRUE(worker.results.disconnected());
}

// With nobody left to read the results, the worker drops the next result and
// ends before it handles another request.
TEST(WorkerThread, EndsWhenTheResultChannelCloses) {
  ScratchDir dir;
  Running worker;
  // Closed before any request is sent, so that even the first answer finds no reader. The folder
  // is made before the answer is sent, which is why "first" exists and "second" does not.
  worker.results.close();
  worker.requests.send(request::CreateFolder{dir / "first"});
  worker.requests.send(request::CreateFolder{dir / "second"});
  worker.thread.join();
  EXPECT_TRUE(fs::is_directory(dir / "first"));
  EXPECT_FALSE(fs::exists(dir / "second"));
  // A result that could not be delivered asks for no repaint.
  EXPECT_EQ(worker.repaints(), 0u);
  EXPECT_FALSE(worker.requests.send(request::Shutdown{}));  // its receiver is gone
}

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  // Linux keeps one directory here for each live thread of the process. Its comm file holds the
  // thread's name and a newline, which getline strips.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST(WorkerThread, NamesItselfQuilletFiles) {
  ScratchDir dir;
  Running worker;
  worker.requests.send(request::CreateFolder{dir / "Set"});
  // An answered request proves that the thread is up and running. Reading the names straight after
  // the start could come before it has named itself.
  ASSERT_TRUE(eventually([&] { return worker.repaints() == 1; }));
  const auto names = thread_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "quillet-files"), 1) << ::testing::PrintToString(names);
  worker.requests.send(request::Shutdown{});
  worker.thread.join();
  const auto after = thread_names();
  // The entry goes away with the thread, so the count falls from 1 to 0 after the join.
  EXPECT_EQ(std::count(after.begin(), after.end(), "quillet-files"), 0);
}

// Another process holds the library lock: Open, Rename and Delete wait for
// it and then answer; List and CreateFolder answer meanwhile.
TEST(LibraryLock, LockedRequestsWaitForAnotherProcess) {
  ScratchDir dir;
  const Path lib = dir / "lib";
  fs::create_directories(lib / "Set");
  make_library(lib);
  write_file(lib / "Set" / "a.json", chart_file("A"));
  write_file(lib / "b.json", chart_file("B"));
  write_file(lib / "c.json", chart_file("C"));

  // Taken before the threads start, so that none of them can get the lock first.
  LockHolder holder(lib);
  std::atomic<int> answered{0};
  ExplorerResult opened, renamed, deleted;
  // Runs one request on a thread of its own, with its own WorkerState, so the three share no
  // memory but the counter. Each writes its answer through a reference, which is read only after
  // the join.
  auto run = [&](ExplorerResult& out, ExplorerRequest req) {
    return std::thread([&out, &answered, req = std::move(req)]() mutable {
      explorer::WorkerState state;
      out = explorer::handle_request(state, std::move(req));
      ++answered;
    });
  };
  std::vector<std::thread> waiting;
  waiting.push_back(run(opened, request::Open{lib / "Set" / "a.json", 1}));
  waiting.push_back(run(renamed, request::Rename{lib / "b.json", lib / "Set" / "b.json"}));
  waiting.push_back(run(deleted, request::Delete{lib / "c.json"}));
  // Waits until all three are blocked on the lock file. Without this, the check that none has
  // answered could pass just because the threads had not started yet.
  ASSERT_TRUE(eventually([&] { return flock_waiters(lib / ".quillet-lock") == 3; }));

  explorer::WorkerState state;
  const auto listing = std::get<result::Listed>(explorer::handle_request(state, request::List{lib, 1}));
  ASSERT_TRUE(listing.listing) << listing.listing.error();
  // Set, b.json and c.json. The file inside Set and the lock file are not counted.
  EXPECT_EQ(listing.listing->size(), 3u);
  const auto folder = std::get<result::FolderCreated>(explorer::handle_request(state, request::CreateFolder{lib / "New"}));
  EXPECT_EQ(folder.error, std::nullopt);
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(fs::exists(lib / "c.json"));
  EXPECT_TRUE(fs::exists(lib / "b.json"));

  // Must come before the joins, which would otherwise wait for threads that wait for the lock. The
  // three requests touch different files, so the outcome is the same in whatever order they get
  // it.
  holder.release();
  for (auto& t : waiting) t.join();
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(std::get<result::Opened>(opened).outcome->title, "A");
  EXPECT_EQ(std::get<result::Renamed>(renamed).error, std::nullopt);
  EXPECT_EQ(std::get<result::Deleted>(deleted).error, std::nullopt);
  EXPECT_EQ(test_support::entries(lib / "Set"), (std::vector<std::string>{"a.json", "b.json"}));
  EXPECT_FALSE(fs::exists(lib / "c.json"));
}

}  // namespace
