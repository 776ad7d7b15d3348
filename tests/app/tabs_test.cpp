// Tabs: opening, switching, cycling, closing and reopening, how a document
// and its history move between the editor and its tab, and tab ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "editor_harness.h"
#include "support/fake_profiles.h"

namespace app_test {
namespace {

using app::StoredTab;

// Drives the editor's tab operations directly and checks the tab list, the live document and the
// stored session after each. The current document lives in the session and the editor, with its
// undo history and selections; a switch puts these away in the tab being left and takes out those
// of the tab being entered. Closing moves a document to a bounded list of closed tabs, and
// reopening takes the newest one back. No worker runs here, so file requests just queue up, and
// tests that count them first empty the queue.
StoredTab stored(const std::string& title, std::optional<Path> file, bool dirty = false) {
  return StoredTab{chart_of(2, title), std::move(file), dirty};
}

// A session with these tabs, the one at `active` current.
Session with_tabs(std::vector<StoredTab> tabs, std::size_t active = 0) {
  Session s;
  s.tabs = std::move(tabs);
  s.active_tab = active;
  // The current document is held in the session as well as in its tab, so the two must start out
  // equal. The index must lie within the list; an empty list is not allowed.
  s.chart = s.tabs[active].chart;
  s.active_file = s.tabs[active].active_file;
  s.document_dirty = s.tabs[active].document_dirty;
  return s;
}

std::vector<std::string> titles(const VaroviApp& e) {
  std::vector<std::string> out;
  for (const auto& [title, file] : e.tab_titles()) out.push_back(title);
  return out;
}

// Changes a copy, so the editor sees the new title when the chart goes through apply_edit and
// leaves an undo step.
model::Chart retitled(const VaroviApp& e, const std::string& title) {
  model::Chart c = e.session.chart;
  c.title = title;
  return c;
}

class Tabs : public ::testing::Test {
 protected:
  Path lib(const std::string& name) { return h_.library_file(name); }
  Harness h_;
};

// The editor starts with one tab and the loop adds 31, which makes 32 with the last at index 31.
// The refused tab must leave the current document alone, so the title is still "31".
TEST_F(Tabs, TheThirtyThirdTabIsRefused) {
  VaroviApp& e = h_.make();
  for (int k = 1; k < 32; ++k) ASSERT_TRUE(e.open_in_new_tab(chart_of(1, std::to_string(k)), std::nullopt));
  EXPECT_EQ(e.tabs.size(), 32u);
  EXPECT_EQ(e.current_tab, 31u);
  EXPECT_FALSE(e.open_in_new_tab(chart_of(1, "33"), std::nullopt));
  EXPECT_EQ(e.status_message, "Close a tab before opening another (maximum 32).");
  EXPECT_EQ(e.tabs.size(), 32u);
  EXPECT_EQ(e.session.chart.title, "31");
}

TEST_F(Tabs, ANewTabIsUntitledWithItsTitleFieldInEditMode) {
  VaroviApp& e = h_.make();
  const std::uint64_t first = e.tabs[0].id;
  e.new_tab();
  ASSERT_EQ(e.tabs.size(), 2u);
  EXPECT_EQ(e.current_tab, 1u);
  EXPECT_EQ(e.session.chart, app::untitled_chart());
  EXPECT_EQ(titles(e), (std::vector<std::string>{"Chord chart", "Untitled"}));
  EXPECT_TRUE(e.title_editing);
  // Ids grow as tabs are made, so the new tab's id is above the first one's.
  EXPECT_GT(e.tabs[1].id, first);
  EXPECT_FALSE(e.session.active_file);
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->tabs.size(), 2u);
  EXPECT_EQ(stored->active_tab, 1u);
}

TEST_F(Tabs, OpeningWhileLockedKeepsTheUnreadableSessionFileAside) {
  {
    // The stream is a temporary and closes at the end of the statement, so the load below sees all
    // the text.
    std::ofstream(h_.store.session_file()) << "not a session";
  }
  VaroviApp& e = h_.make(h_.store.load());
  ASSERT_TRUE(e.locked);
  // A save asked for while locked must not touch the unreadable file. The copy checked below would
  // otherwise hold a new session instead of the original text.
  e.save_session();
  e.finish_session_writes();
  // Opening a document is what ends the lock: the unreadable file is copied aside first, and then
  // the session may be written over it.
  ASSERT_TRUE(e.open_in_new_tab(chart_of(1, "Fresh"), std::nullopt));
  EXPECT_FALSE(e.locked);
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(h_.store.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("chart-recovered")) {
      std::ifstream in(entry.path());
      kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // Exactly one copy is expected, with the original bytes.
  EXPECT_EQ(kept, std::vector<std::string>{"not a session"});
  auto stored = h_.stored_session();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->chart.title, "Fresh");
}

// Without a copy of the unreadable file the editor may not write over it. Opening and new_tab are
// therefore both refused, and the tab count and title field stay as they were.
TEST_F(Tabs, AFailedCopyOfTheUnreadableSessionKeepsTheEditorLocked) {
  test_support::FakeProfiles profiles;
  app::ProfileFiles files = profiles.files();
  files.backup_corrupt = [](const storage::Store&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Could not preserve the unreadable session: disk full"));
  };
  VaroviApp& e = h_.make(std::unexpected(std::string("Invalid saved chart JSON: x")), files);
  EXPECT_FALSE(e.open_in_new_tab(chart_of(1, "Fresh"), std::nullopt));
  EXPECT_TRUE(e.locked);
  EXPECT_EQ(e.status_message, "Could not preserve the unreadable session: disk full");
  EXPECT_EQ(e.tabs.size(), 1u);
  e.new_tab();
  EXPECT_FALSE(e.title_editing);
  // Waits for any outstanding session write, so that an empty list of saves is a final answer.
  e.finish_session_writes();
  EXPECT_TRUE(profiles.saved.empty());
}

TEST_F(Tabs, AFileIsReadAgainOnceWhenItsTabBecomesCurrent) {
  VaroviApp& e = h_.make(with_tabs({stored("A", lib("a.json")), stored("B", lib("b.json")),
                                   stored("C", lib("c.json"), true)}));
  // Drops the start-up requests, among them the read of a.json.
  h_.requests();
  // Reads the open sequence when it is called, so it has to be called after the switch that sends
  // the request.
  const auto open = [&](const std::string& name) {
    return std::vector<std::string>{"Open " + lib(name).string() + " " + std::to_string(e.explorer.open_sequence)};
  };

  e.switch_tab(1);
  EXPECT_EQ(e.pending_open, lib("b.json"));
  EXPECT_EQ(h_.requests(), open("b.json"));
  EXPECT_FALSE(e.editable()) << "until the file's answer";
  e.loaded_paths.insert(lib("b.json"));  // the worker's answer was applied

  e.switch_tab(0);
  EXPECT_TRUE(h_.requests().empty()) << "the current file was read at start-up";
  e.switch_tab(1);
  e.switch_tab(0);
  EXPECT_TRUE(h_.requests().empty()) << "both files were read in this run";
  EXPECT_FALSE(e.pending_open);

  // A dirty document is not read again: its unsaved chart would be lost.
  e.switch_tab(2);
  EXPECT_TRUE(h_.requests().empty());
  EXPECT_FALSE(e.pending_open);
  EXPECT_EQ(e.status_message, std::string(app::kUnsavedTabNotice));
  EXPECT_TRUE(e.session.document_dirty);
}

TEST_F(Tabs, SwitchingStopsPlaybackAndResetsTheEditorsTransientState) {
  VaroviApp& e = h_.make(with_tabs({stored("A", std::nullopt), stored("B", std::nullopt, true),
                                   stored("C", std::nullopt)}));
  e.player.play_selection(e.session.chart, std::nullopt);
  // Holds its own reference, so the transport can still be asked whether it stopped after the
  // editor has let go of it.
  const std::shared_ptr<playback::Transport> playing = e.player.transport;
  ASSERT_NE(playing, nullptr);
  // Each field gets a value that differs from its reset state; a field the switch forgot would
  // then fail its check below.
  e.status_message = "Measure 3: something went wrong.";
  e.chord_entry = "Dm7 G7";
  e.text_entry_focus = true;
  e.title_editing = true;
  e.section_editor = app::SectionEditor{0, "A"};
  e.deferred_open = lib("x.json");
  e.score.note_drag = score_view::NoteDrag{};

  e.switch_tab(2);
  EXPECT_EQ(e.player.transport, nullptr);
  EXPECT_TRUE(playing->stopped());
  EXPECT_FALSE(e.status_message) << "a tab without notice clears the message";
  EXPECT_EQ(e.chord_entry, "");
  EXPECT_FALSE(e.text_entry_focus);
  EXPECT_FALSE(e.title_editing);
  EXPECT_FALSE(e.section_editor);
  EXPECT_FALSE(e.deferred_open);
  EXPECT_FALSE(e.score.note_drag);
  EXPECT_TRUE(e.release_focus);

  e.status_message = "Another message.";
  e.switch_tab(1);
  EXPECT_EQ(e.status_message, std::string(app::kUnsavedTabNotice)) << "the tab's notice instead";
  EXPECT_EQ(e.document_notice, std::string(app::kUnsavedTabNotice));
}

// Tab A goes from "A" over "A1" to "A2", with the selection moving to (1, 0) and then (0, 0). One
// undo gives back "A1" together with the selection (1, 0), and leaves one step to undo and one to
// redo. The undo made in tab B in between must not change those counts.
TEST_F(Tabs, EachDocumentKeepsItsHistoryAndSelections) {
  VaroviApp& e = h_.make(with_tabs({stored("A", std::nullopt), stored("B", std::nullopt)}));
  e.apply_edit(retitled(e, "A1"), at(1, 0));
  e.apply_edit(retitled(e, "A2"), at(0, 0));
  e.score.selected_rest = app::NotationRef{1, 0};
  e.switch_tab(1);
  EXPECT_TRUE(e.undo.empty());
  EXPECT_FALSE(e.selection.cursor);
  EXPECT_FALSE(e.score.selected_rest);
  e.apply_edit(retitled(e, "B1"), {});
  e.switch_tab(0);
  // The history moves with the document and is not copied: it sits in the tab while that is in the
  // background, and in the editor while it is current.
  EXPECT_EQ(e.tabs[1].undo.size(), 1u) << "tab B keeps its history while not current";
  EXPECT_TRUE(e.tabs[0].undo.empty()) << "the current tab's history lives in the editor";
  EXPECT_EQ(e.selection, at(0, 0));
  EXPECT_EQ(e.score.selected_rest, (app::NotationRef{1, 0}));

  e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "A1");
  EXPECT_EQ(e.selection, at(1, 0));
  e.switch_tab(1);
  e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "B");
  e.switch_tab(0);
  EXPECT_EQ(e.redo.size(), 1u);
  EXPECT_EQ(e.undo.size(), 1u);
}

TEST_F(Tabs, CyclingWrapsAround) {
  VaroviApp& e = h_.make(with_tabs({stored("A", std::nullopt), stored("B", std::nullopt), stored("C", std::nullopt)}));
  e.cycle_tab(-1);
  EXPECT_EQ(e.current_tab, 2u) << "back from the first goes to the last";
  e.cycle_tab(1);
  EXPECT_EQ(e.current_tab, 0u);
  // Four steps back from index 0 among three tabs end at 2. A plain C++ remainder of -4 by 3 would
  // be -1, so the wrap has to handle negative values.
  e.cycle_tab(-4);
  EXPECT_EQ(e.current_tab, 2u);
  EXPECT_EQ(e.session.chart.title, "C");

  Harness one;
  VaroviApp& single = one.make();
  // With a single tab, cycling comes back to the same one and must not send its file to be read
  // again.
  single.cycle_tab(-1);
  single.cycle_tab(1);
  EXPECT_EQ(single.current_tab, 0u);
  EXPECT_TRUE(one.requests().empty());
}

TEST_F(Tabs, ClosingATab) {
  struct Case {
    const char* name;
    std::size_t current, closed;
    std::vector<std::string> titles_after;
    std::size_t current_after;
    std::string document_after;
  };
  // Closing the current tab selects the one that takes its index, or the new last one if there is
  // none: closing 0 of A, B, C shows B at 0, closing 2 shows B at 1. Closing a tab to the left
  // lowers the current index from 2 to 1, so that C stays in view. An index past the end changes
  // nothing.
  const Case cases[] = {
      {"the current last of three", 2, 2, {"A", "B"}, 1, "B"},
      {"the current first", 0, 0, {"B", "C"}, 0, "B"},
      {"one left of the current", 2, 0, {"B", "C"}, 1, "C"},
      {"one right of the current", 0, 1, {"A", "C"}, 0, "A"},
      {"past the end", 1, 3, {"A", "B", "C"}, 1, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(with_tabs({stored("A", std::nullopt), stored("B", std::nullopt),
                                     stored("C", std::nullopt)}, c.current));
    // Saved first so that there is a stored session to compare with even when close_tab has
    // nothing to close.
    e.save_session();
    e.close_tab(c.closed);
    EXPECT_EQ(titles(e), c.titles_after);
    EXPECT_EQ(e.current_tab, c.current_after);
    EXPECT_EQ(e.session.chart.title, c.document_after);
    const std::size_t closed = c.closed < 3 ? 1 : 0;
    EXPECT_EQ(e.session.closed_tabs.size(), closed);
    auto s = h.stored_session();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->tabs.size(), c.titles_after.size());
    EXPECT_EQ(s->active_tab, c.current_after);
    EXPECT_EQ(s->closed_tabs.size(), closed);
  }
}

// The edit has sent a Write that nobody answers, so the document is still dirty when it is closed,
// and the closed entry must keep both the new title and that mark. The editor is never left
// without a tab.
TEST_F(Tabs, ClosingTheOnlyTabLeavesOneUntitledTab) {
  VaroviApp& e = h_.make(with_tabs({stored("Blues", lib("blues.json"))}));
  e.apply_edit(retitled(e, "Blues in F"), at(1, 0));
  // Empties the queue, so the last check sees just what closing sends. The untitled chart has no
  // file, so nothing is to be read.
  h_.requests();
  e.close_tab(0);
  ASSERT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.session.chart.title, "Untitled");
  ASSERT_EQ(e.session.chart.bars.size(), 1u);
  const model::Bar& bar = std::as_const(e.session.chart).bars[0];
  EXPECT_EQ(bar.barline, model::Barline::Single);
  EXPECT_EQ(bar.section, "");
  ASSERT_EQ(bar.varovi.size(), 1u);
  EXPECT_EQ(bar.varovi[0], model::Chord::make("C", "major", 4.0));
  EXPECT_FALSE(e.session.active_file);
  EXPECT_TRUE(e.undo.empty()) << "the closed document's history is gone";
  ASSERT_EQ(e.session.closed_tabs.size(), 1u);
  EXPECT_EQ(e.session.closed_tabs[0].chart.title, "Blues in F");
  EXPECT_TRUE(e.session.closed_tabs[0].document_dirty) << "its Write was outstanding";
  EXPECT_TRUE(h_.requests().empty());
}

TEST_F(Tabs, TheEleventhCloseDropsTheOldestClosedTab) {
  VaroviApp& e = h_.make();
  for (int k = 1; k <= 11; ++k) e.open_in_new_tab(chart_of(1, std::to_string(k)), std::nullopt);
  // Index 1 is the leftmost opened tab each time, so they close in the order 1 to 11 and the
  // editor's first tab stays. The list holds ten, so "1" falls out at the front and "11" is the
  // newest at the back.
  for (int k = 0; k < 11; ++k) e.close_tab(1);
  ASSERT_EQ(e.session.closed_tabs.size(), 10u);
  EXPECT_EQ(e.session.closed_tabs.front().chart.title, "2");
  EXPECT_EQ(e.session.closed_tabs.back().chart.title, "11");
}

TEST_F(Tabs, ClosingIsRefusedWhileLocked) {
  VaroviApp& e = h_.make(std::unexpected(std::string("Invalid saved chart JSON: x")));
  e.close_tab(0);
  EXPECT_EQ(e.tabs.size(), 1u);
  EXPECT_TRUE(e.session.closed_tabs.empty());
}

TEST_F(Tabs, ReopeningAClosedTab) {
  struct Case {
    const char* name;
    StoredTab closed;
    std::vector<std::string> titles_after;
    std::size_t current_after;
    std::optional<Path> file_after;
    bool dirty_after;
    std::optional<std::string> message_after;
  };
  // Open: A (a.json) current, B (b.json).
  const Case cases[] = {
      {"dirty, with other content than the open tab: an untitled copy", stored("B changed", lib("b.json"), true),
       {"A", "B", "B changed"}, 2, std::nullopt, false, std::nullopt},
      {"dirty, with the open tab's content: the open tab", stored("B", lib("b.json"), true), {"A", "B"}, 1,
       lib("b.json"), false, std::nullopt},
      {"clean, with other content: the open tab", stored("B changed", lib("b.json"), false), {"A", "B"}, 1,
       lib("b.json"), false, std::nullopt},
      {"dirty, its file open in no tab", stored("D", lib("d.json"), true), {"A", "B", "D"}, 2, lib("d.json"), true,
       std::string(app::kUnsavedTabNotice)},
      {"without a file", stored("E", std::nullopt), {"A", "B", "E"}, 2, std::nullopt, false, std::nullopt},
  };
  // What happens depends on whether the file is already open. If it is, the open tab is shown,
  // except when the closed document was dirty and differs: that content would be lost, so it comes
  // back as a copy without a file. If it is open nowhere, the document returns with its file and
  // its dirty mark.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Session s = with_tabs({stored("A", lib("a.json")), stored("B", lib("b.json"))});
    // The newest closed tab is at the back. "Old" lies below it and must still be there
    // afterwards.
    s.closed_tabs = {stored("Old", std::nullopt), c.closed};
    VaroviApp& e = h.make(s);
    // Marks the files as already read in this run, so switching to a tab does not start another
    // read.
    e.loaded_paths = {lib("a.json"), lib("b.json"), lib("d.json")};
    e.reopen_closed_tab();
    EXPECT_EQ(titles(e), c.titles_after);
    EXPECT_EQ(e.current_tab, c.current_after);
    EXPECT_EQ(e.session.active_file, c.file_after);
    EXPECT_EQ(e.session.document_dirty, c.dirty_after);
    EXPECT_EQ(e.status_message, c.message_after);
    ASSERT_EQ(e.session.closed_tabs.size(), 1u) << "taken off the list";
    auto written = h.stored_session();
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->tabs.size(), c.titles_after.size());
    EXPECT_EQ(written->closed_tabs.size(), 1u);
  }
}

// Covers both refusals: an empty list of closed tabs, and a full row of tabs. In the second the
// entry must stay in the list, so that it can still be reopened once there is room.
TEST_F(Tabs, ReopeningDoesNothingWithThirtyTwoTabsOrNoneClosed) {
  VaroviApp& e = h_.make();
  e.reopen_closed_tab();
  EXPECT_EQ(e.tabs.size(), 1u);
  for (int k = 1; k < 32; ++k) e.open_in_new_tab(chart_of(1, std::to_string(k)), std::nullopt);
  e.session.closed_tabs.push_back(stored("Closed", std::nullopt));
  e.reopen_closed_tab();
  EXPECT_EQ(e.tabs.size(), 32u);
  EXPECT_EQ(e.session.closed_tabs.size(), 1u);
}

// Each editor starts with two tabs, adds one, closes it and reopens it, which leaves three; two
// editors give six ids. The first editor is gone before the second is made, so ids must not start
// again with a new editor.
TEST_F(Tabs, TwoEditorsOfOneProcessNeverShareATabId) {
  std::set<std::uint64_t> ids;
  std::size_t tabs = 0;
  for (int editor = 0; editor < 2; ++editor) {
    Harness h;
    VaroviApp& e = h.make(with_tabs({stored("A", std::nullopt), stored("B", std::nullopt)}));
    e.new_tab();
    e.close_tab(2);
    e.reopen_closed_tab();  // a reopened tab is a new tab
    for (const app::Tab& tab : e.tabs) ids.insert(tab.id);
    tabs += e.tabs.size();
  }
  EXPECT_EQ(ids.size(), tabs);
  EXPECT_EQ(ids.size(), 6u);
  // No tab may have the id 0.
  EXPECT_EQ(ids.count(0), 0u);
}

}  // namespace
}  // namespace app_test
