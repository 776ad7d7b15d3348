// The explorer's answers as the editor applies them, driven through the
// explorer's channels: opening (the tab that shows the file, the deferred
// open, stale answers), saves (matching and not, failed, held back behind the
// one in flight), renames and deletions across tabs, and the re-reads after a
// sync pass.
#include <gtest/gtest.h>

#include <fstream>

#include "editor_harness.h"
#include "storage/chart_file.h"
#include "sync/handle.h"

namespace app_test {
namespace {

namespace result = explorer::result;
using app::StoredTab;

// Changes the title alone, so the result differs from its source in one value. Tests can then tell
// by the title which edit a request or an answer carries.
model::Chart retitled(const model::Chart& c, const std::string& title) {
  model::Chart next = c;
  next.title = title;
  return next;
}

// The test plays the explorer's worker. It reads what the editor asked for from the harness, then
// sends the answer itself, so nothing is answered until a test calls `answer`. That makes it
// possible to hold a save in flight or to answer out of order.
class LibraryEvents : public ::testing::Test {
 protected:
  Path lib(const std::string& name) const { return h_->library_file(name); }

  // A clean current document showing `file`, read at start-up.
  VaroviApp& open_on(const Path& file, std::vector<StoredTab> tabs = {}) {
    Session s;
    s.chart = chart_of(3, "Song");
    s.active_file = file;
    s.workspace_root = h().store.library_dir();
    s.tabs = std::move(tabs);
    VaroviApp& e = h().make(std::move(s));
    // Discards the requests that start-up sent, so that later checks see only what the test itself
    // causes.
    h().requests();
    return e;
  }
  // The Writes sent since the last call.
  std::vector<explorer::request::Write> writes() {
    // Takes every waiting request and keeps only the Writes. An Open or a List that was waiting is
    // lost, so a test that checks those too must do so before calling this.
    std::vector<explorer::request::Write> out;
    for (ExplorerRequest& r : h().take_requests()) {
      if (auto* w = std::get_if<explorer::request::Write>(&r)) out.push_back(std::move(*w));
    }
    return out;
  }
  // Applies the answer at once, without running a frame. What a test sees right after this call
  // comes from the answer alone and not from per-frame work such as the sync intake.
  void answer(ExplorerResult r) {
    h().answer->send(std::move(r));
    h().editor().apply_explorer_events();
  }
  // Uses the open sequence as it stands now, so build the expected text after `open_path`, not
  // before it.
  std::string open_of(const Path& p) { return "Open " + p.string() + " " + std::to_string(e().explorer.open_sequence); }
  VaroviApp& e() { return h().editor(); }

  Harness& h() { return *h_; }
  // The table tests call this once per case, so that no tab, request or stored file carries over.
  // The old harness and its editor are destroyed, so references from an earlier `open_on` must not
  // be used afterwards.
  void fresh() { h_ = std::make_unique<Harness>(); }

  std::unique_ptr<Harness> h_ = std::make_unique<Harness>();
};

// Only the requests of interest: listings are the tree's.
std::vector<std::string> requests_without_lists(Harness& h) {
  // Empties the request queue like `writes` does, so a second call returns only what was sent in
  // between.
  std::vector<std::string> out;
  for (std::string& r : h.requests()) {
    if (!r.starts_with("List ")) out.push_back(std::move(r));
  }
  return out;
}

// Each case starts with a.json current and b.json in a background tab, changes the state through
// `before`, and then opens one path. Requests, both waiting states and the current tab are checked
// together, since a wrong branch may show in only one of them.
TEST_F(LibraryEvents, OpeningAPath) {
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> before;
    std::string opened;  // file name
    std::vector<std::string> requests;  // "open": an Open of the file; "write": a Write of the current file
    // `pending` means that the Open was sent and its answer is awaited. `deferred` means that the
    // path is remembered but no Open has gone out, because a save has to finish first.
    bool pending = false, deferred = false;
    std::size_t current_tab = 0;
  };
  const std::vector<Case> cases = {
      {"a tab already shows the file: it becomes current, no Open", {}, "b.json", {}, false, false, 1},
      {"the current tab's own file: nothing", {}, "a.json", {}, false, false, 0},
      {"a clean document: the Open goes out", {}, "c.json", {"open"}, true, false, 0},
      {"a dirty document: the open waits and the save is asked again",
       [](VaroviApp& e) { e.session.document_dirty = true; }, "c.json", {"write"}, false, true, 0},
      {"a dirty document without a file cannot be saved: the file opens beside it",
       [](VaroviApp& e) {
         e.session.document_dirty = true;
         // Without a file there is no path to write to, so waiting for a save would never end. The
         // open therefore goes out although the document is dirty.
         e.session.active_file.reset();
       },
       "c.json", {"open"}, true, false, 0},
      {"Zen Mode: nothing", [](VaroviApp& e) { e.session.zen = true; }, "c.json", {}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    VaroviApp& ed = open_on(lib("a.json"), {{chart_of(3, "Song"), lib("a.json"), false}, {chart_of(2, "B"), lib("b.json"), false}});
    ed.loaded_paths.insert(lib("b.json"));  // read in this run: switching to its tab reads nothing
    if (c.before) c.before(ed);
    ed.open_path(lib(c.opened));
    std::vector<std::string> expected;
    // Runs after `open_path`, because `open_of` reads the sequence number that belongs to that
    // open. "write" stands for a save of a.json, the file being left, not of the file being
    // opened.
    for (const std::string& r : c.requests) {
      expected.push_back(r == "open" ? open_of(lib(c.opened)) : "Write " + lib("a.json").string() + " save");
    }
    // The whole list is compared, so an extra request fails a case as much as a missing one.
    EXPECT_EQ(requests_without_lists(h()), expected);
    EXPECT_EQ(ed.pending_open.has_value(), c.pending);
    EXPECT_EQ(ed.deferred_open.has_value(), c.deferred);
    EXPECT_EQ(ed.current_tab, c.current_tab);
  }
}

// Follows one open from deferred to pending. The edit sends a Write, the open waits for it, and
// the answer makes the document clean and lets the Open go out.
TEST_F(LibraryEvents, TheDeferredOpenStartsOnceTheSaveIsConfirmed) {
  struct Case {
    const char* name;
    // A function rather than a value, because the answer must carry the chart as it stands after
    // the edit, which does not exist yet when the table is built.
    std::function<ExplorerResult(const Path&, const model::Chart&)> answer;
    std::string file_after;
  };
  const std::string copy = "a (conflict 01234567).json";
  const std::vector<Case> cases = {
      {"a plain save answers Created", [](const Path& p, const model::Chart& c) { return result::Created{p, c, false}; },
       "a.json"},
      {"a salvaged save answers Saved, kept in a conflict copy",
       [&](const Path& p, const model::Chart& c) {
         return result::Saved{p, c, result::SaveTarget{p.parent_path() / copy, c}};
       },
       copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const Path a = lib("a.json");
    VaroviApp& ed = open_on(a);
    // This edit sends the first Write straight away. `open_path` then asks for another save of the
    // same chart, which is held back, so one Write is all that shows below.
    ed.apply_edit(retitled(ed.session.chart, "Edited"), {});
    ed.open_path(lib("b.json"));
    EXPECT_EQ(requests_without_lists(h()), std::vector<std::string>{"Write " + a.string() + " save"})
        << "the save asked again waits behind the one in flight";
    EXPECT_FALSE(ed.editable()) << "waiting to open";
    // The answer carries exactly the chart now in the editor. That match is what clears the dirty
    // flag and lets the deferred open proceed.
    answer(c.answer(a, ed.session.chart));
    EXPECT_FALSE(ed.session.document_dirty);
    // In the salvaged case the document follows its content: it leaves a.json and now belongs to
    // the conflict copy.
    EXPECT_EQ(ed.session.active_file, lib(c.file_after));
    EXPECT_FALSE(ed.deferred_open);
    EXPECT_EQ(ed.pending_open, lib("b.json"));
    EXPECT_EQ(requests_without_lists(h()), std::vector<std::string>{open_of(lib("b.json"))})
        << "the held save was the same chart: not sent again";
  }
}

TEST_F(LibraryEvents, OpenedAnswers) {
  VaroviApp& ed = open_on(lib("a.json"));
  // Copied now, because the last step replaces this chart and then compares the set-aside file
  // with it.
  const model::Chart shown = ed.session.chart;

  // A stale answer: the user clicked another file since.
  ed.open_path(lib("b.json"));
  // The second open takes over `pending_open`, so from here b.json is no longer expected.
  ed.open_path(lib("c.json"));
  // This answer has the current sequence number but the wrong path, so a matching number alone is
  // not enough. The next one also carries the number before it.
  answer(result::Opened{lib("b.json"), ed.explorer.open_sequence, chart_of(1, "B")});
  answer(result::Opened{lib("b.json"), ed.explorer.open_sequence - 1, chart_of(1, "B")});
  EXPECT_EQ(ed.tabs.size(), 1u) << "neither answer opens b.json";
  EXPECT_EQ(ed.pending_open, lib("c.json"));

  // The answer of the latest open: a new tab, the file read in this run.
  answer(result::Opened{lib("c.json"), ed.explorer.open_sequence, chart_of(2, "C")});
  EXPECT_FALSE(ed.pending_open);
  ASSERT_EQ(ed.tabs.size(), 2u);
  EXPECT_EQ(ed.current_tab, 1u);
  EXPECT_EQ(ed.session.chart.title, "C");
  EXPECT_TRUE(ed.loaded_paths.contains(lib("c.json")));

  // The file of the current tab read again and found changed: replaced, the shown chart kept aside.
  ed.switch_tab(0);
  // Set by hand to stand for a re-read of the current file. Without it the answer would not be
  // expected, and the chart would not be replaced.
  ed.pending_open = lib("a.json");
  answer(result::Opened{lib("a.json"), ed.explorer.open_sequence, chart_of(4, "Changed")});
  EXPECT_EQ(ed.session.chart.title, "Changed");
  // Still two tabs: an answer for the file already shown replaces the chart in place instead of
  // adding a tab.
  EXPECT_EQ(ed.tabs.size(), 2u);
  auto previous = storage::import_chart(h().store.folder() / "previous-chart.json");
  ASSERT_TRUE(previous) << previous.error();
  EXPECT_EQ(*previous, shown);
}

// Two edits are made before any answer. "One" is written at once and "Two" is held back. The
// answer for "One" must not make the document clean, since "Two" exists only in memory.
TEST_F(LibraryEvents, ASavedThatNoLongerMatchesLeavesTheDocumentDirtyAndSendsTheNewestChart) {
  const Path a = lib("a.json");
  VaroviApp& ed = open_on(a);
  ed.apply_edit(retitled(ed.session.chart, "One"), {});
  const model::Chart first = ed.session.chart;
  ed.apply_edit(retitled(ed.session.chart, "Two"), {});
  ASSERT_EQ(writes().size(), 1u) << "the second save is held back";

  const Path copy = lib("a (conflict 01234567).json");
  // The answer says that "One" went into a conflict copy. The editor shows "Two", so it neither
  // moves to the copy nor becomes clean, and it sends the held save to a.json.
  answer(result::Saved{a, first, result::SaveTarget{copy, first}});
  EXPECT_TRUE(ed.session.document_dirty);
  EXPECT_EQ(ed.session.active_file, a) << "the document was edited after that save";
  std::vector<explorer::request::Write> sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, a);
  EXPECT_EQ(sent[0].chart.title, "Two");

  // This answer carries the chart last sent, which equals the one shown, so the document becomes
  // clean.
  answer(result::Created{a, sent[0].chart, false});
  EXPECT_FALSE(ed.session.document_dirty) << "the later save's own answer clears it";
}

// Here the worker reports a merge into the same file while a newer edit is held back. That edit
// has to be combined with the merged chart, because writing it as it stands would undo the other
// program's change.
TEST_F(LibraryEvents, AHeldSaveIsCarriedOntoTheMergedFileOrLetsGoOfIt) {
  struct Case {
    const char* name;
    std::function<model::Chart(model::Chart)> theirs;  // the other program's change, on the first save
    // Empty when no Write may follow.
    std::optional<std::string> sent_title;
  };
  const std::vector<Case> cases = {
      {"changes apart merge: the merged chart with the newer edit is written",
       [](model::Chart c) {
         c.zoom = 150;
         return c;
       },
       "Two"},
      {"changes of the same value: the document keeps its chart without file",
       [](model::Chart c) {
         c.title = "Theirs";
         return c;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const Path a = lib("a.json");
    VaroviApp& ed = open_on(a);
    ed.apply_edit(retitled(ed.session.chart, "One"), {});
    const model::Chart first = ed.session.chart;
    ed.apply_edit(retitled(ed.session.chart, "Two"), {});
    // Drops the Write of "One", so that `writes` below returns only what the answer sets off.
    h().take_requests();
    // The worker merged the first save with the other program's change.
    const model::Chart merged = *model::Chart::normalize(c.theirs(first));
    // The target is a.json itself with different content, which marks a merge. In the test above,
    // the target was another file.
    answer(result::Saved{a, first, result::SaveTarget{a, merged}});
    std::vector<explorer::request::Write> sent = writes();
    // Worked through: the first save has the title "One", the other program sets zoom 150, and the
    // newer edit sets the title "Two". These touch different values, so "Two" with zoom 150 is
    // written. If the other program set the title to "Theirs", both sides changed the same value
    // and nothing is written.
    if (c.sent_title) {
      ASSERT_EQ(sent.size(), 1u);
      const explorer::request::Write& write = sent[0];
      EXPECT_EQ(write.chart.title, *c.sent_title);
      EXPECT_EQ(write.chart.zoom, 150) << "the other program's change survives";
      EXPECT_EQ(ed.session.chart, write.chart);
    } else {
      EXPECT_TRUE(sent.empty());
      // Letting go of the file keeps later saves from overwriting the other program's title. The
      // user's chart stays open and dirty.
      EXPECT_FALSE(ed.session.active_file);
      EXPECT_TRUE(ed.session.document_dirty);
      EXPECT_EQ(ed.session.chart.title, "Two");
      EXPECT_EQ(ed.document_notice, "File changed outside Varnok. Save your changes under another name.");
    }
  }
}

TEST_F(LibraryEvents, AFolderRenameRewritesCurrentBackgroundAndClosedTabs) {
  const Path from = lib("Set"), to = lib("Gig");
  // The three tabs cover a file directly in the folder, one in a subfolder and one outside it. The
  // last must keep its path.
  VaroviApp& ed = open_on(from / "a.json", {{chart_of(3, "Song"), from / "a.json", false},
                                            {chart_of(2, "B"), from / "sub" / "b.json", false},
                                            {chart_of(2, "Other"), lib("other.json"), false}});
  ed.session.closed_tabs.push_back({chart_of(1, "Z"), from / "z.json", false});
  ed.loaded_paths.insert(from / "sub" / "b.json");
  // An open that still waits holds a path too. Left unchanged, it would later ask for a file that
  // no longer exists under that name.
  ed.deferred_open = from / "d.json";
  answer(result::Renamed{from, to, std::nullopt});
  EXPECT_EQ(ed.session.active_file, to / "a.json");
  // Only the leading folder is exchanged and the rest is kept: Set/sub/b.json becomes
  // Gig/sub/b.json.
  EXPECT_EQ(ed.tabs[1].file, to / "sub" / "b.json");
  EXPECT_EQ(ed.tabs[2].file, lib("other.json"));
  EXPECT_EQ(ed.session.closed_tabs[0].active_file, to / "z.json");
  EXPECT_EQ(ed.deferred_open, to / "d.json");
  // The mark that the file was read moves with the path. Otherwise switching to that tab would
  // read the file again.
  EXPECT_TRUE(ed.loaded_paths.contains(to / "sub" / "b.json"));
  EXPECT_FALSE(ed.loaded_paths.contains(from / "sub" / "b.json"));
  // No frame has run since the answer, so the renamed paths are stored as part of applying it.
  auto stored = h().stored_session();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->active_file, to / "a.json");
  EXPECT_EQ(stored->closed_tabs[0].active_file, to / "z.json");

  // Reopening the closed tab opens the renamed file.
  ed.reopen_closed_tab();
  EXPECT_EQ(ed.session.active_file, to / "z.json");
}

TEST_F(LibraryEvents, ADeletedCurrentFileLeavesTheChartOpenDirtyWithoutFile) {
  VaroviApp& ed = open_on(lib("Set/a.json"), {{chart_of(3, "Song"), lib("Set/a.json"), false},
                                              {chart_of(2, "B"), lib("Set/b.json"), false}});
  ed.session.closed_tabs.push_back({chart_of(1, "Z"), lib("Set/z.json"), false});
  ed.document_notice = "A notice.";
  // The deletion names the folder, not the files, so each tab has to be matched by the folder its
  // path lies in.
  answer(result::Deleted{lib("Set"), std::nullopt});
  EXPECT_FALSE(ed.session.active_file);
  EXPECT_TRUE(ed.session.document_dirty);
  // The earlier notice does not outlast the file it was shown with.
  EXPECT_FALSE(ed.document_notice);
  EXPECT_EQ(ed.session.chart.title, "Song");
  EXPECT_FALSE(ed.tabs[1].file);
  // A background tab loses its file as well. Marking it dirty records that its chart now exists
  // only in the editor.
  EXPECT_TRUE(ed.tabs[1].document_dirty);
  EXPECT_FALSE(ed.session.closed_tabs[0].active_file);
  // Clears whatever the deletion itself asked for, so that the check below concerns the later edit
  // alone.
  h().requests();
  ed.apply_edit(retitled(ed.session.chart, "Later"), {});
  EXPECT_TRUE(requests_without_lists(h()).empty()) << "no Write until Save As";
}

TEST_F(LibraryEvents, AFailedSaveBecomesTheNoticeAndTheMessageAndTheDocumentStaysDirty) {
  const Path a = lib("a.json");
  // Two tabs show the same file, so the failure has to reach the background tab as well as the
  // current one.
  VaroviApp& ed = open_on(a, {{chart_of(3, "Song"), a, false}, {chart_of(3, "Song"), a, true}});
  ed.apply_edit(retitled(ed.session.chart, "Edited"), {});
  // The document is dirty, so this open is deferred. That gives the failed save something to drop.
  ed.open_path(lib("b.json"));
  const std::string message = "File changed outside Varnok. Save your changes under another name.";
  answer(result::Created{a, std::unexpected(message), false});
  EXPECT_TRUE(ed.session.document_dirty);
  EXPECT_EQ(ed.document_notice, message);
  EXPECT_EQ(ed.status_message, message);
  EXPECT_EQ(ed.save_error, message) << "the report's last save error";
  EXPECT_EQ(ed.tabs[1].document_notice, message);
  EXPECT_FALSE(ed.deferred_open) << "the open that waited is dropped";
  // The editor refuses edits while an open waits. Dropping the open makes it editable again, so
  // the user can act on the notice.
  EXPECT_TRUE(ed.editable());

  // Other failures: only the message; a failed open ends the opening.
  ed.pending_open = lib("c.json");
  answer(result::Opened{lib("c.json"), ed.explorer.open_sequence, std::unexpected(std::string("Path does not refer to a regular chart file."))});
  EXPECT_FALSE(ed.pending_open);
  EXPECT_EQ(ed.status_message, "Path does not refer to a regular chart file.");
  answer(result::Renamed{a, lib("x.json"), std::string("Could not rename: busy.")});
  EXPECT_EQ(ed.status_message, "Could not rename: busy.");
  // A failed rename must not move the document to the new name, since the file is still at the old
  // one.
  EXPECT_EQ(ed.session.active_file, a);
}

TEST_F(LibraryEvents, ACreatedChartOpensWhenItWasAskedFor) {
  VaroviApp& ed = open_on(lib("a.json"));
  const Path made = lib("New.json");
  // Being pending for this very path is what makes the Created answer lead to an Open.
  ed.pending_open = made;  // the new-item dialog asked for it
  // The last value is true here, while the answers to saves in the other tests carry false.
  answer(result::Created{made, chart_of(1, "New"), true});
  EXPECT_EQ(requests_without_lists(h()), std::vector<std::string>{open_of(made)});
  // Created does not finish the opening. The path stays pending until the Opened answer arrives.
  EXPECT_EQ(ed.pending_open, made);
}

// --- After a sync pass ------------------------------------------------------------------------

class SyncIntake : public LibraryEvents {
 protected:
  // The editor with a sync handle whose worker end the test holds.
  VaroviApp& with_sync(const Path& file) {
    VaroviApp& ed = open_on(file);
    // The call gives both ends of the channels. The editor gets the handle, and the test keeps the
    // worker's end to send statuses and read commands, so no real sync runs.
    auto [handle, ends] = library_sync::SyncHandle::configured(h().store.folder() / "library.git");
    ed.sync = std::move(handle);
    worker_.emplace(std::move(ends));
    return ed;
  }
  // A pass that moved the head and changed `paths` (relative), then a frame.
  void pass(std::vector<std::string> paths) {
    library_sync::Status s;
    s.configured = true;
    // Forty equal letters, with a new letter for each pass: "aaa…" first, then "bbb…". Each status
    // thus shows a head that differs from the one before.
    s.head = std::string(40, static_cast<char>('a' + passes_++));
    s.changed = std::move(paths);
    s.pending = {"pending.json"};
    worker_->statuses.send(std::move(s));
    // Statuses are taken in during a frame, so sending one without this would change nothing yet.
    h().frame();
  }
  std::optional<library_sync::WorkerEnds> worker_;
  int passes_ = 0;
};

TEST_F(SyncIntake, APassRefreshesTheTreeAndReadsTheActiveFileAgain) {
  const Path a = lib("a.json");
  // The file must exist on disk, because a missing active file takes another path, tested further
  // down.
  std::ofstream(a) << "{}";
  VaroviApp& ed = with_sync(a);
  ed.loaded_paths.insert(lib("b.json"));
  pass({"b.json"});
  EXPECT_FALSE(ed.loaded_paths.contains(lib("b.json"))) << "read again when its tab becomes current";
  EXPECT_FALSE(ed.pending_open) << "only other files changed";
  EXPECT_TRUE(ed.explorer.pending_sync.contains(lib("pending.json")));
  EXPECT_EQ(ed.explorer.listing_generation, 1u) << "refreshed once";

  pass({"a.json"});
  EXPECT_EQ(ed.pending_open, a);
  EXPECT_FALSE(ed.reload_after_sync);
}

TEST_F(SyncIntake, NoReReadWhileAWriteIsInFlight) {
  const Path a = lib("a.json");
  std::ofstream(a) << "{}";
  VaroviApp& ed = with_sync(a);
  // Sends a Write that stays unanswered, so the pass below arrives while the file is being
  // written.
  ed.apply_edit(retitled(ed.session.chart, "Edited"), {});
  h().requests();
  pass({"a.json"});
  // The wish to read the file again is remembered instead of acted on, since reading now could
  // return content from before the Write.
  EXPECT_TRUE(ed.reload_after_sync);
  EXPECT_FALSE(ed.pending_open);
  h().frame();
  EXPECT_FALSE(ed.pending_open) << "still waiting";
  // The worker salvaged the save by merging: the file holds the editor's chart now.
  answer(result::Saved{a, ed.session.chart, result::SaveTarget{a, ed.session.chart}});
  // The answer already tells what the file holds, so the remembered re-read is dropped rather than
  // carried out.
  EXPECT_FALSE(ed.reload_after_sync);
  h().frame();
  EXPECT_FALSE(ed.pending_open);
}

TEST_F(SyncIntake, AMissingActiveFileGivesWayToItsOriginalOrToNoFile) {
  struct Case {
    const char* name;
    std::string active;  // relative to the library
    bool original_exists;
    std::optional<std::string> opened;
  };
  // The length is given because a plain C string would end at the NUL and leave just "x". The name
  // has 8 characters, counting the NUL.
  const std::string nul("x\0y.json", 8);
  const std::vector<Case> cases = {
      {"a conflict copy deleted, its original there: the original opens", "Song (conflict 0a1B2c3D).json", true,
       "Song.json"},
      {"a conflict copy deleted, no original: no file", "Song (conflict 0a1B2c3D).json", false, std::nullopt},
      {"a deleted chart: no file", "Gone.json", true, std::nullopt},
      {"a path holding a NUL byte counts as missing", nul, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // The old worker's end belongs to the handle of the editor that `fresh` has just destroyed.
    worker_.reset();
    if (c.original_exists) std::ofstream(lib("Song.json")) << "{}";
    VaroviApp& ed = with_sync(lib(c.active));
    pass({c.active});
    if (c.opened) {
      EXPECT_EQ(ed.pending_open, lib(*c.opened));
      // The document keeps its old path while the original is being read, so a failed read does
      // not change what is shown.
      EXPECT_EQ(ed.session.active_file, lib(c.active)) << "until the original's answer";
    } else {
      EXPECT_FALSE(ed.pending_open);
      EXPECT_FALSE(ed.session.active_file);
      EXPECT_EQ(ed.session.chart.title, "Song") << "the document stays in memory";
      auto stored = h().stored_session();
      ASSERT_TRUE(stored);
      EXPECT_FALSE(stored->active_file);
    }
  }
}

TEST_F(SyncIntake, WithoutALibraryChangedPathsOnlyRefreshTheTree) {
  // Built by hand because `open_on` sets a workspace root. Without one, the relative paths of a
  // pass cannot be matched with the active file, although a.json is both active and changed.
  Session s;
  s.chart = chart_of(3, "Song");
  s.active_file = lib("a.json");
  std::ofstream(lib("a.json")) << "{}";
  VaroviApp& ed = h().make(std::move(s));
  auto [handle, ends] = library_sync::SyncHandle::configured(h().store.folder() / "library.git");
  ed.sync = std::move(handle);
  worker_.emplace(std::move(ends));
  pass({"a.json"});
  EXPECT_FALSE(ed.reload_after_sync);
  EXPECT_FALSE(ed.pending_open);
  EXPECT_EQ(ed.explorer.listing_generation, 1u);
}

TEST_F(SyncIntake, LibraryChangesAskForASyncPass) {
  const Path a = lib("a.json");
  VaroviApp& ed = with_sync(a);
  answer(result::FolderCreated{lib("New"), std::nullopt});
  answer(result::Created{a, ed.session.chart, false});
  answer(result::Deleted{lib("b.json"), std::nullopt});
  // Counts only SyncNow, so other commands on the channel do not disturb the result. Each of the
  // three answers above must ask for one.
  std::size_t sync_now = 0;
  while (auto c = worker_->commands.try_recv()) sync_now += std::holds_alternative<library_sync::command::SyncNow>(*c);
  EXPECT_EQ(sync_now, 3u);
}

}  // namespace
}  // namespace app_test
