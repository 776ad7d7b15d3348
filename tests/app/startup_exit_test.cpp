// Start-up on temporary profiles (the reopen or the recovery, the tabs, the
// sync decision) and the exit; with the real explorer worker: saves that
// reach the disk before exit, a file changed while the program was closed,
// and saves held back while another program holds the library lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor_harness.h"
#include "storage/chart_file.h"
#include "sync/library_lock.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
namespace result = explorer::result;

// Builds sessions by hand, starts an editor on them and checks what start-up decides and what exit
// leaves on disk. The first tests run without the explorer worker: they look at the requests the
// editor queued and send an answer themselves where one is needed. The fixture further down runs
// the real worker on a real chart file, so its tests let frames pass until an answer is applied
// and then read the file and the stored session back. Edits there wait for the start-up read,
// since the editor refuses them while an open is pending.
Session on_file(const Path& file, const Path& library, model::Chart chart = chart_of(3, "Song")) {
  Session s;
  s.chart = std::move(chart);
  s.active_file = file;
  s.workspace_root = library;
  return s;
}

// Keeps the open requests alone, so that other requests sent at start-up do not disturb the
// counts. Reading the requests also empties the harness's list, so a second call reports just what
// came later.
std::vector<std::string> opens(Harness& h) {
  std::vector<std::string> out;
  for (std::string& r : h.requests()) {
    if (r.starts_with("Open ")) out.push_back(std::move(r));
  }
  return out;
}

TEST(StartUp, AFreshProfile) {
  Harness h;
  VaroviApp& e = h.make(Session{}, std::nullopt, false);
  ASSERT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.tabs[0].chart, model::Chart::make_default());
  EXPECT_TRUE(e.session.floating);
  EXPECT_TRUE(e.session.sidebar_visible);
  EXPECT_EQ(e.session.theme, theme::Theme::Dark);
  EXPECT_FALSE(e.status_message);
  EXPECT_FALSE(e.pending_open);
  EXPECT_TRUE(opens(h).empty());
  EXPECT_FALSE(e.sync.commands);
  EXPECT_EQ(e.sync.status.label(), "Solo en este dispositivo");
}

// A clean document can be replaced by what its file holds now. A dirty one exists nowhere but in
// the session, so reading the file would lose it; the editor shows a recovery notice instead.
TEST(StartUp, TheCurrentFileIsReadAgainUnlessItWasUnsaved) {
  struct Case {
    const char* name;
    bool dirty;
    bool open_sent;
  };
  for (const Case& c : {Case{"a clean document", false, true}, Case{"an unsaved document", true, false}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    Session s = on_file(h.library_file("a.json"), h.store.library_dir());
    s.document_dirty = c.dirty;
    // The first tab repeats the session's own document. The second is dirty in both cases, so its
    // notice is expected whichever way the first one goes.
    s.tabs = {{s.chart, s.active_file, c.dirty}, {chart_of(2, "B"), h.library_file("b.json"), true}};
    VaroviApp& e = h.make(s, std::nullopt, false);
    // The count covers both tabs: b.json is not current and must not be asked for here.
    EXPECT_EQ(opens(h).size(), c.open_sent ? 1u : 0u);
    EXPECT_EQ(e.pending_open.has_value(), c.open_sent);
    EXPECT_EQ(e.tabs[1].document_notice, "Unsaved changes. Use Save As to keep them if the original file has changed.");
    if (c.dirty) {
      const std::string recovered = "Recovered unsaved changes. Use Save As before opening another file.";
      EXPECT_EQ(e.status_message, recovered);
      EXPECT_EQ(e.document_notice, recovered);
    } else {
      EXPECT_FALSE(e.status_message);
      EXPECT_FALSE(e.editable()) << "until the file's answer";
    }
  }
}

TEST(StartUp, AnActiveTabBeyondTheTabsStartsOnTheLast) {
  Harness h;
  Session s;
  s.tabs = {{chart_of(1, "A"), std::nullopt, false}, {chart_of(2, "B"), std::nullopt, false}};
  s.chart = chart_of(2, "B");
  // Index 7 with two tabs is brought down to 1, the last valid one. The session's chart is already
  // that tab's, so the two agree.
  s.active_tab = 7;
  VaroviApp& e = h.make(s);
  EXPECT_EQ(e.current_tab, 1u);
}

TEST(StartUp, SyncIsConfiguredOnlyForASignedInAccountWhosePairingFitsTheLibrary) {
  struct Case {
    const char* name;
    bool signed_in;
    std::optional<Path> gate_workspace;  // a pairing from the gate with this workspace
    bool file_pairing;                   // "cloud-sync.json" in the profile
    bool configured;
  };
  // Being signed in and having a fitting pairing are both needed. The first row has the pairing
  // without the account, the third the account without a pairing, and the last a pairing whose
  // workspace is not this library. Just the second row has both.
  const std::vector<Case> cases = {
      {"a guest with cloud-sync.json", false, std::nullopt, true, false},
      {"signed in, the profile's cloud-sync.json", true, std::nullopt, true, true},
      {"signed in, no pairing at all", true, std::nullopt, false, false},
      {"signed in, a pairing for another workspace", true, Path("/elsewhere/Library"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    if (c.file_pairing) {
      library_sync::Pairing p;
      p.library_id = "lib-1";
      // The pairing must be on disk before the editor is made, because start-up is when it is
      // looked up.
      ASSERT_TRUE(library_sync::save_pairing(h.store.folder() / "cloud-sync.json", p));
    }
    Session s;
    s.workspace_root = h.store.library_dir();
    std::optional<library_sync::Pairing> from_gate;
    if (c.gate_workspace) {
      from_gate.emplace();
      from_gate->library_id = "lib-1";
      from_gate->workspace = c.gate_workspace;
    }
    VaroviApp& e = c.signed_in ? h.make_signed_in(s, from_gate) : h.make(s);
    EXPECT_EQ(e.sync_repository.has_value(), c.configured);
    if (c.configured) {
      EXPECT_EQ(e.sync_repository->path, h.store.folder() / "library.git");
    }
    // A configured library gets the worker's command channel, and reads
    // "Sincronizando…" until the worker's first report.
    EXPECT_EQ(e.sync.commands.has_value(), c.configured);
    EXPECT_EQ(e.sync.status.configured, c.configured);
    EXPECT_EQ(e.sync.status.syncing, c.configured);
    // The worker's first pass fails (no computer to reach) and is reported
    // before the profile folder goes away.
    EXPECT_TRUE(h.frames_until([&] { return !e.sync.status.syncing; }));
  }
}

// The answer carries the editor's current open sequence, so it cannot be dismissed as belonging to
// an older open. That leaves the exit as the reason why b.json gets no tab and the stored session
// still names a.json.
TEST(Exit, AnOpenOutstandingAtExitOpensNothing) {
  Harness h;
  VaroviApp& e = h.make(on_file(h.library_file("a.json"), h.store.library_dir()));
  e.open_path(h.library_file("b.json"));
  // The worker answers after the window closed.
  h.answer->send(result::Opened{h.library_file("b.json"), e.explorer.open_sequence, chart_of(1, "B")});
  e.on_exit();
  EXPECT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.session.active_file, h.library_file("a.json"));
  auto stored = h.store.load();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->active_file, h.library_file("a.json"));
  EXPECT_EQ(stored->chart.title, "Song");
}

// --- With the real worker -------------------------------------------------------------------

class WithWorker : public ::testing::Test {
 protected:
  // Sets the path of the song but does not write it; each test chooses the file's content through
  // start().
  WithWorker() {
    std::ofstream(h_.store.library_dir() / ".quillet-lock");  // the library's lock file
    file_ = h_.library_file("Song.json");
  }
  // The editor over `on_disk` in the file, its session showing `shown`, the
  // start-up re-read answered.
  VaroviApp& start(const model::Chart& on_disk, const model::Chart& shown) {
    // The file has to exist before the editor starts, as the start-up read is sent at once. EXPECT
    // is used because ASSERT cannot return from a function that gives back a value.
    EXPECT_TRUE(storage::export_chart(file_, on_disk));
    VaroviApp& e = h_.make_with_worker(on_file(file_, h_.store.library_dir(), shown));
    EXPECT_TRUE(h_.frames_until([&] { return !e.pending_open; }));
    return e;
  }
  // Returns a changed copy, since apply_edit takes the whole next chart. The editor's own chart
  // stays as it is until then.
  model::Chart retitled(const model::Chart& c, const std::string& title) {
    model::Chart next = c;
    next.title = title;
    return next;
  }

  Harness h_;
  Path file_;
};

// The second edit is built on the chart that already has the first. The file is read right after
// on_exit, so on_exit may not return before both writes have landed, and the session must be
// stored after their answers, or it would still be marked dirty.
TEST_F(WithWorker, EditThenCloseTheFileHoldsTheEditAndTheSessionShowsItSaved) {
  VaroviApp& e = start(chart_of(3, "Song"), chart_of(3, "Song"));
  e.apply_edit(retitled(e.session.chart, "One"), {});
  e.apply_edit(retitled(e.session.chart, "Two"), {});  // held back behind the first
  e.on_exit();
  EXPECT_EQ(storage::import_chart(file_)->title, "Two");
  auto stored = h_.store.load();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->chart.title, "Two");
  EXPECT_FALSE(stored->document_dirty);
}

TEST_F(WithWorker, ClosingWithAnOpenOutstandingKeepsThePreviousDocument) {
  VaroviApp& e = start(chart_of(3, "Song"), chart_of(3, "Song"));
  const Path other = h_.library_file("Other.json");
  // The other file is a valid chart, so an answer applied by mistake would show up as a second tab
  // or as the title "Other".
  ASSERT_TRUE(storage::export_chart(other, chart_of(1, "Other")));
  e.open_path(other);
  e.on_exit();  // the worker reads the file before it ends; the answer changes nothing
  EXPECT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.session.active_file, file_);
  auto stored = h_.store.load();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->active_file, file_);
  EXPECT_EQ(stored->chart.title, "Song");
  EXPECT_EQ(stored->tabs.size(), 1u);
}

// The session is clean, so the file wins at start-up. The chart it displaces is compared as a
// whole with previous-chart.json, which shows that nothing of it was lost.
TEST_F(WithWorker, AFileChangedWhileClosedReplacesTheDocumentAndTheOldChartIsKept) {
  const model::Chart stored = chart_of(3, "As left");
  VaroviApp& e = start(chart_of(5, "Changed elsewhere"), stored);
  EXPECT_EQ(e.session.chart.title, "Changed elsewhere");
  EXPECT_EQ(e.session.active_file, file_);
  EXPECT_FALSE(e.session.document_dirty);
  auto previous = storage::import_chart(h_.store.folder() / "previous-chart.json");
  ASSERT_TRUE(previous) << previous.error();
  EXPECT_EQ(*previous, stored);
}

// Both sides start from the same "Song" chart and change different parts: the editor the title and
// a chord in the second bar, the other program the zoom. The save must merge them; writing the
// editor's chart over the file would bring back the old zoom.
TEST_F(WithWorker, SavesQueuedWhileAnotherProgramHoldsTheLockKeepItsChange) {
  VaroviApp& e = start(chart_of(3, "Song"), chart_of(3, "Song"));
  model::Chart theirs;
  {
    // While this lock is held the worker cannot save, so both edits stay queued. The lock is
    // released at the end of the block, and the wait below depends on that.
    auto lock = library_sync::LibraryLock::acquire(h_.store.library_dir());
    ASSERT_TRUE(lock) << lock.error();
    e.apply_edit(retitled(e.session.chart, "Ours"), {});
    model::Chart next = e.session.chart;
    next.bars[1].varovi[0] = model::Chord::make("A", "minor", 4.0);
    e.apply_edit(std::move(next), {});
    h_.frame();
    // The other program changes the file while it holds the lock.
    theirs = chart_of(3, "Song");
    // Starts from the chart as it was on disk, because the other program has not seen the unsaved
    // edits.
    theirs.zoom = 150;
    ASSERT_TRUE(storage::export_chart(file_, theirs));
  }
  ASSERT_TRUE(h_.frames_until([&] { return !e.session.document_dirty; }));
  auto on_disk = storage::import_chart(file_);
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(on_disk->zoom, 150) << "the other program's change survives";
  EXPECT_EQ(on_disk->title, "Ours");
  EXPECT_EQ(on_disk->bars[1].varovi[0].root, "A") << "and so do both edits";
  // The editor has to take in the merged chart too, zoom 150 included, or its next save would
  // start from an outdated one.
  EXPECT_EQ(e.session.chart, *on_disk);
}

}  // namespace
}  // namespace app_test
