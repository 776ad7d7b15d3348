// The editor's start from a session (or from a session file that could not
// be read), its window state, menu snapshot, the commands it carries out, and
// its session writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/varovi_app.h"
#include "share/pending_scores.h"
#include "support/fake_profiles.h"
#include "ui/headless.h"
#include "ui/text_field.h"

#include <imgui.h>

namespace {

using app::MenuCommand;
using ui::ViewportCommand;

// Builds a real editor over fake profiles and a windowless UI, and drives it by hand. make()
// constructs it inside a frame, frame() and settle() draw it, and command() runs a menu command
// without drawing the editor. Results are read back from the editor's own fields, from state(),
// from the viewport and from profiles_.saved. Session writes finish apart from the call that asks
// for them, so a test drains them with finish_session_writes() before it looks at what was saved.
class Editor : public ::testing::Test {
 protected:
  // An error in place of a session stands for a session file that could not be read. A second call
  // replaces the editor, so a reference from an earlier call must not be used after it.
  app::VaroviApp& make(std::expected<app::Session, std::string> session) {
    app::EditorServices services(profiles_.files());
    // No worker: the requests wait in the channel, unanswered.
    services.explorer = [this](ui::Repainter, const app::Session& s) {
      auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
      auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
      // The receiving end moves into the fixture and so outlives this lambda; a later make()
      // replaces it. The sending end of the results is a local and ends here.
      sent_.emplace(std::move(requests_rx));
      return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root,
                                s.expanded_folders);
    };
    h_.frame([&](ui::Context& ctx) {
      // The constructor needs a live context, hence the frame around it. On a second make() the
      // new editor is complete before the assignment destroys the old one.
      editor_ = std::make_unique<app::VaroviApp>(ctx, storage::Store("/data/guest"), std::move(session),
                                                 std::nullopt, false, std::move(services));
    });
    return *editor_;
  }
  void frame() {
    h_.frame([&](ui::Context& ctx) { editor_->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
  }
  // Draws as many frames as the UI needs to come to rest, for states that one frame does not
  // finish, such as a layout that depends on the size of its content.
  void settle() {
    h_.run_until_settled([&](ui::Context& ctx) { editor_->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
  }
  // Runs the command and waits until the session it saved, if any, is written.
  void command(MenuCommand c) {
    // This frame carries the command alone; the editor's ui() does not run in it. A test that
    // checks something drawn must call frame() afterwards.
    h_.frame([&](ui::Context& ctx) { editor_->run_command(ctx, c); });
    editor_->finish_session_writes();
  }
  // The viewport's list keeps growing from frame to frame, so the result counts what was sent
  // since the list was last cleared, not what the last frame sent.
  std::vector<ViewportCommand> commands_of(ViewportCommand::Kind kind) {
    std::vector<ViewportCommand> out;
    for (const ViewportCommand& c : h_.viewport().commands) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }
  // Taken afresh on each call and without a frame, so a field changed directly on the editor shows
  // in the next snapshot.
  app::MenuState state() { return editor_->menu_state(h_.context()); }
  // What the last frame drew with this role, top to bottom.
  // The message's "×" buttons drawn in the last frame.
  std::vector<ui::AccessNode> dismiss() {
    std::vector<ui::AccessNode> out = drawn(ui::Role::Button);
    std::erase_if(out, [](const ui::AccessNode& n) { return n.label != "\u00d7"; });
    return out;
  }
  // Reads the nodes of the last frame drawn. After a change to the editor a new frame is needed
  // first, or the result describes the old state.
  std::vector<ui::AccessNode> drawn(ui::Role role) {
    std::vector<ui::AccessNode> out;
    for (const ui::AccessNode& n : h_.context().accessibility()) {
      if (n.role == role) out.push_back(n);
    }
    return out;
  }

  // Keeps the sessions written, in saved, and makes writes fail with the text of save_error while
  // that is not empty.
  test_support::FakeProfiles profiles_;
  ui::Headless h_;
  std::optional<channel::Receiver<explorer::ExplorerRequest>> sent_;
  // Declared last and so destroyed first, while the profiles, the UI and the request channel it
  // was built on still exist.
  std::unique_ptr<app::VaroviApp> editor_;
};

// Sets the three values the tests vary; the rest of the chart stays as a new StoredTab has it.
app::StoredTab tab(std::string title, std::optional<std::filesystem::path> file, bool dirty) {
  app::StoredTab t;
  t.chart.title = std::move(title);
  t.active_file = std::move(file);
  t.document_dirty = dirty;
  return t;
}

TEST_F(Editor, AFreshProfileStartsOnOneTabOfTheDefaultSession) {
  app::VaroviApp& e = make(app::Session{});
  EXPECT_FALSE(e.locked);
  EXPECT_FALSE(e.status_message);
  ASSERT_EQ(e.tabs.size(), 1u);
  EXPECT_EQ(e.tabs[0].chart, model::Chart::make_default());
  EXPECT_EQ(e.current_tab, 0u);
  EXPECT_EQ(e.title_text, e.session.chart.title);
  // Floating window level, decorations, the normal minimum size, the title.
  EXPECT_TRUE(h_.viewport().info().always_on_top);
  EXPECT_TRUE(h_.viewport().decorations);
  EXPECT_EQ(h_.viewport().min_inner_size, (ui::Vec2{360, 220}));
  EXPECT_EQ(h_.viewport().title, "Chord chart \u2014 Varnok");
  // Without this wait a write still under way would go unseen, and the check for an empty list
  // would prove nothing.
  e.finish_session_writes();
  EXPECT_TRUE(profiles_.saved.empty()) << "starting writes nothing";
}

TEST_F(Editor, AnUnreadableSessionLocksTheEditorAndIsNeverOverwritten) {
  app::VaroviApp& e = make(std::unexpected(std::string("Invalid saved chart JSON: expected value at line 1 column 1")));
  EXPECT_TRUE(e.locked);
  EXPECT_EQ(e.status_message, "Invalid saved chart JSON: expected value at line 1 column 1");
  EXPECT_EQ(e.session, app::Session{}) << "the default session";
  EXPECT_FALSE(state().editable);
  EXPECT_FALSE(state().files_free);
  EXPECT_FALSE(state().no_modal);

  // The sidebar and always-on-top commands save the session in an unlocked editor, so an empty
  // list at the end shows that the lock stops their writes as well as the direct save and the one
  // on exit.
  command({MenuCommand::ShowFileExplorer});
  command({MenuCommand::AlwaysOnTop});
  command({MenuCommand::ZenMode});
  EXPECT_FALSE(e.session.zen) << "Zen Mode cannot be entered while locked";
  e.save_session();
  e.on_exit();
  EXPECT_TRUE(profiles_.saved.empty());
  // Why nothing is saved, for the report.
  EXPECT_EQ(e.save_error, "Invalid saved chart JSON: expected value at line 1 column 1");
}

// The texts themselves are looked at on screen (the program's tests on
// crafted data folders); here, their "×".
TEST_F(Editor, TheMessageUnderTheSheetIsDismissedUnlessLocked) {
  // Locked: the reason and the way out stay.
  app::VaroviApp& locked = make(std::unexpected(std::string("Invalid saved chart JSON: EOF at line 1 column 3")));
  frame();
  EXPECT_TRUE(dismiss().empty());
  ASSERT_TRUE(locked.status_message);

  // A failed save: the message with its "×", which takes it away.
  app::VaroviApp& e = make(app::Session{});
  frame();
  EXPECT_TRUE(dismiss().empty()) << "no message, nothing drawn";
  profiles_.save_error = "Could not save chart: No space left on device (os error 28)";
  e.save_session();
  e.finish_session_writes();
  EXPECT_EQ(e.save_error, profiles_.save_error);
  // The strip takes its height from its content in the frames after.
  settle();
  const std::vector<ui::AccessNode> close = dismiss();
  ASSERT_EQ(close.size(), 1u);
  EXPECT_EQ(close[0].label, "\u00d7");
  EXPECT_GT(close[0].rect.min.y, 600) << "at the bottom of the window";
  h_.click(close[0].rect.center());
  frame();
  frame();
  EXPECT_FALSE(e.status_message);
  EXPECT_EQ(e.save_error, profiles_.save_error) << "the report keeps the last save error";
  frame();
  EXPECT_TRUE(dismiss().empty());

  // The next successful save clears the error.
  profiles_.save_error.clear();
  e.save_session();
  e.finish_session_writes();
  EXPECT_FALSE(e.save_error);
}

TEST_F(Editor, RestoredTabsAndTheirNotices) {
  app::Session s;
  s.tabs = {tab("Blues", "/lib/blues.json", false), tab("", std::nullopt, true), tab("Autumn", "/lib/a.json", false)};
  s.active_tab = 7;  // beyond the tabs: the last one
  // The session's own chart and file are the live document, beside the copies in the tabs. They
  // are set to match tab 2, the one that index 7 falls back to with three tabs.
  s.chart = s.tabs[2].chart;
  s.active_file = "/lib/a.json";
  app::VaroviApp& e = make(s);
  ASSERT_EQ(e.tabs.size(), 3u);
  EXPECT_EQ(e.current_tab, 2u);
  EXPECT_FALSE(e.tabs[0].document_notice);
  EXPECT_EQ(e.tabs[1].document_notice, std::string(app::kUnsavedTabNotice));
  EXPECT_NE(e.tabs[0].id, e.tabs[1].id);
  EXPECT_FALSE(e.status_message) << "the session itself was not dirty";
  EXPECT_EQ(state().tab_titles, (std::vector<std::string>{"Blues", "Untitled \u2022", "Autumn"}));
  EXPECT_EQ(state().active_tab, 2u);
}

TEST_F(Editor, ADirtySessionKeepsItsUnsavedChartWithTheRecoveryNotice) {
  app::Session s;
  s.document_dirty = true;
  s.active_file = "/lib/blues.json";
  app::VaroviApp& e = make(s);
  EXPECT_EQ(e.status_message, std::string(app::kRecoveredNotice));
  EXPECT_EQ(e.document_notice, std::string(app::kRecoveredNotice));
  EXPECT_FALSE(e.pending_open) << "the file is not read again";
  ASSERT_EQ(e.tabs.size(), 1u);
  // One document carries two notices: the live document says it was recovered, while its entry in
  // the tab list has the text for an unsaved tab.
  EXPECT_EQ(e.tabs[0].document_notice, std::string(app::kUnsavedTabNotice));
  EXPECT_EQ(state().tab_titles, (std::vector<std::string>{"Chord chart \u2022"}));
}

TEST_F(Editor, MenuSnapshot) {
  app::Session s;
  s.workspace_root = "/data/guest/Vazarediri";
  s.closed_tabs = {tab("Old", std::nullopt, false)};
  s.chart.zoom = 120;
  s.chart.barsPerRow = 6;
  app::VaroviApp& e = make(s);
  app::MenuState m = state();
  EXPECT_TRUE(m.editable);
  EXPECT_TRUE(m.files_free);
  EXPECT_TRUE(m.no_modal);
  EXPECT_TRUE(m.can_reopen_tab);
  EXPECT_TRUE(m.has_workspace);
  EXPECT_TRUE(m.explorer_visible);
  EXPECT_TRUE(m.always_on_top);
  EXPECT_FALSE(m.can_undo);
  EXPECT_FALSE(m.text_focused);
  EXPECT_EQ(m.zoom, 120.0f);
  EXPECT_EQ(m.bars_per_row, 6);

  // Three flags close for different reasons. A pending open closes editable and files_free, an
  // open dialog or popover closes no_modal, and a running import closes editable but leaves
  // files_free.
  e.pending_open = "/data/guest/Vazarediri/a.json";
  EXPECT_FALSE(state().editable);
  EXPECT_FALSE(state().files_free);
  e.pending_open.reset();
  e.section_editor = app::SectionEditor{0, "A"};
  EXPECT_FALSE(state().no_modal);
  EXPECT_TRUE(state().editable);
  e.section_editor.reset();
  e.file_edit = app::FileEditDialog{"/data/guest/Vazarediri/a.json", app::FileEditDialog::Mode::Rename};
  EXPECT_FALSE(state().no_modal);
  e.file_edit.reset();
  e.score_popover.kind = score_view::ScorePopover::Kind::KeySignature;
  EXPECT_FALSE(state().no_modal);
  e.score_popover.close();
  EXPECT_TRUE(state().no_modal);

  // Undo and redo: a step exists and the document may be edited.
  e.undo.push_back(app::HistoryEntry{});
  EXPECT_TRUE(state().can_undo);
  EXPECT_FALSE(state().can_redo);
  e.redo.push_back(app::HistoryEntry{});
  // Zen Mode closes undo and redo without dropping their steps: both lists still hold an entry,
  // and redo is offered again once the mode is off.
  e.session.zen = true;
  EXPECT_FALSE(state().can_undo);
  EXPECT_FALSE(state().can_redo);
  e.session.zen = false;
  EXPECT_TRUE(state().can_redo);
  // Stays open to the end of the test, so the two snapshots compared there also agree on a closed
  // no_modal, beside the editable that the import closes.
  e.section_editor = app::SectionEditor{0, "A"};

  // A chart whose import is still running cannot be edited.
  notation::ScoreSource source;
  source.import_state = notation::ImportState::Processing;
  e.session.chart.notation.source = source;
  EXPECT_FALSE(state().editable);
  EXPECT_TRUE(state().files_free);

  // The shell's reused snapshot is the same value.
  app::MenuState reused;
  // Filled beforehand so that titles appended to the old ones, or left in place, would make the
  // comparison fail.
  reused.tab_titles = {"stale", "stale"};
  e.menu_state_into(h_.context(), reused);
  EXPECT_EQ(reused, state());
}

TEST_F(Editor, SidebarZenAndAlwaysOnTopCommandsSaveTheSession) {
  app::VaroviApp& e = make(app::Session{});
  command({MenuCommand::ShowFileExplorer});
  EXPECT_FALSE(e.session.sidebar_visible);
  ASSERT_EQ(profiles_.saved.size(), 1u);
  EXPECT_FALSE(profiles_.saved.back().session.sidebar_visible);
  EXPECT_EQ(profiles_.saved.back().folder, "/data/guest");

  command({MenuCommand::ZenMode});
  EXPECT_TRUE(e.session.zen);
  EXPECT_FALSE(h_.viewport().decorations);
  EXPECT_EQ(h_.viewport().min_inner_size, (ui::Vec2{260, 100}));
  EXPECT_FALSE(state().explorer_visible);

  // In Zen Mode the sidebar command leaves it and always shows the sidebar.
  command({MenuCommand::ShowFileExplorer});
  EXPECT_FALSE(e.session.zen);
  EXPECT_TRUE(e.session.sidebar_visible);
  EXPECT_TRUE(h_.viewport().decorations);

  // Leaving Zen Mode saved twice; the writer may have written only the newer state.
  const std::size_t writes = profiles_.saved.size();
  // The sidebar command wrote once and entering Zen Mode once, which makes 2. Leaving it adds 1 or
  // 2, depending on whether the writer skipped the older state, so the total is 3 or 4. Later
  // counts build on the measured number.
  EXPECT_TRUE(writes == 3 || writes == 4) << writes;
  EXPECT_FALSE(profiles_.saved.back().session.zen);
  EXPECT_TRUE(profiles_.saved.back().session.sidebar_visible);

  command({MenuCommand::AlwaysOnTop});
  EXPECT_FALSE(e.session.floating);
  EXPECT_FALSE(h_.viewport().info().always_on_top);
  EXPECT_EQ(profiles_.saved.size(), writes + 1);
  EXPECT_FALSE(profiles_.saved.back().session.floating);
}

TEST_F(Editor, RefusedAndUnbuiltCommandsChangeNothing) {
  app::VaroviApp& e = make(app::Session{});
  // A cursor is set so that a refused command which still cleared the selection would be noticed;
  // comparing the session alone would not show it.
  e.selection.cursor = std::pair<std::size_t, std::size_t>{0, 0};
  const app::Session before = e.session;
  for (MenuCommand c : {MenuCommand{MenuCommand::ReopenClosedTab}, MenuCommand{MenuCommand::NewFolder},
                        MenuCommand::select_tab(1), MenuCommand{MenuCommand::NextTab},
                        MenuCommand{MenuCommand::Save}}) {
    command(c);
  }
  EXPECT_EQ(e.session, before);
  EXPECT_TRUE(e.selection.cursor);
  EXPECT_TRUE(profiles_.saved.empty());

  // The counterpart to the loop: a command that is carried out does clear the cursor, so the
  // cursor surviving above means something.
  command({MenuCommand::SelectAll});
  EXPECT_FALSE(e.selection.cursor);
}

// With a text field focused, the text commands go to the field (in its next
// pass) and leave the document alone; Paste asks for the clipboard either way.
TEST_F(Editor, TextCommandsGoToAFocusedTextField) {
  app::VaroviApp& e = make(app::Session{});
  std::string text = "Blue Bossa";
  ui::TextFieldOptions focus{.request_focus = true};
  // The field stands in a window of its own and the editor's ui() is not drawn, so it is the one
  // text field in these frames. Focus is requested in the first pass only; later passes must not
  // ask again, or the field could not keep a focus state of its own.
  auto field = [&](ui::Context& ctx) {
    ImGui::Begin("host");
    ui::text_field(ctx, "title", text, focus);
    focus.request_focus = false;
    ImGui::End();
  };
  h_.run_until_settled(field);
  ASSERT_TRUE(h_.context().text_field_focused());
  e.selection.cursor = {{0, 0}};
  h_.frame([&](ui::Context& ctx) {
    field(ctx);
    // The order matters: Select All has to reach the field before Copy, or there would be no
    // selection to copy. Both wait for the field's next pass, which the settling below provides.
    e.run_command(ctx, MenuCommand{MenuCommand::SelectAll});
    e.run_command(ctx, MenuCommand{MenuCommand::Copy});
  });
  EXPECT_TRUE(e.selection.cursor) << "Select All went to the field, not the chart";
  h_.run_until_settled(field);
  EXPECT_EQ(h_.clipboard, "Blue Bossa") << "the field selected its text and copied it";

  h_.clipboard = " Nova";
  h_.frame([&](ui::Context& ctx) {
    field(ctx);
    e.run_command(ctx, MenuCommand{MenuCommand::Paste});
  });
  EXPECT_EQ(commands_of(ViewportCommand::Kind::RequestPaste).size(), 1u);
  h_.run_until_settled(field);
  // The selection made by Select All is still there when the paste arrives. Had it been lost, the
  // new text would have been inserted and "Blue Bossa" would remain in the result.
  EXPECT_EQ(text, " Nova") << "the paste replaced the selection";

  // Focus is given up in a frame of its own, so that the command in the next frame finds no
  // focused field and goes to the chart.
  h_.frame([&](ui::Context& ctx) { ctx.surrender_focus(); });
  h_.frame([&](ui::Context& ctx) { e.run_command(ctx, MenuCommand{MenuCommand::SelectAll}); });
  EXPECT_FALSE(e.selection.cursor) << "without a focused field Select All clears the selection";
}

TEST_F(Editor, SaveSessionStoresTheTabsAndReportsFailures) {
  app::Session s;
  s.tabs = {tab("One", std::nullopt, false), tab("Two", "/lib/two.json", false)};
  s.active_tab = 1;
  s.chart = s.tabs[1].chart;
  s.active_file = "/lib/two.json";
  app::VaroviApp& e = make(s);
  // The edit is made on the live document alone; the tab list still says "Two". Saving has to
  // bring the live chart and its dirty mark into the current tab's entry.
  e.session.chart.title = "Two, renamed";
  e.session.document_dirty = true;
  e.save_session();
  e.finish_session_writes();
  ASSERT_EQ(profiles_.saved.size(), 1u);
  // Refers into the fake's list, so it is read before another save can add to that list.
  const app::Session& written = profiles_.saved[0].session;
  ASSERT_EQ(written.tabs.size(), 2u);
  EXPECT_EQ(written.tabs[1].chart.title, "Two, renamed") << "the current tab's live document";
  EXPECT_TRUE(written.tabs[1].document_dirty);
  EXPECT_EQ(written.active_tab, 1u);
  EXPECT_FALSE(e.status_message);

  // A failure reaches the status message and the report's save error when
  // the writer's answer is taken, at the start of the next frame.
  profiles_.save_error = "File exceeds 192 MB and was not saved.";
  e.save_session();
  // No frame is drawn here. Draining the writer also takes its answer, so both texts are already
  // set when this returns.
  e.finish_session_writes();
  EXPECT_EQ(e.status_message, "File exceeds 192 MB and was not saved.");
  EXPECT_EQ(e.save_error, "File exceeds 192 MB and was not saved.");
  profiles_.save_error.clear();
  e.document_notice = "A notice.";
  e.save_session();
  // Checked before the writes are drained: by then the notice has replaced the earlier failure
  // text, and the successful answer taken next leaves it in place.
  EXPECT_EQ(e.status_message, "A notice.") << "a successful write shows the document's notice again";
  e.finish_session_writes();
  EXPECT_EQ(e.status_message, "A notice.");
}

TEST_F(Editor, OnExitDropsPendingOpensAndSaves) {
  app::VaroviApp& e = make(app::Session{});
  e.pending_open = "/lib/a.json";
  e.on_exit();
  EXPECT_FALSE(e.pending_open);
  // No finish_session_writes() comes before this check, so on_exit() itself has to wait for its
  // write to end. Returning sooner could lose the last state.
  EXPECT_EQ(profiles_.saved.size(), 1u);
}

TEST_F(Editor, TheWindowTitleIsSentOnlyWhenTheChartTitleChanges) {
  app::VaroviApp& e = make(app::Session{});
  // Constructing the editor has already set a title. Clearing the list leaves the one that the
  // first drawn pass sends; the second pass, with the same title, adds none.
  h_.viewport().commands.clear();
  frame();
  frame();
  EXPECT_EQ(commands_of(ViewportCommand::Kind::Title).size(), 1u);
  e.session.chart.title = "";
  frame();
  ASSERT_EQ(commands_of(ViewportCommand::Kind::Title).size(), 2u);
  // An empty title leaves the suffix by itself; the window title has no "Untitled" as the tab
  // titles do.
  EXPECT_EQ(h_.viewport().title, " \u2014 Varnok");
}

TEST_F(Editor, LinksFromOutsideWakeItsWindow) {
  make(app::Session{});
  h_.frame([](ui::Context&) {});  // the start-up requests are done
  ASSERT_EQ(h_.context().repaint_hub().pending(), 0u);
  varnok_receive_url("varnok://score/0123456789abcdef0123456789abcdef");
  EXPECT_EQ(h_.context().repaint_hub().pending(), 1u) << "a shared-score link";
  EXPECT_EQ(share::take_pending_score_id(), "0123456789abcdef0123456789abcdef");
  // Uses up the request made by the link, so that the next count of 1 belongs to the global
  // repaint request.
  h_.frame([](ui::Context&) {});
  EXPECT_TRUE(ui::request_global_repaint("from the platform"));
  EXPECT_EQ(h_.context().repaint_hub().pending(), 1u) << "the global repainter is this window's";
  // The global repainter and the stored repaint context belong to the whole process and outlive
  // the fixture. Both are reset so that later tests do not wake a window that is gone.
  ui::clear_global_repainter();
  share::store_repaint_context({});
}

}  // namespace
