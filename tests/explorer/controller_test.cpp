// The controller over channel ends the test holds: results made up by the
// test become events, late answers are dropped, and requests stop at shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "model/chart.h"

namespace explorer_test {
namespace {

namespace rs = explorer::result;
namespace rq = explorer::request;
using explorer::DirListing;
using testing::ElementsAre;
using testing::IsEmpty;

const Path kRoot = "/home/ana/Vazarediri";
const Path kSong = kRoot / "Song.json";

// The tests compare paths in the event texts, so the title mostly serves to tell charts apart.
model::Chart titled(const std::string& title) {
  model::Chart chart = model::Chart::make_default();
  chart.title = title;
  return chart;
}

// A chart whose notation source is still waiting for import. Creating it must leave an entry in
// `import_states`, which a chart without a source does not.
model::Chart queued_import() {
  model::Chart chart = titled("Scan");
  notation::ScoreSource source;
  source.extension = "pdf";
  source.import_state = notation::ImportState::Queued;
  chart.notation.source = std::move(source);
  return chart;
}

// Failures name the operation by the kind of result. For `Created` the last flag decides: true
// reports a failed CreateChart, false a failed Save, while success reads "Created" either way.
// Listings change the rows but give no event, even when they fail.
TEST(ExplorerPoll, EveryResultBecomesItsEvent) {
  struct Case {
    const char* name;
    ExplorerResult result;
    std::vector<std::string> events;
  };
  const Path conflict = kRoot / "Song (conflict 1a2b3c4d).json";
  const std::vector<Case> cases = {
      {"renamed", rs::Renamed{kSong, kRoot / "Tune.json", std::nullopt},
       {"Renamed /home/ana/Vazarediri/Song.json -> /home/ana/Vazarediri/Tune.json"}},
      {"rename failed, told by its old path", rs::Renamed{kSong, kRoot / "Tune.json", "An item with this name already exists."},
       {"Failed Rename /home/ana/Vazarediri/Song.json: An item with this name already exists."}},
      {"deleted", rs::Deleted{kSong, std::nullopt}, {"Deleted /home/ana/Vazarediri/Song.json"}},
      {"delete failed", rs::Deleted{kSong, "Permission denied"}, {"Failed Delete /home/ana/Vazarediri/Song.json: Permission denied"}},
      {"refused save kept", rs::Saved{kSong, titled("mine"), explorer::result::SaveTarget{conflict, titled("mine")}},
       {"Saved /home/ana/Vazarediri/Song.json -> /home/ana/Vazarediri/Song (conflict 1a2b3c4d).json"}},
      {"refused save lost", rs::Saved{kSong, titled("mine"), std::unexpected("No space left on device")},
       {"Failed Save /home/ana/Vazarediri/Song.json: No space left on device"}},
      {"listed", rs::Listed{kRoot, 0, std::vector<ExplorerEntry>{}}, {}},
      {"listing failed", rs::Listed{kRoot, 0, std::unexpected("Permission denied")}, {}},
      {"opened", rs::Opened{kSong, 0, titled("Song")}, {"Opened /home/ana/Vazarediri/Song.json"}},
      {"open failed", rs::Opened{kSong, 0, std::unexpected("Not a chart.")},
       {"Failed Open /home/ana/Vazarediri/Song.json: Not a chart."}},
      {"saved", rs::Created{kSong, titled("Song"), false}, {"Created /home/ana/Vazarediri/Song.json"}},
      {"created", rs::Created{kSong, titled("Song"), true}, {"Created /home/ana/Vazarediri/Song.json"}},
      {"save failed", rs::Created{kSong, std::unexpected("Disk full."), false},
       {"Failed Save /home/ana/Vazarediri/Song.json: Disk full."}},
      {"creation failed", rs::Created{kSong, std::unexpected("Exists."), true},
       {"Failed CreateChart /home/ana/Vazarediri/Song.json: Exists."}},
      {"folder created", rs::FolderCreated{kRoot / "Set", std::nullopt}, {"FolderCreated /home/ana/Vazarediri/Set"}},
      {"folder failed", rs::FolderCreated{kRoot / "Set", "Exists."}, {"Failed CreateFolder /home/ana/Vazarediri/Set: Exists."}},
  };
  for (const Case& c : cases) {
    // A fresh explorer for each case has asked for no open and has not been refreshed, so the
    // sequence 0 and generation 0 in the table count as current and are not dropped as late.
    Wired w(kRoot);
    w.answer.send(c.result);
    EXPECT_EQ(describe(w.explorer.poll()), c.events) << c.name;
  }
}

TEST(ExplorerPoll, EventsKeepTheOrderOfTheirResults) {
  Wired w(kRoot);
  w.answer.send(rs::FolderCreated{kRoot / "B", std::nullopt});
  w.answer.send(rs::Created{kSong, titled("Song"), false});
  w.answer.send(rs::Deleted{kRoot / "A", std::nullopt});
  EXPECT_THAT(describe(w.explorer.poll()),
              ElementsAre("FolderCreated /home/ana/Vazarediri/B", "Created /home/ana/Vazarediri/Song.json",
                          "Deleted /home/ana/Vazarediri/A"));
  // The first poll took all three results, so nothing is left for a second one.
  EXPECT_THAT(w.explorer.poll(), IsEmpty());
}

// Each open gets the next sequence number, and a result counts only if it carries the latest one.
// Whether the first answer was sent before or after the second request makes no difference, since
// both are read by the one poll at the end.
TEST(ExplorerPoll, OnlyTheLatestOpenIsAnswered) {
  const Path first = kRoot / "First.json";
  const Path second = kRoot / "Second.json";
  struct Case {
    const char* name;
    bool first_answered_before_second_sent;
    bool second_fails;
    std::string event;
  };
  const std::vector<Case> cases = {
      {"both answered after both were sent", false, false, "Opened /home/ana/Vazarediri/Second.json"},
      {"first answered before the second was sent", true, false, "Opened /home/ana/Vazarediri/Second.json"},
      {"second fails", false, true, "Failed Open /home/ana/Vazarediri/Second.json: Not a chart."},
      {"first answered early, second fails", true, true, "Failed Open /home/ana/Vazarediri/Second.json: Not a chart."},
  };
  for (const Case& c : cases) {
    Wired w(kRoot);
    // Discards the root listing requested at construction, so that the later expectation sees the
    // two opens alone.
    w.drain();
    w.explorer.request_open(first);
    // Sequence 1 is still the latest when this answer is sent, but by the time `poll` reads it the
    // second request has raised the sequence to 2.
    if (c.first_answered_before_second_sent) w.answer.send(rs::Opened{first, 1, titled("First")});
    w.explorer.request_open(second);
    if (!c.first_answered_before_second_sent) w.answer.send(rs::Opened{first, 1, titled("First")});
    w.answer.send(c.second_fails ? rs::Opened{second, 2, std::unexpected("Not a chart.")}
                                 : rs::Opened{second, 2, titled("Second")});
    EXPECT_THAT(w.drain(), ElementsAre("Open /home/ana/Vazarediri/First.json 1", "Open /home/ana/Vazarediri/Second.json 2"))
        << c.name;
    EXPECT_THAT(describe(w.explorer.poll()), ElementsAre(c.event)) << c.name;
  }
}

// Staleness is checked before the outcome: the error of open 1 must not be reported while open 2
// is still waiting for its answer.
TEST(ExplorerPoll, AFailedFirstOpenIsDroppedToo) {
  Wired w(kRoot);
  w.explorer.request_open(kRoot / "First.json");
  w.explorer.request_open(kSong);
  w.answer.send(rs::Opened{kRoot / "First.json", 1, std::unexpected("Not a chart.")});
  EXPECT_THAT(w.explorer.poll(), IsEmpty());
}

TEST(ExplorerPoll, AListingFromBeforeARefreshLeavesTheCacheAsTheRefreshLeftIt) {
  const Path inner = kRoot / "Inner";
  Wired w(kRoot);
  // Puts the inner folder into the cache under generation 0, so there is something for the refresh
  // to throw away.
  w.explorer.request_list(inner);
  w.explorer.refresh();
  EXPECT_EQ(w.explorer.listing_generation, 1u);
  // The root is asked for twice, at construction with generation 0 and by the refresh with
  // generation 1. The inner folder is not asked for again, since it is not expanded.
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri 0", "List /home/ana/Vazarediri/Inner 0",
                                     "List /home/ana/Vazarediri 1"));
  // Both answers carry generation 0 while the explorer is at 1, so neither the entries nor the
  // error may reach the cache.
  w.answer.send(rs::Listed{kRoot, 0, std::vector<ExplorerEntry>{folder_entry(kRoot, "Inner")}});
  w.answer.send(rs::Listed{inner, 0, std::unexpected("Permission denied")});
  EXPECT_THAT(w.explorer.poll(), IsEmpty());
  // Only the root remains, still loading. A late answer that was taken would have filled it or
  // brought the inner folder back.
  ASSERT_EQ(w.explorer.listings.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<DirListing::Loading>(w.explorer.listings.at(kRoot).state));
  EXPECT_FALSE(w.explorer.listings.contains(inner));
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open"));

  // The current generation's answer is taken.
  w.answer.send(rs::Listed{kRoot, 1, std::vector<ExplorerEntry>{file_entry(kRoot, "Song.json")}});
  w.explorer.poll();
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  Song.json"));
}

TEST(ExplorerPoll, SeveralListingsInOnePollRebuildOnce) {
  // A rebuild after the root's listing alone would find A open and unlisted
  // and ask for it, though A's listing is the next result.
  const Path a = kRoot / "A";
  // A starts out expanded, but its row cannot appear before the root's listing has named it.
  Wired w(kRoot, {a});
  w.drain();
  w.answer.send(rs::Listed{kRoot, 0, std::vector<ExplorerEntry>{folder_entry(kRoot, "A")}});
  w.answer.send(rs::Listed{a, 0, std::vector<ExplorerEntry>{file_entry(a, "Song.json")}});
  w.explorer.poll();
  // An empty channel shows that the rows were rebuilt after both results were stored; a rebuild in
  // between would have left a List request for A here.
  EXPECT_THAT(w.drain(), IsEmpty());
  EXPECT_THAT(describe_rows(w.explorer), ElementsAre("Vazarediri/ open", "  A/ open", "    Song.json"));
}

// The same path is reported twice: first as a new chart waiting for import, then as a plain save
// without a source. The first must reveal the file and record its state, the second must only
// clear that state.
TEST(ExplorerPoll, CreationsRecordImportStatesAndPlainSavesTouchNoListing) {
  const Path scan = kRoot / "Set" / "Scan.json";
  Wired w(kRoot);
  // Set is known to the root but neither expanded nor listed, so any change to it below comes from
  // the creation.
  w.answer.send(rs::Listed{kRoot, 0, std::vector<ExplorerEntry>{folder_entry(kRoot, "Set")}});
  w.explorer.poll();
  w.drain();

  w.answer.send(rs::Created{scan, queued_import(), true});
  w.explorer.poll();
  EXPECT_EQ(w.explorer.import_states.at(scan), notation::ImportState::Queued);
  EXPECT_TRUE(w.explorer.expanded.contains(kRoot / "Set"));
  // Revealing the new chart expanded its folder, and the folder's contents then had to be fetched.
  EXPECT_THAT(w.drain(), ElementsAre("List /home/ana/Vazarediri/Set 0"));

  // Copies taken before the save, so the comparison covers the whole of both containers and not
  // just the entry for Set.
  const auto expanded = w.explorer.expanded;
  const auto listings = w.explorer.listings;
  w.answer.send(rs::Created{scan, titled("Scan"), false});
  w.explorer.poll();
  // The saved chart has no import source, so the state recorded at creation is removed instead of
  // being left as Queued.
  EXPECT_FALSE(w.explorer.import_states.contains(scan));
  EXPECT_EQ(w.explorer.expanded, expanded);
  EXPECT_EQ(w.explorer.listings, listings);
  EXPECT_THAT(w.drain(), IsEmpty());
}

// A new folder, a new chart or a conflict copy makes the explorer list the parent folder again.
// Items outside the root and failed operations cause no request, because there is no row to
// reveal.
TEST(ExplorerPoll, RevealingNewItemsListsTheirFolderAfresh) {
  const Path set = kRoot / "Set";
  struct Case {
    const char* name;
    ExplorerResult result;
    std::vector<std::string> requests;
  };
  const std::vector<Case> cases = {
      {"new folder in the root", rs::FolderCreated{kRoot / "New", std::nullopt}, {"List /home/ana/Vazarediri 0"}},
      {"new folder in a folder", rs::FolderCreated{set / "New", std::nullopt}, {"List /home/ana/Vazarediri/Set 0"}},
      {"conflict copy", rs::Saved{set / "A.json", titled("A"), rs::SaveTarget{set / "A (conflict 0).json", titled("A")}},
       {"List /home/ana/Vazarediri/Set 0"}},
      {"new chart outside the root", rs::Created{"/tmp/Other/New.json", titled("N"), true}, {}},
      {"failed folder", rs::FolderCreated{set / "New", "Exists."}, {}},
  };
  for (const Case& c : cases) {
    Wired w(kRoot);
    w.answer.send(rs::Listed{kRoot, 0, std::vector<ExplorerEntry>{folder_entry(kRoot, "Set")}});
    w.explorer.poll();
    // Gives Set a finished, empty listing. A List request for it then shows that the cached
    // listing was dropped, and not merely that the folder had never been listed.
    w.explorer.listings[set] = DirListing{DirListing::Entries{}};
    w.drain();
    w.answer.send(c.result);
    w.explorer.poll();
    EXPECT_EQ(w.drain(), c.requests) << c.name;
    // Set must end up expanded exactly in those cases that list it: a new item in the root leaves
    // it closed, as do the failed creation and the path outside the root.
    EXPECT_EQ(w.explorer.expanded.contains(set), c.requests == std::vector<std::string>{"List /home/ana/Vazarediri/Set 0"})
        << c.name;
  }
}

TEST(ExplorerRequests, TheShellsOwnRequestsShareTheOpenSequence) {
  Wired w(kRoot);
  w.drain();
  w.explorer.request_open(kSong);
  // The caller's 99 is not used: `send` numbers the open itself, so it goes out as 2. If it kept
  // its own number, it would not match the explorer's sequence and its answer could be taken for a
  // late one.
  w.explorer.send(rq::Open{kRoot / "B.json", 99});
  w.explorer.send(rq::Write{kSong, titled("Song"), false});
  w.explorer.send(rq::Delete{kRoot / "Old"});
  w.explorer.request_create(kRoot / "New.json", titled("New"));
  w.explorer.request_rename(kSong, kRoot / "Tune.json");
  w.explorer.request_create_folder(kRoot / "Set");
  // Only the two opens advance the sequence; the write, delete, rename and folder requests leave
  // it alone.
  EXPECT_EQ(w.explorer.open_sequence, 2u);
  EXPECT_THAT(w.drain(),
              ElementsAre("Open /home/ana/Vazarediri/Song.json 1", "Open /home/ana/Vazarediri/B.json 2",
                          "Write /home/ana/Vazarediri/Song.json save", "Delete /home/ana/Vazarediri/Old",
                          "Write /home/ana/Vazarediri/New.json create",
                          "Rename /home/ana/Vazarediri/Song.json -> /home/ana/Vazarediri/Tune.json",
                          "CreateFolder /home/ana/Vazarediri/Set"));
}

TEST(ExplorerRequests, RequestsAfterShutdownAreDropped) {
  Wired w(kRoot);
  w.drain();
  w.explorer.shutdown();
  // Shutdown gives up the sending end, and from then on an empty `requests` marks the explorer as
  // stopped.
  EXPECT_FALSE(w.explorer.requests.has_value());
  EXPECT_THAT(w.drain(), ElementsAre("Shutdown"));
  // Goes through each way of asking, the direct `send`, the refresh and a second shutdown
  // included, because each must cope with the missing channel end.
  w.explorer.request_open(kSong);
  w.explorer.request_create(kRoot / "New.json", titled("New"));
  w.explorer.request_rename(kSong, kRoot / "Tune.json");
  w.explorer.request_create_folder(kRoot / "Set");
  w.explorer.request_list(kRoot / "Set");
  w.explorer.send(rq::Write{kSong, titled("Song"), false});
  w.explorer.send(rq::Delete{kSong});
  w.explorer.refresh();
  w.explorer.shutdown();
  EXPECT_THAT(w.drain(), IsEmpty());
  // Results already on their way still arrive.
  w.answer.send(rs::Created{kSong, titled("Song"), false});
  // Shutdown closes the way for requests only. A save that finished late must still be reported to
  // the user interface.
  EXPECT_THAT(describe(w.explorer.poll()), ElementsAre("Created /home/ana/Vazarediri/Song.json"));
}

TEST(ExplorerRequests, SendingToAWorkerThatIsGoneIsSilent) {
  Wired w(kRoot);
  // With the receiving end closed no request can be delivered, as when the worker has ended by
  // itself. The calls below must neither throw nor block, and the second shutdown finds the sender
  // already gone.
  w.sent.close();
  w.explorer.request_open(kSong);
  w.explorer.refresh();
  w.explorer.shutdown();
  w.explorer.shutdown();
  EXPECT_FALSE(w.explorer.requests.has_value());
}

TEST(ExplorerState, SyncPendingJoinsTheRoot) {
  Wired w(kRoot);
  // Relative paths, out of order and with one duplicate. Joined to the root they become a sorted
  // set of two.
  const std::vector<Path> pending = {"Set/B.json", "A.json", "Set/B.json"};
  w.explorer.sync_pending(pending);
  EXPECT_THAT(w.explorer.pending_sync, ElementsAre(kRoot / "A.json", kRoot / "Set/B.json"));
  // Each call replaces the earlier set instead of adding to it, so an empty list clears it.
  w.explorer.sync_pending({});
  EXPECT_THAT(w.explorer.pending_sync, IsEmpty());

  // Without a root there is nothing to join the relative paths to, so none are kept.
  Wired rootless(std::nullopt);
  rootless.explorer.sync_pending(pending);
  EXPECT_THAT(rootless.explorer.pending_sync, IsEmpty());
}

TEST(ExplorerState, ExpandedPathsInComponentOrder) {
  // Component order puts "A/B" before "A B", unlike the plain text order.
  Wired w(kRoot, {kRoot / "A B", kRoot / "A" / "B", kRoot / "A", kRoot / "A/"});
  // The root is in the result although it was not passed in, and "A/" falls together with "A".
  // Plain text would put "A B" first, because a space sorts before a slash.
  EXPECT_THAT(w.explorer.expanded_paths(), ElementsAre(kRoot, kRoot / "A", kRoot / "A" / "B", kRoot / "A B"));
}

TEST(ExplorerStart, AWorkerThatCannotStartStopsTheProgram) {
  // This style runs the test program again for the child process instead of continuing in a plain
  // fork, which matters here because other tests start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const explorer::StartWorker refuse = [](explorer::WorkerEnds) -> std::expected<std::thread, std::string> {
    return std::unexpected("Resource temporarily unavailable");
  };
  // The pattern is anchored at both ends, so the message must be the whole output: the reason
  // given by `refuse` is not part of it.
  EXPECT_EXIT(Explorer::make(ui::Repainter(), kRoot, {}, refuse), testing::ExitedWithCode(EXIT_FAILURE),
              "^Could not start the file explorer\n$");
}

TEST(ExplorerStart, TheStartedThreadGetsTheEndsAndIsJoinedAtShutdown) {
  // A worker that answers one listing and then ends by itself.
  const explorer::WorkerBody body = [](channel::Receiver<ExplorerRequest> requests,
                                       channel::Sender<ExplorerResult> results, ui::Repainter) {
    if (std::optional<ExplorerRequest> request = requests.recv()) {
      // The first request is the root listing that construction sends, so `std::get` finds a List.
      // Answering with its own generation keeps the result from being dropped as late.
      const auto& list = std::get<rq::List>(*request);
      results.send(rs::Listed{list.path, list.generation, std::vector<ExplorerEntry>{file_entry(list.path, "Song.json")}});
    }
  };
  // The starter receives the worker's channel ends and must move them on, since the thread takes
  // them over.
  Explorer ex = Explorer::make(ui::Repainter(), kRoot, {},
                               [&](explorer::WorkerEnds ends) { return explorer::start_thread(body, std::move(ends)); });
  ASSERT_TRUE(ex.worker.has_value());
  EXPECT_TRUE(ex.worker->joinable());
  // The answer comes from another thread at an unknown time, so the test polls until the song's
  // row joins the root's.
  while (ex.rows.size() < 2) {
    ex.poll();
    std::this_thread::yield();
  }
  EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Song.json"));
  ex.shutdown();
  // Destroying a `std::thread` that is still joinable ends the program, so the thread has to be
  // joined before `worker` is emptied. The second shutdown then finds no thread to join.
  EXPECT_FALSE(ex.worker.has_value());
  ex.shutdown();
}

}  // namespace
}  // namespace explorer_test
