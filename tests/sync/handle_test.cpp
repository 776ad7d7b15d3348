// The sync handle: which changed paths a poll returns, the status label, the
// commands of a configured and of an unconfigured handle, and publishing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/handle.h"

namespace {

using library_sync::Conflict;
using library_sync::Status;
using library_sync::SyncCommand;
using library_sync::SyncHandle;
namespace command = library_sync::command;

// The status a worker would report after a pass: configured, with the given head and list, and the
// other fields at their defaults.
Status pass(std::optional<std::string> head, std::vector<std::string> changed) {
  Status s;
  s.configured = true;
  s.head = std::move(head);
  s.changed = std::move(changed);
  return s;
}

// Takes what is queued without waiting. Commands sent before the handle was dropped can still be
// read.
std::vector<SyncCommand> drain(channel::Receiver<SyncCommand>& commands) {
  std::vector<SyncCommand> out;
  while (auto c = commands.try_recv()) out.push_back(std::move(*c));
  return out;
}

TEST(SyncHandle, PollReturnsTheChangesOfEachHeadMoveOnceSorted) {
  struct Case {
    const char* name;
    // The result of polling this frame is ignored; it only sets the head that the second frame is
    // compared with.
    std::vector<Status> first_frame;  // arrives, then polled
    std::vector<Status> second_frame;
    std::vector<std::string> second_changed;
  };
  const std::string a(40, 'a'), b(40, 'b');
  // A list counts only when its status brings a head other than the one before. With head a twice,
  // `c.json` of the second status is ignored; with a and then b, both lists count and the shared
  // `a.json` appears once.
  const std::vector<Case> cases = {
      {"the first head after start counts", {}, {pass(a, {"z.json", "a.json"})}, {"a.json", "z.json"}},
      {"two statuses with one new head: the first one's list, once",
       {},
       {pass(a, {"b.json", "a.json"}), pass(a, {"c.json"})},
       {"a.json", "b.json"}},
      {"the same head again adds nothing", {pass(a, {"a.json"})}, {pass(a, {"x.json"})}, {}},
      {"two head moves in one frame: both lists, merged",
       {},
       {pass(a, {"b.json", "a.json"}), pass(b, {"a.json", "c/d.json"})},
       {"a.json", "b.json", "c/d.json"}},
      {"a status that only changes flags", {pass(a, {"a.json"})}, {[&] {
         // The head stays the same, so its list is not returned again although the status differs.
         Status s = pass(a, {"a.json"});
         s.syncing = true;
         return s;
       }()},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [handle, worker] = SyncHandle::configured("/profile/library.git");
    for (const Status& s : c.first_frame) worker.statuses.send(s);
    handle.poll();
    for (const Status& s : c.second_frame) worker.statuses.send(s);
    EXPECT_EQ(handle.poll(), c.second_changed);
    // `back()` needs a non-empty frame.
    if (!c.second_frame.empty()) {
      EXPECT_EQ(handle.status, c.second_frame.back()) << "the newest is kept";
    }
  }
}

TEST(SyncHandle, LabelTakesTheFirstRuleThatApplies) {
  struct Case {
    Status status;
    std::string label;
  };
  // Each status starts as a copy of an earlier one, so several rules apply at once and the label
  // shows which wins: not configured, then syncing, then conflicts, then pending. The lists hold 2
  // and 5 entries, so a label that counted the wrong one would show it.
  Status conflicts = pass(std::nullopt, {});
  conflicts.conflicts = {Conflict{"a.json", "a (conflict 01234567).json"}, Conflict{"b.json", "b (conflict 01234567).json"}};
  conflicts.pending = {"1", "2", "3", "4", "5"};
  Status pending = conflicts;
  pending.conflicts.clear();
  Status offline = pending;
  offline.pending.clear();
  offline.offline = true;
  Status syncing = conflicts;
  syncing.syncing = true;
  Status unconfigured = syncing;
  unconfigured.configured = false;
  const std::vector<Case> cases = {
      {unconfigured, "Solo en este dispositivo"},
      {syncing, "Sincronizando\u2026"},
      {conflicts, "2 conflictos pendientes"},
      {pending, "Local \u00b7 5 conflictos pendientes"},
      {offline, "Sin conexi\u00f3n \u00b7 biblioteca local"},
      {pass(std::string(40, 'a'), {}), "Biblioteca sincronizada"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status.label(), c.label);
}

TEST(SyncHandle, AConfiguredHandleSyncsUntilTheFirstReportAndSendsShutdownWhenDropped) {
  auto made = SyncHandle::configured("/profile/library.git");
  // Moved out so that the worker's ends outlive the handle and its last command can be read.
  library_sync::WorkerEnds worker = std::move(made.second);
  {
    SyncHandle handle = std::move(made.first);
    // No status has arrived yet, so this label comes from the state a configured handle starts
    // with.
    EXPECT_EQ(handle.status.label(), "Sincronizando\u2026");
    EXPECT_EQ(handle.repository, std::filesystem::path("/profile/library.git"));
    handle.sync_now();
    handle.resolve(Conflict{"a.json", "a (conflict 01234567).json"}, true);
    // Both handles end with this block, but only `moved` still owns the sender, so exactly one
    // Shutdown follows the two commands.
    SyncHandle moved = std::move(handle);  // the moved-from handle sends nothing when dropped
  }
  const std::vector<SyncCommand> expected = {
      command::SyncNow{}, command::Resolve{Conflict{"a.json", "a (conflict 01234567).json"}, true},
      command::Shutdown{}};
  EXPECT_EQ(drain(worker.commands), expected);
}

TEST(SyncHandle, AnUnconfiguredHandleHearsAndSendsNothing) {
  SyncHandle handle = SyncHandle::unconfigured();
  EXPECT_FALSE(handle.commands);
  EXPECT_FALSE(handle.repository);
  EXPECT_EQ(handle.status, Status{});
  // The receiver exists but has no sender, so `poll` finds nothing instead of needing a special
  // case in its callers.
  EXPECT_TRUE(handle.statuses.disconnected());
  handle.sync_now();
  handle.resolve(Conflict{"a.json", "b.json"}, false);
  EXPECT_TRUE(handle.poll().empty());
  // After these two calls the destructor runs as well, so dropping has to be repeatable.
  handle.drop();
  handle.drop();  // twice does not fail
}

TEST(SyncHandle, DroppingAHandleWhoseWorkerEndedDoesNotFail) {
  auto [handle, worker] = SyncHandle::configured("/profile/library.git");
  { library_sync::WorkerEnds gone = std::move(worker); }
  // The worker's ends were destroyed in the block above, so this send has no receiver and must be
  // ignored. The same holds for the Shutdown sent when the handle goes.
  handle.sync_now();
  EXPECT_TRUE(handle.poll().empty());
}

TEST(PublishStatus, SendsOnlyWhatDiffersFromTheLastSent) {
  auto [handle, worker] = SyncHandle::configured("/profile/library.git");
  // The caller keeps this memory of what was sent, and `publish_status` updates it. It starts as a
  // default status, from which `current` already differs.
  Status last;
  Status current = pass(std::string(40, 'a'), {"a.json"});
  library_sync::publish_status(worker.statuses, {}, current, last);
  library_sync::publish_status(worker.statuses, {}, current, last);  // unchanged: not sent
  current.offline = true;
  library_sync::publish_status(worker.statuses, {}, current, last);
  std::vector<Status> received;
  while (auto s = handle.statuses.try_recv()) received.push_back(std::move(*s));
  // Three calls, two messages: the second call found `current` equal to `last`.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_FALSE(received[0].offline);
  EXPECT_TRUE(received[1].offline);
  EXPECT_EQ(last, current);
  // The editor gone: the copy is dropped, and it still counts as sent.
  handle.drop();
  // A new difference, so that `last` would stay behind if a failed send were not counted.
  current.syncing = true;
  library_sync::publish_status(worker.statuses, {}, current, last);
  EXPECT_EQ(last, current);
}

}  // namespace
