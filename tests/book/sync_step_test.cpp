// The repertoire sync step with a hand-moved clock and passes the test
// answers itself: when passes start, what their results do to the catalogs,
// the files and the status.
#include <gtest/gtest.h>

#include "book/repertoire.h"
#include "support/scratch_dir.h"

namespace book {
namespace {

using catalog_sync::Catalog;
using catalog_sync::CatalogSyncFailure;
using catalog_sync::CatalogSyncOutcome;
using catalog_sync::Remote;
using namespace std::chrono_literals;

// Only favourites are filled in; tags and lists stay empty, which is enough to make two catalogs
// differ.
Catalog favorites(std::initializer_list<const char*> paths) {
  Catalog c;
  for (const char* p : paths) c.favorites.insert(p);
  return c;
}

// No thread or network takes part. The starter only stores each SyncStart, whose sender stands for
// the running pass, and answer() sends a result through it before taking the next step. Time moves
// only when a test changes `now`, so every delay can be checked to the millisecond.
class SyncStep : public ::testing::Test {
 protected:
  SyncStep() {
    // Both lambdas hold `this`: the state reads the fixture's `now` at each call, and each started
    // pass lands in `passes`.
    state = load_repertoire(dir / "profile", [this] { return now; });
    start = [this](SyncStart s) { passes.push_back(std::move(s)); };
  }

  void step() { step_repertoire_sync(state, session, start, ui::Repainter(hub)); }
  // Answers the latest pass and runs the step.
  void answer(catalog_sync::CatalogSyncResult result) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_FALSE(passes.empty());
    passes.back().sender.send(std::move(result));
    step();
  }
  // Echoes the version and base that the latest pass started from, as the answer to that pass. It
  // needs at least one pass, since back() on an empty vector is undefined. A nullopt catalog
  // stands for a service that holds none yet.
  CatalogSyncOutcome outcome(std::int64_t version, std::optional<Catalog> remote, bool accepted) {
    const SyncStart& pass = passes.back();
    return {pass.base_version, pass.base, Remote{version, std::move(remote), accepted, "lib"}};
  }
  std::filesystem::path base_file() const { return dir / "profile" / "repertoire-base.json"; }

  test_support::ScratchDir dir;
  Instant now = std::chrono::steady_clock::now();
  std::shared_ptr<ui::RepaintHub> hub = std::make_shared<ui::RepaintHub>([] { return 0.0; });
  account::SessionHandle session = std::make_shared<account::SharedSession>();
  std::vector<SyncStart> passes;
  SyncStarter start;
  RepertoireState state;
};

// The two conditions are tried one at a time: first no session, then a session with an error in
// the state. Each is enough to hold back the pass.
TEST_F(SyncStep, NoneWithoutASessionOrWithAnError) {
  session = nullptr;
  step();
  EXPECT_TRUE(passes.empty());
  session = std::make_shared<account::SharedSession>();
  state.error = "Ruta de repertorio inválida";
  step();
  EXPECT_TRUE(passes.empty());
}

// The first step starts a pass at once because no time is set yet. After the answer the wait
// counts from the result: nothing at 59 s, a second pass at exactly 60 s.
TEST_F(SyncStep, FirstFrameThenSixtySecondsAfterEachResult) {
  state.local = favorites({"a.json"});
  step();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].local, state.local);
  EXPECT_EQ(passes[0].session, session);
  step();  // still running: no second pass
  EXPECT_EQ(passes.size(), 1u);

  answer(CatalogSyncFailure{"network down"});
  EXPECT_EQ(state.status, kKeptHere);
  EXPECT_EQ(state.next_sync, now + 60s);
  EXPECT_FALSE(state.sync_receiver);
  EXPECT_EQ(hub->pending(), 1u);  // a repaint when the next one is due
  now += 59s;
  step();
  EXPECT_EQ(passes.size(), 1u);
  now += 1s;
  step();
  EXPECT_EQ(passes.size(), 2u);
}

TEST_F(SyncStep, AThreadThatEndsWithoutAnAnswerCountsAsAFailure) {
  step();
  // The sender lives inside the stored SyncStart, so clearing the vector closes the channel. The
  // next step finds it closed with no result and must not go on waiting.
  passes.clear();  // drops the only sender
  step();
  EXPECT_EQ(state.status, kKeptHere);
  EXPECT_EQ(state.next_sync, now + 60s);
}

// The answer puts the next pass 60 s away. Saving 10 s later replaces that time with the save's
// own delay, so the pass starts at 10.65 s: not after 649 ms, but one millisecond later.
TEST_F(SyncStep, ASaveBringsTheNextPassTo650Milliseconds) {
  step();
  answer(outcome(0, std::nullopt, false));
  EXPECT_EQ(state.status, kSynced);
  now += 10s;
  state.local = favorites({"b.json"});
  save_repertoire(state);
  now += 649ms;
  step();
  EXPECT_EQ(passes.size(), 1u);
  now += 1ms;
  step();
  EXPECT_EQ(passes.size(), 2u);
}

TEST_F(SyncStep, AnAcceptedReplyKeepsTheLocalCatalogAndWritesTheBase) {
  state.local = favorites({"mine.json"});
  step();
  answer(outcome(1, favorites({"mine.json"}), true));
  EXPECT_EQ(state.local, favorites({"mine.json"}));
  EXPECT_EQ(state.base_version, 1);
  EXPECT_EQ(state.library, "lib");
  EXPECT_EQ(state.status, kSynced);
  EXPECT_EQ(test_support::read_file(base_file()),
            "{\n  \"version\": 1,\n  \"catalog\": {\n    \"favorites\": [\n      \"mine.json\"\n    ],\n"
            "    \"tags\": {},\n    \"lists\": {}\n  }\n}");
  // Accepted with another catalog on the service: still the local one stays.
  now += 60s;
  step();
  answer(outcome(2, favorites({"theirs.json"}), true));
  EXPECT_EQ(state.local, favorites({"mine.json"}));
  // The base follows the service even where the local catalog does not. The two now differ, so the
  // status says syncing and not synced.
  EXPECT_EQ(state.base, favorites({"theirs.json"}));
  EXPECT_EQ(state.status, kSyncing);
}

// Version 0 is what the state already has and neither side holds anything, so there is nothing to
// record and both files stay absent.
TEST_F(SyncStep, SameVersionWritesNoBaseFile) {
  step();
  answer(outcome(0, std::nullopt, false));
  EXPECT_FALSE(std::filesystem::exists(base_file()));
  EXPECT_FALSE(std::filesystem::exists(dir / "profile" / "repertoire.json"));
}

// Base and local are both empty, so the service's favourite counts as an addition and is taken
// over. The merged catalog equals the remote one, which makes the state synced, and version 5 goes
// into the base file with it.
TEST_F(SyncStep, ARemoteChangeIsMergedSavedAndAgreed) {
  step();
  answer(outcome(5, favorites({"new.json"}), false));
  EXPECT_EQ(state.local, favorites({"new.json"}));
  EXPECT_EQ(catalog_sync::read_catalog(test_support::read_file(dir / "profile" / "repertoire.json")).value(),
            state.local);
  EXPECT_EQ(catalog_sync::read_base(test_support::read_file(base_file())).value(),
            (catalog_sync::Base{5, favorites({"new.json"})}));
  EXPECT_EQ(state.status, kSynced);
  // The save moved the next pass to 650 ms.
  EXPECT_EQ(state.next_sync, now + kSaveDelay);
}

TEST_F(SyncStep, AChangeDuringAPassIsProposedOneSecondLater) {
  step();
  // The running pass holds the empty catalog it was started with. The answer is merged with the
  // local catalog as it is now, so this favourite survives and still has to be proposed.
  state.local = favorites({"added.json"});  // while the pass runs
  answer(outcome(3, std::nullopt, false));
  EXPECT_EQ(state.local, favorites({"added.json"}));  // merged against an empty service
  EXPECT_EQ(state.status, kSyncing);
  EXPECT_EQ(state.next_sync, now + 1s);
  now += 999ms;
  step();
  EXPECT_EQ(passes.size(), 1u);
  now += 1ms;
  step();
  ASSERT_EQ(passes.size(), 2u);
  // The second pass starts from the version taken over from the first answer, not from 0.
  EXPECT_EQ(passes[1].base_version, 3);
  EXPECT_EQ(passes[1].local, favorites({"added.json"}));

  // Accepted, but the agreed catalog differs from the local one: 1 s.
  state.local = favorites({"added.json", "more.json"});
  // Does by hand what answer() does. The service agreed to "added.json" alone, so "more.json" is
  // still to be sent and the short delay applies again.
  passes.back().sender.send(outcome(4, favorites({"added.json"}), true));
  step();
  EXPECT_EQ(state.status, kSyncing);
  EXPECT_EQ(state.next_sync, now + 1s);
}

TEST_F(SyncStep, AnUnmakeableBaseFolderStopsSyncing) {
  test_support::write_file(dir / "blocker", "");
  // A regular file cannot act as a folder, so nothing can be created below "blocker". The path is
  // changed only after loading, so the state starts without an error.
  state.catalog_path = dir / "blocker" / "repertoire.json";
  step();
  answer(outcome(7, std::nullopt, true));
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.base_version, 7);  // already taken in when the write failed
  EXPECT_TRUE(state.status.empty());
  // Well past the 60 s wait, so it is the error and not the clock that holds back the next pass.
  now += 120s;
  step();
  EXPECT_EQ(passes.size(), 1u);
}

}  // namespace
}  // namespace book
