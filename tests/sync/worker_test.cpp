// The sync worker against a stand-in computer: a TLS server on 127.0.0.1
// whose answers come from a library of its own, merged as the sync server
// program would.
#include "sync/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "json/read.h"
#include "support/device_server.h"
#include "sync/library_merge.h"
#include "sync/pack.h"
#include "tests/sync/library_fixture.h"

namespace {

using namespace library_test;
using library_sync::Conflict;
using library_sync::Status;
using library_sync::SyncCommand;
namespace command = library_sync::command;

// Made once on first use and shared, because the server presents this certificate and pairing_for
// puts the same one into the pairing; two separately made ones would not match.
const test_support::TestCertificate& certificate() {
  static const test_support::TestCertificate cert = test_support::make_certificate("varnok-sync.local");
  return cert;
}

// The computer: takes the device's pack and head, merges them into its own
// library and answers with its head and what the device lacks.
struct Computer {
  Device library;

  // The order matters: the received pack is stored first so that the device's head exists here,
  // snapshot then takes in the computer's own files, and only after that are the two heads merged.
  // A checked step that fails returns an empty string instead of a framed reply.
  std::string answer(const std::string& request) {
    auto sent = json::parse(request);
    if (!sent) return {};
    auto pack = library_sync::deserialize_pack(*sent->find("pack"));
    auto head = library_sync::parse_oid(sent->find("head")->as_string());
    if (!pack || !head || !library_sync::write_pack(library.lib(), *pack)) return {};
    library.snapshot();
    if (!library_sync::merge_heads(library.lib(), *head)) return {};
    // Read after the merge, so this is the merged head, and build_pack can leave out what the
    // device's head already reaches.
    const library_sync::Oid mine = *library.lib().head();
    auto out = library_sync::build_pack(library.lib(), mine, *head);
    if (!out) return {};
    return test_support::framed(R"({"head":")" + library_sync::oid_hex(mine) +
                                R"(","pack":)" + library_sync::serialize_pack(*out, true) + "}");
  }
};

// A worker on its own thread with the test holding the editor's ends.
class Running {
 public:
  Running(const fs::path& library, const fs::path& repository, library_sync::Pairing pairing,
          bool shared_with_server = false) {
    // Each channel is split: the worker gets the status sender and the command receiver, and the
    // test keeps the other two ends. Those are optionals because the pairs exist only once the
    // constructor body runs.
    auto [status_tx, status_rx] = channel::channel<Status>();
    auto [command_tx, command_rx] = channel::channel<SyncCommand>();
    statuses_.emplace(std::move(status_rx));
    commands_.emplace(std::move(command_tx));
    thread_ = std::thread(library_sync::run_worker,
                          library_sync::WorkerInputs{std::move(status_tx), std::move(command_rx), library, repository,
                                                     std::move(pairing), ui::Repainter(), shared_with_server});
  }
  // A std::thread destroyed while still joinable ends the program, so the worker is stopped here
  // even when an ASSERT leaves the test early.
  ~Running() {
    stop();
  }

  // The next status, or a failure after 30 s.
  Status next() {
    auto got = statuses_->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!got) {
      ADD_FAILURE() << "no status";
      return {};
    }
    return *got;
  }
  // Statuses until one fits.
  Status until(const std::function<bool(const Status&)>& fits) {
    // Bounded to 50 statuses, so a worker that keeps reporting without ever fitting still fails
    // the test. A timeout in next yields a default Status, which goes through the predicate like a
    // real one.
    for (int i = 0; i < 50; ++i) {
      Status s = next();
      if (fits(s)) return s;
    }
    ADD_FAILURE() << "no fitting status";
    return {};
  }
  // The status a finished pass reports.
  Status settled() {
    return until([](const Status& s) { return !s.syncing; });
  }
  void send(SyncCommand c) { commands_->send(std::move(c)); }
  void stop() {
    // After the join the thread is no longer joinable, so the destructor's second call does
    // nothing and no second Shutdown is sent.
    if (!thread_.joinable()) return;
    commands_->send(command::Shutdown{});
    thread_.join();
  }
  // True once the worker has ended and everything it sent was taken.
  bool ended() { return statuses_->disconnected(); }

 private:
  std::optional<channel::Receiver<Status>> statuses_;
  std::optional<channel::Sender<SyncCommand>> commands_;
  std::thread thread_;
};

library_sync::Pairing pairing_for(std::vector<std::string> addresses) {
  library_sync::Pairing p;
  p.addresses = std::move(addresses);
  p.certificate = certificate().der;
  p.token = "secret";
  p.library_id = "lib-1";
  return p;
}

std::string dead_address() { return "127.0.0.1:" + std::to_string(test_support::unused_port()); }

// --- Waits and change lists ------------------------------------------------------------

TEST(SyncWorkerSchedule, WaitsGrowWithIdlePassesAndBackOffAfterFailures) {
  // Idle counts from a start or a command: the waits the Part lists in order.
  std::vector<int> succeeded;
  std::vector<int> failed;
  int idle = library_sync::next_idle_passes(5, true, false);
  for (int pass = 0; pass < 11; ++pass) {
    succeeded.push_back(library_sync::pass_wait_seconds(false, idle));
    failed.push_back(library_sync::pass_wait_seconds(true, idle));
    idle = library_sync::next_idle_passes(idle, false, false);
  }
  // After successes, idle counts 0 to 3 wait 3 s, 4 to 6 wait 10 s and higher ones 30 s. After
  // failures the wait is 3 s doubled per idle pass: 3, 6, 12, 24, 48, and then 96 is cut to 90.
  EXPECT_EQ(succeeded, (std::vector<int>{3, 3, 3, 3, 10, 10, 10, 30, 30, 30, 30}));
  EXPECT_EQ(failed, (std::vector<int>{3, 6, 12, 24, 48, 90, 90, 90, 90, 90, 90}));
  // The count stops at 9, so the eleventh pass of the loop repeats the tenth.
  EXPECT_EQ(library_sync::next_idle_passes(9, false, false), 9);
  EXPECT_EQ(library_sync::next_idle_passes(7, false, true), 0) << "a pass that reported changes";
}

TEST(SyncWorkerSchedule, ChangedPathsTakeEitherSideAndDifferentBlobs) {
  // The two ids differ in one byte, which is enough to count as different blobs. gone.json is only
  // in the first list, new.json only in the second and x/edited.json changes from a to b, while
  // kept.json has the same id on both sides and is left out.
  library_sync::Oid a, b;
  a.bytes[0] = 1;
  b.bytes[0] = 2;
  const library_sync::LibraryEntries before = {{"gone.json", a}, {"kept.json", a}, {"x/edited.json", a}};
  const library_sync::LibraryEntries after = {{"kept.json", a}, {"new.json", b}, {"x/edited.json", b}};
  EXPECT_EQ(library_sync::changed_paths(before, after),
            (std::vector<std::string>{"gone.json", "new.json", "x/edited.json"}));
  EXPECT_TRUE(library_sync::changed_paths(after, after).empty());
}

// --- Passes ---------------------------------------------------------------------------

TEST(SyncWorker, TheFirstPassIsAnnouncedAndChartsTravelBothWays) {
  Computer computer;
  computer.library.write("Theirs.json", chart("| C | F |", "Theirs"));
  computer.library.snapshot();
  // The handler holds a reference to computer, so computer is declared first. The worker is
  // declared last and is therefore destroyed first, joining its thread while the server still
  // stands.
  test_support::DeviceServer server(certificate(), [&](const std::string& r) { return computer.answer(r); });
  Device device;
  device.write("Mine.json", chart("| G | D |", "Mine"));
  const fs::path root = device.root;
  const fs::path repository = device.repository;
  device.library.reset();  // the worker opens its own

  Running worker(root, repository, pairing_for({server.address()}));
  const Status first = worker.next();
  EXPECT_TRUE(first.configured);
  EXPECT_TRUE(first.syncing);
  EXPECT_FALSE(first.head) << "announced before the pass has a result";

  const Status done = worker.settled();
  EXPECT_FALSE(done.offline);
  EXPECT_FALSE(done.error) << *done.error;
  ASSERT_TRUE(done.head);
  // changed names only what the pass brought in from the other side; Mine.json was already here
  // and is missing from it.
  EXPECT_EQ(done.changed, (std::vector<std::string>{"Theirs.json"}));
  EXPECT_TRUE(done.pending.empty()) << "the computer acknowledged everything";
  EXPECT_EQ(done.label(), "Biblioteca sincronizada");
  EXPECT_TRUE(fs::exists(root / "Theirs.json"));
  EXPECT_TRUE(fs::exists(computer.library.root / "Mine.json"));
  EXPECT_EQ(git_line(repository, "rev-parse refs/remotes/mac/library"), *done.head);
  EXPECT_EQ(git_line(repository, "rev-parse refs/heads/library"), *done.head);
  const auto sent = json::parse(server.requests().at(0));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->find("known")->is_null()) << "nothing acknowledged before the first pass";
}

TEST(SyncWorker, AnUnreachableComputerLeavesTheLocalListsAndRetries) {
  Device device;
  device.write("Mine.json", chart("| G | D |", "Mine"));
  const fs::path root = device.root;
  const fs::path repository = device.repository;
  device.library.reset();

  Running worker(root, repository, pairing_for({dead_address()}));
  const Status failed = worker.settled();
  EXPECT_TRUE(failed.offline);
  EXPECT_EQ(failed.error, "Connection refused");
  // The local file is still listed although no computer answered; it stays pending because nothing
  // has acknowledged it.
  EXPECT_EQ(failed.pending, (std::vector<fs::path>{"Mine.json"}));
  EXPECT_FALSE(failed.head);
  EXPECT_EQ(failed.label(), "Local \u00b7 1 conflictos pendientes");

  // Asking again gives one more announced pass at once.
  worker.send(command::SyncNow{});
  EXPECT_TRUE(worker.next().syncing);
  EXPECT_TRUE(worker.settled().offline);
}

TEST(SyncWorker, ARepositoryThatCannotBeOpenedReportsOnceAndEnds) {
  test_support::ScratchDir dir;
  fs::create_directory(dir / "real");
  // A symbolic link to a real folder is refused when the worker opens the library. The pairing can
  // go without addresses, since the worker ends before it would connect.
  fs::create_directory_symlink(dir / "real", dir / "link");
  Running worker(dir / "link", dir / "library.git", pairing_for({}));
  const Status only = worker.next();
  EXPECT_EQ(only.error, "The library must be a regular directory.");
  EXPECT_TRUE(only.configured);
  EXPECT_FALSE(only.syncing);
  EXPECT_FALSE(only.offline);
  EXPECT_EQ(only.label(), "Biblioteca sincronizada");
  worker.stop();
  EXPECT_TRUE(worker.ended());
}

TEST(SyncWorker, CommandsDuringAPassGiveOneMoreAnnouncedPass) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  Computer computer;
  test_support::DeviceServer server(certificate(), [&](const std::string& r) {
    std::unique_lock lock(mutex);
    // Holds the first pass open until the test sets release, so the three commands surely arrive
    // while that pass is running. The predicate also covers a release that comes before the wait
    // begins.
    changed.wait(lock, [&] { return release; });
    return computer.answer(r);
  });
  Device device;
  const fs::path root = device.root;
  const fs::path repository = device.repository;
  device.library.reset();

  Running worker(root, repository, pairing_for({server.address()}));
  EXPECT_TRUE(worker.next().syncing);
  for (int i = 0; i < 3; ++i) worker.send(command::SyncNow{});
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_FALSE(worker.settled().offline);
  EXPECT_TRUE(worker.next().syncing) << "the queued commands announce the next pass";
  EXPECT_FALSE(worker.settled().offline);
  worker.stop();
  // Checked after stop has joined the worker, so no later pass can add to the count: one
  // connection for the held pass and one for the queued commands.
  EXPECT_EQ(server.connections(), 2u) << "three queued SyncNow give one pass";
}

TEST(SyncWorker, WithTheServersRepositoryNothingIsSentOrMerged) {
  Device device;
  device.write("Mine.json", chart("| G | D |", "Mine"));
  const fs::path root = device.root;
  const fs::path repository = device.repository;
  device.library.reset();
  // The server keeps this same repository: it answers with the head it was sent.
  test_support::DeviceServer server(certificate(), [](const std::string& r) {
    auto sent = json::parse(r);
    return test_support::framed(R"({"head":")" + sent->find("head")->as_string() + R"(","pack":[]})");
  });

  // The final true tells the worker that the server uses the same repository. Mine.json is then
  // already there, so the worker sends an empty pack and gives its own head as known.
  Running worker(root, repository, pairing_for({server.address()}), true);
  const Status done = worker.settled();
  ASSERT_FALSE(done.error) << *done.error;
  const auto sent = json::parse(server.requests().at(0));
  ASSERT_TRUE(sent);
  auto pack = library_sync::deserialize_pack(*sent->find("pack"));
  ASSERT_TRUE(pack);
  EXPECT_TRUE(std::ranges::equal(*pack, library_sync::EMPTY_PACK));
  EXPECT_EQ(sent->find("known")->as_string(), sent->find("head")->as_string());
  // The tracking ref still moves to the head the server confirmed, which leaves nothing pending.
  EXPECT_EQ(git_line(repository, "rev-parse refs/remotes/mac/library"), *done.head);
  EXPECT_TRUE(done.pending.empty());
}

// --- Conflicts ------------------------------------------------------------------------

TEST(SyncWorker, ResolvingKeepsEitherVersionAndReportsAMissingCopy) {
  struct Case {
    bool keep_local;
    std::string_view song_after;  // the chart text Song.json holds afterwards
  };
  for (const Case c : {Case{true, "| A | E |"}, Case{false, "| C | F |"}}) {
    SCOPED_TRACE(c.keep_local);
    Device device;
    const std::string copy = "Song (conflict 0a1b2c3d).json";
    device.write("Song.json", chart("| C | F |", "Song"));
    // No merge produced this copy; it is written by hand, and the worker lists the conflict from
    // the files it finds.
    device.write(copy, chart("| A | E |", "Song"));
    const fs::path root = device.root;
    const fs::path repository = device.repository;
    device.library.reset();

    Running worker(root, repository, pairing_for({dead_address()}));
    const Status listed = worker.settled();
    const Conflict conflict{"Song.json", copy};
    ASSERT_EQ(listed.conflicts, (std::vector<Conflict>{conflict}));
    EXPECT_EQ(listed.label(), "1 conflictos pendientes");

    worker.send(command::Resolve{conflict, c.keep_local});
    const Status resolved = worker.settled();
    EXPECT_TRUE(resolved.conflicts.empty());
    EXPECT_FALSE(fs::exists(root / copy));
    // Reads the committed file from the branch. Keeping the local version puts the copy's text, |
    // A | E |, under Song.json; keeping the shared one leaves | C | F |. The copy is gone either
    // way.
    EXPECT_EQ(git_line(repository, "show refs/heads/library:Song.json"), chart(c.song_after, "Song").to_pretty_json());

    // The copy is gone now: the second choice fails and says why.
    worker.send(command::Resolve{conflict, c.keep_local});
    // With no computer to reach, passes also report Connection refused, so the filter passes over
    // those statuses and waits for the error of the resolve itself.
    const Status refused = worker.until([](const Status& s) { return s.error && *s.error != "Connection refused"; });
    EXPECT_NE(refused.error->find(c.keep_local ? "Could not open chart" : "No such file or directory"),
              std::string::npos)
        << *refused.error;
    EXPECT_EQ(git_line(repository, "show refs/heads/library:Song.json"), chart(c.song_after, "Song").to_pretty_json());
  }
}

TEST(SyncWorker, AResolveOutsideTheLibraryIsRefused) {
  Device device;
  const fs::path root = device.root;
  const fs::path repository = device.repository;
  test_support::write_file(device.dir / "outside.json", "{}");
  device.library.reset();

  Running worker(root, repository, pairing_for({dead_address()}));
  worker.settled();
  // keep_local is false, the choice that removes the copy. The path leads out of the library
  // folder, so it must be refused before the removal, and the file outside still exists
  // afterwards.
  worker.send(command::Resolve{Conflict{"Song.json", "../outside.json"}, false});
  const Status refused = worker.until([](const Status& s) { return s.error == "Invalid chart path"; });
  EXPECT_TRUE(fs::exists(device.dir / "outside.json"));
  (void)refused;
}

}  // namespace
