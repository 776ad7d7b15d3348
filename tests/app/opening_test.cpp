// Opening and saving on temporary folders: Save As inside and outside the
// library (symbolic links resolved), onto another tab's file and onto its
// own, the open panel's choice, the suggested names, replacing the document
// and restoring the previous version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor_harness.h"
#include "dialog/file_panel.h"
#include "storage/chart_file.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own harness with its own library folder, and sets up its session through
// make_on() or directly through the harness.
class Opening : public ::testing::Test {
 protected:
  // Builds an editor whose workspace is the library, with the chart "Song" and, if given, a file
  // and stored tabs. A second call replaces the session, so take the returned reference anew.
  VaroviApp& make_on(std::optional<Path> file, std::vector<app::StoredTab> tabs = {}) {
    Session s;
    s.chart = chart_of(3, "Song");
    s.active_file = std::move(file);
    s.workspace_root = h_.store.library_dir();
    s.tabs = std::move(tabs);
    VaroviApp& e = h_.make(std::move(s));
    // The result is dropped on purpose: requests made while starting up should not show in a
    // test's later requests().
    h_.requests();
    return e;
  }
  // Leaves out the "List " requests, so that tests can compare exact lists without depending on
  // when folders are listed.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (std::string& r : h_.requests()) {
      if (!r.starts_with("List ")) out.push_back(std::move(r));
    }
    return out;
  }
  Path lib(const std::string& name) const { return h_.library_file(name); }

  Harness h_;
};

TEST_F(Opening, SaveAsWritesOnlyInsideTheLibrary) {
  const Path outside = h_.dir / "Desktop";
  fs::create_directories(outside);
  fs::create_directories(lib("Set"));
  // Paths through this link begin with the library's path yet land in the outside folder, so
  // comparing path prefixes would wrongly accept them.
  fs::create_directory_symlink(outside, lib("Linked"));
  struct Case {
    const char* name;
    Path chosen;
    bool accepted;
  };
  // The last row is the reverse of the link: its text leaves "Set" through "..", but it resolves
  // to the library's own folder. "Missing" is refused rather than created.
  const std::vector<Case> cases = {
      {"a folder outside the library", outside / "Song.json", false},
      {"a link inside the library to a folder outside", lib("Linked") / "Song.json", false},
      {"a folder that does not exist", lib("Missing") / "Song.json", false},
      {"a folder of the library", lib("Set") / "Song.json", true},
      {"the library's own folder through \"..\"", lib("Set") / ".." / "Top.json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh editor for each case, since an accepted save leaves a pending open that would block
    // the next Save As.
    VaroviApp& e = make_on(std::nullopt);
    e.save_as(c.chosen);
    EXPECT_EQ(fs::exists(c.chosen), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(e.session.active_file, c.chosen);
      EXPECT_FALSE(e.session.document_dirty);
      EXPECT_EQ(e.pending_open, c.chosen) << "read back through the worker";
      // The request carries the explorer's current open_sequence, so the expected text is built
      // from it after the save.
      EXPECT_EQ(requests(), std::vector<std::string>{"Open " + c.chosen.string() + " " +
                                                     std::to_string(e.explorer.open_sequence)});
      // Reads the file back from disk, which shows that what was written is the session's chart
      // and not just that some file exists.
      auto written = storage::import_chart(c.chosen);
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(*written, e.session.chart);
    } else {
      EXPECT_EQ(e.status_message, "Save the score inside Vazarediri to sync it with your other devices.");
      EXPECT_FALSE(e.session.active_file);
      EXPECT_TRUE(requests().empty());
    }
  }
  // Catches a write through the link as well, because both refused outside paths end in this
  // folder.
  EXPECT_TRUE(fs::is_empty(outside)) << "nothing was written outside";
}

TEST_F(Opening, SaveAsOntoAnotherTabsFileIsRefusedOntoItsOwnAccepted) {
  const Path a = lib("a.json"), b = lib("b.json");
  ASSERT_TRUE(storage::export_chart(a, chart_of(3, "Song")));
  ASSERT_TRUE(storage::export_chart(b, chart_of(2, "B")));
  // The file `a` is both the active file and the first tab, and `b` belongs to the second tab.
  // Only the session's chart gets the new title below, so the title read back from a file tells
  // whether it was written.
  VaroviApp& e = make_on(a, {{chart_of(3, "Song"), a, false}, {chart_of(2, "B"), b, false}});
  e.session.chart.title = "Song, revised";
  e.save_as(b);
  EXPECT_EQ(e.status_message, "This file is already open in another tab. Choose a different name or edit it there.");
  // The refusal must come before any write: `b` still holds its own chart.
  EXPECT_EQ(storage::import_chart(b)->title, "B");

  e.save_as(a);
  EXPECT_EQ(storage::import_chart(a)->title, "Song, revised");
  EXPECT_EQ(e.session.active_file, a);
  EXPECT_EQ(e.pending_open, a);

  // While that open is outstanding, and while locked, Save As does nothing.
  e.session.chart.title = "Again";
  e.save_as(lib("c.json"));
  EXPECT_FALSE(fs::exists(lib("c.json")));
}

TEST_F(Opening, TheOpenPanelsChoiceOpensInsideTheLibraryAndImportsOtherwise) {
  const Path outside = h_.dir / "Downloads";
  fs::create_directories(outside);
  ASSERT_TRUE(storage::export_chart(outside / "Tune.json", chart_of(1, "Tune")));
  fs::create_directory_symlink(outside, lib("Linked"));
  ASSERT_TRUE(storage::export_chart(lib("In.json"), chart_of(1, "In")));
  VaroviApp& e = make_on(std::nullopt);
  struct Case {
    Path chosen;
    bool opened;
  };
  // The accepted file has to come last. pending_open is not cleared between cases, so a case after
  // it would see a value even if its own file was refused. "Gone.json" lies in the library but
  // does not exist, and no open is requested for it.
  for (const Case& c : {Case{outside / "Tune.json", false}, Case{lib("Linked") / "Tune.json", false},
                        Case{lib("Gone.json"), false}, Case{lib("In.json"), true}}) {
    SCOPED_TRACE(c.chosen.string());
    e.open_chosen_file(c.chosen);
    EXPECT_EQ(e.pending_open.has_value(), c.opened);
    EXPECT_EQ(requests().size(), c.opened ? 1u : 0u);
  }
}

TEST_F(Opening, TheSavePanelAsksWithTheSuggestedName) {
  struct Case {
    std::string title, name;
  };
  // Slash, backslash and colon each become a hyphen and the blanks stay, so "AC/DC: Back\Black"
  // gives "AC-DC- Back-Black". A title that is empty or only whitespace falls back to "Chord
  // chart", and accented letters are kept.
  const std::vector<Case> cases = {
      {"Blue Bossa", "Blue Bossa.json"},
      {"AC/DC: Back\\Black", "AC-DC- Back-Black.json"},
      {"", "Chord chart.json"},
      {" \t ", "Chord chart.json"},
      {"Día de lluvia", "Día de lluvia.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::suggested_chart_name(c.title), c.name) << c.title;

  VaroviApp& e = make_on(std::nullopt);
  // The panel is requested in one frame and looked for in the next, each with the context of its
  // own frame.
  h_.h.frame([&](ui::Context& ctx) { e.save_as_dialog(ctx); });
  h_.h.frame([&](ui::Context& ctx) { EXPECT_TRUE(dialog::file_panel_open(ctx)); });
}

// Extensions are given without the dot. A match returns the extension itself, while an unknown or
// absent one gives nullopt.
TEST_F(Opening, DocumentExtensions) {
  EXPECT_EQ(app::is_document_extension("quillet"), "quillet");
  EXPECT_EQ(app::is_document_extension("json"), "json");
  EXPECT_EQ(app::is_document_extension("JSON"), std::nullopt) << "case-sensitive";
  EXPECT_EQ(app::is_document_extension("mxl"), std::nullopt);
  EXPECT_EQ(app::is_document_extension(std::nullopt), std::nullopt);
}

// Restoring swaps: the current chart takes the place of the stored previous one. So the first call
// brings "Older" and a second brings back the edited chart, and the active file stays unset after
// both.
TEST_F(Opening, RestoringThePreviousVersionTwiceGivesBackTheFirstChartWithoutAFile) {
  const model::Chart older = chart_of(2, "Older");
  ASSERT_TRUE(storage::export_chart(h_.store.folder() / "previous-chart.json", older));
  VaroviApp& e = make_on(lib("a.json"));
  const model::Chart first = e.session.chart;
  e.apply_edit(chart_of(4, "Edited"), {});
  h_.answer_writes();
  const model::Chart edited = e.session.chart;

  e.restore_previous_version();
  EXPECT_EQ(e.session.chart, older);
  EXPECT_FALSE(e.session.active_file);
  EXPECT_FALSE(e.session.document_dirty);
  EXPECT_TRUE(e.undo.empty());
  e.restore_previous_version();
  EXPECT_EQ(e.session.chart, edited);
  EXPECT_FALSE(e.session.active_file);
  // Shows that the edit really changed the chart; otherwise the second restore could not be told
  // from a return to the state before the edit.
  EXPECT_NE(edited, first);
}

// The steps share one editor and build on each other: the file set in the second step is the one
// the refused third step must keep.
TEST_F(Opening, ReplacingTheDocument) {
  VaroviApp& e = make_on(lib("a.json"));
  const Path previous = h_.store.folder() / "previous-chart.json";
  e.save_session();
  e.finish_session_writes();
  // Taken after the writes have finished, so the session file exists and a later rewrite would
  // show as a newer time.
  const auto session_time = fs::last_write_time(h_.store.session_file());

  // The same chart of the same file: nothing changes, nothing is written.
  e.replace_document(e.session.chart, lib("a.json"));
  // Waits for queued writes before looking, or an unwanted write could land after the checks.
  e.finish_session_writes();
  EXPECT_FALSE(fs::exists(previous));
  EXPECT_EQ(fs::last_write_time(h_.store.session_file()), session_time);

  // The same chart under another file: the file changes, no previous version.
  e.replace_document(e.session.chart, lib("b.json"));
  EXPECT_EQ(e.session.active_file, lib("b.json"));
  EXPECT_FALSE(fs::exists(previous));

  // A dirty document refuses.
  e.session.document_dirty = true;
  e.replace_document(chart_of(1, "Other"), lib("c.json"));
  EXPECT_EQ(e.status_message,
            "Changes are waiting to be saved. Wait for the save or use Save As before switching charts.");
  EXPECT_EQ(e.session.active_file, lib("b.json"));

  // The previous version cannot be kept: the document stays.
  e.session.document_dirty = false;
  // A directory with something in it cannot be overwritten or replaced by a file, so keeping the
  // previous chart has to fail here.
  fs::create_directories(previous / "blocked");
  e.replace_document(chart_of(1, "Other"), std::nullopt);
  // Must be an ASSERT, because the next line dereferences the message.
  ASSERT_TRUE(e.status_message);
  EXPECT_TRUE(e.status_message->starts_with("Could not preserve previous chart: ")) << *e.status_message;
  EXPECT_EQ(e.session.chart.title, "Song");

  // Zen Mode drops a chart without file.
  fs::remove_all(previous);
  // The blocking directory is gone and the document is not dirty, so neither earlier reason for
  // refusing applies to this step.
  e.session.zen = true;
  e.replace_chart(chart_of(1, "Other"));
  EXPECT_EQ(e.session.chart.title, "Song");
}

// new_file() has two outcomes: without a workspace folder it adds a tab and starts editing the
// title, and with one it asks for a name in that folder through `creation`.
TEST_F(Opening, NewChartAndNewItems) {
  {
    Session s;
    VaroviApp& e = h_.make(std::move(s));
    e.new_file();
    EXPECT_EQ(e.tabs.size(), 2u) << "no library: a new tab";
    EXPECT_TRUE(e.title_editing);
    EXPECT_FALSE(e.creation);
  }
  VaroviApp& e = make_on(std::nullopt);
  // Opened by hand so that its closing can be observed.
  e.chord_editor = std::pair<std::size_t, std::size_t>{0, 0};
  e.new_file();
  ASSERT_TRUE(e.creation);
  EXPECT_EQ(e.creation->folder, h_.store.library_dir());
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Chart);
  EXPECT_TRUE(e.creation->focus_request);
  EXPECT_FALSE(e.chord_editor) << "popovers close";
  // A typed name makes the check below show that begin_create() starts over instead of keeping the
  // old entry.
  e.creation->name = "typed";
  e.begin_create(lib("Set"), app::Creation::Kind::Folder);
  EXPECT_EQ(e.creation->name, "") << "the name starts empty";
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Folder);
}

TEST_F(Opening, TheWorkspaceStateGoesToTheSession) {
  VaroviApp& e = make_on(std::nullopt);
  e.explorer.expanded.insert(lib("Set"));
  e.save_workspace_state();
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->workspace_root, h_.store.library_dir());
  // Only "Set" was inserted, yet the root is expected first: the editor already had it expanded.
  // The comparison depends on that order.
  EXPECT_EQ(stored->expanded_folders, (std::vector<Path>{h_.store.library_dir(), lib("Set")}));
}

TEST_F(Opening, TheFileCommandsOpenThePanelsAndTheDialogs) {
  // Stored before the editor runs, so that RestorePreviousVersion at the end has a chart to bring
  // back.
  ASSERT_TRUE(storage::export_chart(h_.store.folder() / "previous-chart.json", chart_of(2, "Older")));
  VaroviApp& e = make_on(std::nullopt);
  // Runs the command in one frame and reports in the next whether a file panel is open. Commands
  // that open none are judged by the editor's state, and the result is ignored.
  const auto run = [&](app::MenuCommand::Tag tag) {
    bool panel = false;
    h_.h.frame([&](ui::Context& ctx) { e.run_command(ctx, app::MenuCommand{tag}); });
    h_.h.frame([&](ui::Context& ctx) { panel = dialog::file_panel_open(ctx); });
    return panel;
  };
  EXPECT_TRUE(run(app::MenuCommand::OpenFile));
  EXPECT_TRUE(run(app::MenuCommand::Save)) << "without a file Save is Save As";
  EXPECT_TRUE(run(app::MenuCommand::SaveAs));
  run(app::MenuCommand::NewFolder);
  ASSERT_TRUE(e.creation) << "the folder goes to the library root";
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Folder);
  // Cleared so that the next ASSERT can only be met by the creation that NewFile starts.
  e.creation.reset();
  run(app::MenuCommand::NewFile);
  ASSERT_TRUE(e.creation);
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Chart);
  e.creation.reset();
  run(app::MenuCommand::RestorePreviousVersion);
  EXPECT_EQ(e.session.chart.title, "Older");
}

}  // namespace
}  // namespace app_test
