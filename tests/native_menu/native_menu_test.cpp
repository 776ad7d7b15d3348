/*
 * Drives a NativeMenu through a RecordingBackend, which notes each call and applies it to its own
 * copy of the bar. State goes in through apply_state and comes out as backend calls. Clicks and
 * key presses travel the other way, from the Recording through the menu's target to try_recv and
 * the repaint callback. The tests share the Recording with the backend, so they can still inspect
 * it after the menu is released. Calls are compared as text and in order, so both the recorder's
 * wording and the order of updates are part of the expectations.
 */
#include "native_menu/native_menu.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "native_menu/recording_backend.h"

namespace {

using app::MenuCommand;
using app::MenuState;
using native_menu::CTRL;
using native_menu::KeyPress;
using native_menu::NativeMenu;
using native_menu::SHIFT_CTRL;
using native_menu::test_support::describe;
using native_menu::test_support::Recording;
using native_menu::test_support::RecordingBackend;
using Calls = std::vector<std::string>;

// The order of the members matters. recording and repaints must exist before menu, whose
// installation uses both, and since members are destroyed in reverse, the menu goes first while
// the counter and the recording are still alive.
struct Fixture : ::testing::Test {
  std::shared_ptr<Recording> recording = std::make_shared<Recording>();
  int repaints = 0;
  NativeMenu menu = native_menu::install(std::make_unique<RecordingBackend>(recording), [this] { ++repaints; });

  // Calls left from earlier steps, such as "build", are thrown away first, so the result holds
  // only what this one update sent.
  Calls apply(const MenuState& state) {
    recording->take_calls();
    menu.apply_state(state);
    return recording->take_calls();
  }

  // Empties the queue, so a command delivered twice shows up as two entries, and a second call
  // returns only what arrived since.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    while (auto command = menu.try_recv()) out.push_back(describe(*command));
    return out;
  }

  // Reads the backend's copy of the bar, so it checks the sum of all calls so far and not one
  // update. Tab items are kept in a separate list and don't appear in the result.
  std::set<std::string> shown_where(bool (*test)(const native_menu::MenuItem&)) const {
    std::set<std::string> out;
    for (auto id : recording->shown.command_items) {
      if (test(recording->shown.items[id])) out.insert(describe(recording->shown.items[id].command));
    }
    return out;
  }
  std::set<std::string> enabled() const { return shown_where([](const auto& i) { return i.enabled; }); }
  std::set<std::string> checked() const { return shown_where([](const auto& i) { return i.checked; }); }
};

// The base state of most tests: flags not set here keep their defaults, and four bars per row
// means that MeasuresPerRow(4) gets a check mark.
MenuState one_tab() {
  MenuState s;
  s.tab_titles = {"Blue Bossa"};
  s.zoom = 100.0f;
  s.bars_per_row = 4;
  return s;
}

using NativeMenuTest = Fixture;

TEST_F(NativeMenuTest, InstallBuildsTheBarAndTheFirstStateSetsEveryRule) {
  EXPECT_EQ(recording->take_calls(), Calls{"build"});
  MenuState s = one_tab();
  s.editable = s.files_free = s.no_modal = s.has_workspace = true;
  s.zen = s.staff_view = true;  // no auto-hide over the staff view: nothing to send
  const Calls calls = apply(s);
  // Only differences from the built bar are sent. Save is enabled there already and files_free
  // keeps it so, hence no call for it; Undo and Redo go off because neither can_undo, can_redo nor
  // text_focused is set.
  const Calls expected = {
      // items in creation order: Edit, Score, View, then Window
      "set_enabled Undo off",           "set_enabled Redo off",         "set_checked MeasuresPerRow(4) on",
      "set_checked StaffView on",       "set_key_equivalent ZenMode Ctrl+J", "set_checked ZenMode on",
      "set_enabled NextTab off",        "set_enabled PreviousTab off",  "set_enabled ReopenClosedTab off",
      "rebuild_tab_items \"Blue Bossa\" checked",
  };
  EXPECT_EQ(calls, expected);
}

TEST_F(NativeMenuTest, AnEqualStateMakesNoCall) {
  MenuState s = one_tab();
  s.tab_titles.push_back("Autumn Leaves •");
  s.text_focused = s.zen = true;
  apply(s);
  EXPECT_EQ(apply(s), Calls{});
  // The copy has its own strings, so the comparison has to go by value and not by identity.
  MenuState copy = s;
  EXPECT_EQ(apply(copy), Calls{});
  copy.zoom = 110.0f;  // a field no item follows
  EXPECT_EQ(apply(copy), Calls{});
}

TEST_F(NativeMenuTest, ATitleChangeRebuildsTheTabItems) {
  MenuState s = one_tab();
  s.tab_titles = {"Blue Bossa", "Autumn Leaves"};
  s.active_tab = 1;
  apply(s);
  s.tab_titles[1] = "Autumn Leaves •";
  // A changed title resends the whole list with its check mark, even though the number of tabs and
  // the active tab stay the same.
  EXPECT_EQ(apply(s), (Calls{"rebuild_tab_items \"Blue Bossa\" \"Autumn Leaves •\" checked"}));
  s.tab_titles.push_back("Solar");
  EXPECT_EQ(apply(s), (Calls{"rebuild_tab_items \"Blue Bossa\" \"Autumn Leaves •\" checked \"Solar\""}));
  s.tab_titles = {"Solar"};
  s.active_tab = 0;
  // The active tab moves from 1 to 0 here as well, but the rebuilt list already carries the mark,
  // so no set_tab_checked call follows. With a single tab left there is nothing to switch to, and
  // both tab commands go off.
  EXPECT_EQ(apply(s), (Calls{"set_enabled NextTab off", "set_enabled PreviousTab off",
                             "rebuild_tab_items \"Solar\" checked"}));
  ASSERT_EQ(recording->shown.tab_items.size(), 1u);
  EXPECT_TRUE(recording->shown.tab_items[0].enabled);
  EXPECT_EQ(recording->shown.tab_items[0].command, MenuCommand::select_tab(0));
}

TEST_F(NativeMenuTest, AChangeOfTheActiveTabOnlyMovesTheCheckMark) {
  MenuState s = one_tab();
  s.tab_titles = {"A", "B", "C"};
  apply(s);
  s.active_tab = 2;
  // The titles are unchanged, so nothing is rebuilt: the old mark is cleared first, then the new
  // one is set.
  EXPECT_EQ(apply(s), (Calls{"set_tab_checked 0 off", "set_tab_checked 2 on"}));
  s.active_tab = 5;  // past the last tab: no item is checked
  EXPECT_EQ(apply(s), (Calls{"set_tab_checked 2 off"}));
}

TEST_F(NativeMenuTest, EnableRulesFollowTheState) {
  // Items that stay enabled whatever the flags are. Each expected set below starts from these, and
  // the first case shows them alone.
  const std::set<std::string> always = {
      "NewFile",        "NewTab",          "OpenFile",         "ImportMusicFile", "NewFromTemplate",
      "RepertoireHistory", "CloseTab",     "RestorePreviousVersion", "GeneralSettings", "ShowFileExplorer",
      "ZenMode",        "AlwaysOnTop",
  };
  std::set<std::string> editing = {
      "TypeVarovi", "DuplicateMeasures", "AddMeasure",    "AddStaff",  "EditSection",        "EditTitle",
      "ChartSettings", "StaffView",      "EnlargeVarovi", "ShrinkVarovi", "ResetZoom", "FixedMeasuresPerRow",
  };
  for (int n = 1; n <= 16; ++n) editing.insert("MeasuresPerRow(" + std::to_string(n) + ")");
  // base is taken by value, so adding names for one case leaves the shared sets untouched.
  auto with = [](std::set<std::string> base, std::initializer_list<std::set<std::string>> more) {
    for (const auto& names : more) base.insert(names.begin(), names.end());
    return base;
  };
  struct Case {
    const char* name;
    std::function<void(MenuState&)> set;
    std::set<std::string> enabled;
  };
  // Rows with one flag and with two show how conditions combine. Cut is missing from both the
  // "editable" and the "no_modal" row but present when both are set, so it needs the two together,
  // or a focused text field. Copy needs only no_modal or the text field.
  const std::vector<Case> cases = {
      {"nothing", [](MenuState&) {}, always},
      {"has_workspace", [](MenuState& s) { s.has_workspace = true; }, with(always, {{"NewFolder", "RefreshFiles"}})},
      {"files_free", [](MenuState& s) { s.files_free = true; },
       with(always, {{"Save", "SaveAs", "ShareScore", "ExportPdf", "ExportMusicXml", "ExportMidi", "Print"}})},
      {"editable", [](MenuState& s) { s.editable = true; }, with(always, {editing, {"Paste"}})},
      {"editable and no_modal", [](MenuState& s) { s.editable = s.no_modal = true; },
       with(always, {editing, {"Paste", "Cut", "Copy", "SelectAll", "CopyChartAsText"}})},
      {"no_modal", [](MenuState& s) { s.no_modal = true; },
       with(always, {{"Copy", "SelectAll", "CopyChartAsText"}})},
      {"text_focused", [](MenuState& s) { s.text_focused = true; },
       with(always, {{"Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll"}})},
      {"can_undo", [](MenuState& s) { s.can_undo = true; }, with(always, {{"Undo"}})},
      {"can_redo", [](MenuState& s) { s.can_redo = true; }, with(always, {{"Redo"}})},
      {"can_reopen_tab", [](MenuState& s) { s.can_reopen_tab = true; }, with(always, {{"ReopenClosedTab"}})},
      {"two tabs", [](MenuState& s) { s.tab_titles.push_back("Solar"); }, with(always, {{"NextTab", "PreviousTab"}})},
      {"Zen Mode and every check", [](MenuState& s) {
         s.zen = s.staff_view = s.explorer_visible = s.always_on_top = s.fixed_per_row = true;
       }, always},
  };
  // Forwards and back, so that every rule is seen turning on and off.
  std::vector<const Case*> order;
  // The pointers stay valid because cases is const and never grows. Its 12 rows give 24 updates.
  for (const Case& c : cases) order.push_back(&c);
  for (auto it = cases.rbegin(); it != cases.rend(); ++it) order.push_back(&*it);
  for (const Case* c : order) {
    // Each state starts afresh while the menu is kept, so whatever the previous case turned on
    // must be turned off by this update.
    MenuState s = one_tab();
    c->set(s);
    apply(s);
    EXPECT_EQ(enabled(), c->enabled) << c->name;
    // Application items follow no flag of the state, so they must stay enabled in every case.
    for (const auto& item : recording->shown.items) {
      if (item.kind == native_menu::MenuItem::Kind::Application) {
        EXPECT_TRUE(item.enabled) << item.title;
      }
    }
  }
}

TEST_F(NativeMenuTest, CheckRulesFollowTheState) {
  struct Case {
    const char* name;
    std::function<void(MenuState&)> set;
    std::set<std::string> checked;
  };
  // 1 and 16 are the ends of the range that has items. 0 and 17 lie just outside it and must check
  // nothing, not the nearest item.
  const std::vector<Case> cases = {
      {"explorer_visible", [](MenuState& s) { s.explorer_visible = true; }, {"ShowFileExplorer"}},
      {"staff_view", [](MenuState& s) { s.staff_view = true; }, {"StaffView"}},
      {"zen", [](MenuState& s) { s.zen = true; }, {"ZenMode"}},
      {"always_on_top", [](MenuState& s) { s.always_on_top = true; }, {"AlwaysOnTop"}},
      {"fixed_per_row", [](MenuState& s) { s.fixed_per_row = true; }, {"FixedMeasuresPerRow"}},
      {"bars_per_row 1", [](MenuState& s) { s.bars_per_row = 1; }, {"MeasuresPerRow(1)"}},
      {"bars_per_row 16", [](MenuState& s) { s.bars_per_row = 16; }, {"MeasuresPerRow(16)"}},
      {"bars_per_row 0", [](MenuState& s) { s.bars_per_row = 0; }, {}},
      {"bars_per_row 17", [](MenuState& s) { s.bars_per_row = 17; }, {}},
  };
  for (const Case& c : cases) {
    MenuState s = one_tab();
    // Clears the 4 from one_tab, whose check mark would otherwise appear in every expected set.
    s.bars_per_row = 0;
    c.set(s);
    apply(s);
    EXPECT_EQ(checked(), c.checked) << c.name;
  }
}

TEST_F(NativeMenuTest, ZenModeOverTheChartHidesTheBarAndTheStaffViewMovesTheZenKey) {
  MenuState s = one_tab();
  apply(s);
  s.zen = true;
  // The bar is hidden only while zen is set and staff_view is not. Turning on the staff view
  // therefore shows it again, and leaving Zen Mode afterwards sends no call for the bar, which is
  // already visible.
  EXPECT_EQ(apply(s), (Calls{"set_menu_bar_hidden on", "set_checked ZenMode on"}));
  EXPECT_TRUE(recording->menu_bar_hidden);
  s.staff_view = true;
  EXPECT_EQ(apply(s), (Calls{"set_menu_bar_hidden off", "set_checked StaffView on",
                             "set_key_equivalent ZenMode Ctrl+J"}));
  s.zen = false;
  EXPECT_EQ(apply(s), (Calls{"set_checked ZenMode off"}));
  s.staff_view = false;
  EXPECT_EQ(apply(s), (Calls{"set_checked StaffView off", "set_key_equivalent ZenMode Ctrl+M"}));
}

TEST_F(NativeMenuTest, TheFirstStateInZenModeHidesTheBar) {
  MenuState s = one_tab();
  s.zen = true;
  const Calls calls = apply(s);
  ASSERT_FALSE(calls.empty());
  // The built bar counts as visible, so a first state that hides it must say so, and before any
  // item is updated.
  EXPECT_EQ(calls.front(), "set_menu_bar_hidden on");
}

TEST_F(NativeMenuTest, ChoosingAnItemSendsItsCommandOnceWithARepaint) {
  MenuState s = one_tab();
  s.editable = true;
  s.tab_titles = {"A", "B", "C"};
  apply(s);
  recording->click(recording->item_of(MenuCommand::measures_per_row(16)));
  EXPECT_EQ(received(), Calls{"MeasuresPerRow(16)"});
  recording->click_tab(2);
  EXPECT_EQ(received(), Calls{"SelectTab(2)"});
  // One repaint for each choice, which lets the window wake up and fetch the command.
  EXPECT_EQ(repaints, 2);
  recording->click(recording->item_of({MenuCommand::Save}));  // disabled: files are busy
  EXPECT_EQ(received(), Calls{});
  EXPECT_EQ(repaints, 2);
}

TEST_F(NativeMenuTest, AKeyEquivalentSendsItsCommandOnce) {
  MenuState s = one_tab();
  // files_free enables Save As and text_focused enables Undo; editable stays unset, which is why
  // Duplicate Measures refuses its key below.
  s.files_free = s.text_focused = true;
  apply(s);
  EXPECT_TRUE(recording->press({'s', SHIFT_CTRL}));
  EXPECT_EQ(received(), Calls{"SaveAs"});
  EXPECT_TRUE(recording->press({'z', CTRL}));  // a focused text field takes Undo over
  EXPECT_EQ(received(), Calls{"Undo"});
  EXPECT_TRUE(recording->press({',', CTRL}));
  EXPECT_EQ(received(), Calls{"GeneralSettings"});
  EXPECT_EQ(repaints, 3);
  // A false result means that the menu leaves the key alone, so it can go on to whatever has the
  // focus.
  EXPECT_FALSE(recording->press({'p', native_menu::PLAIN})) << "typed into the text field";
  EXPECT_FALSE(recording->press({'d', CTRL})) << "Duplicate Measures is disabled";
  EXPECT_EQ(received(), Calls{});
}

TEST_F(NativeMenuTest, TheZenKeyFollowsTheStaffView) {
  MenuState s = one_tab();
  s.staff_view = true;
  apply(s);
  // The key is moved, not added: Ctrl+M must stop working as soon as Ctrl+J starts.
  EXPECT_FALSE(recording->press({'m', CTRL}));
  EXPECT_TRUE(recording->press({'j', CTRL}));
  EXPECT_EQ(received(), Calls{"ZenMode"});
}

TEST_F(NativeMenuTest, ApplicationItemsActThroughTheBackendAndSendNoCommand) {
  apply(one_tab());
  EXPECT_TRUE(recording->press({'h', CTRL}));
  EXPECT_TRUE(recording->press({'q', CTRL}));
  // The first item of the main menu opens a submenu whose first item is About. It is reached by
  // position because item_of finds items by command, and this one sends none.
  recording->click(recording->shown.menus[recording->shown.items[recording->shown.menus[0].items[0]].submenu].items[0]);
  using native_menu::AppAction;
  EXPECT_EQ(recording->app_actions, (std::vector<AppAction>{AppAction::Hide, AppAction::Quit, AppAction::About}));
  EXPECT_EQ(received(), Calls{});
  EXPECT_EQ(repaints, 0);
}

TEST_F(NativeMenuTest, AfterReleaseItemsDoNothingAndUpdatesStop) {
  apply(one_tab());
  menu.release();
  EXPECT_EQ(recording->take_calls(), Calls{"release"});
  // NewFile is enabled in every state, so its silence can only come from the release and not from
  // a disabled item.
  recording->click(recording->item_of({MenuCommand::NewFile}));
  recording->press({'n', CTRL});
  EXPECT_EQ(received(), Calls{});
  EXPECT_EQ(repaints, 0);
  MenuState s = one_tab();
  // Zen Mode would normally hide the bar and check an item, so an empty list proves that updates
  // have stopped.
  s.zen = true;
  EXPECT_EQ(apply(s), Calls{});
  menu.release();
  EXPECT_EQ(recording->take_calls(), Calls{}) << "a second release does nothing";
}

TEST_F(NativeMenuTest, ATargetKeptPastReleaseSendsNothing) {
  // This extra reference keeps the target alive after the backend drops its own, so the call below
  // reaches a real object that has to stay silent by itself.
  auto target = recording->target;
  menu.release();
  target->action(5);
  EXPECT_EQ(repaints, 0);
}

TEST_F(NativeMenuTest, AfterASignOutTheNewMenuStartsWithoutState) {
  apply(one_tab());
  auto fresh = std::make_shared<Recording>();
  int fresh_repaints = 0;
  // The new menu is installed while the old one is still alive. Separate recordings and counters
  // show that releasing the old one doesn't disturb it.
  NativeMenu next = native_menu::install(std::make_unique<RecordingBackend>(fresh), [&] { ++fresh_repaints; });
  menu.release();
  next.apply_state(one_tab());
  // "build" is still in the list because nothing has taken it yet; finding it alone would mean
  // that the first update sent nothing.
  EXPECT_NE(fresh->take_calls(), (Calls{"build"})) << "the first update applies every rule";
  fresh->click(fresh->item_of({MenuCommand::NewTab}));
  EXPECT_EQ(next.try_recv(), MenuCommand{MenuCommand::NewTab});
  EXPECT_EQ(fresh_repaints, 1);
  EXPECT_EQ(repaints, 0);
}

TEST(NativeMenuLifetime, DroppingTheMenuReleasesIt) {
  auto recording = std::make_shared<Recording>();
  {
    NativeMenu menu = native_menu::install(std::make_unique<RecordingBackend>(recording), nullptr);
    // Both objects are destroyed at the end of the block, but only the one that now holds the menu
    // may release it, hence a single "release" below.
    NativeMenu moved = std::move(menu);
  }
  EXPECT_EQ(recording->calls, (Calls{"build", "release"}));
  EXPECT_EQ(recording->target, nullptr);
}

TEST(NativeMenuDeathTest, InstallOffTheMainThreadStopsTheProgram) {
  // In this style the child process runs the test binary again from the start instead of
  // continuing from a fork, which suits a test that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process whose error output must contain the message. Joining the
  // thread keeps the child from leaving the block before install has stopped it.
  EXPECT_DEATH(
      {
        std::thread([] {
          native_menu::install(std::make_unique<RecordingBackend>(std::make_shared<Recording>()), nullptr);
        }).join();
      },
      "The native menu needs the macOS main thread");
}

}  // namespace
