// The keyboard step through the editor's whole frame, on an editor with a
// temporary profile and no menu bar: each shortcut fires once, Shift
// variants come first, a focused field ends the step, dialogs leave undo and
// redo, Zen Mode keeps only a few keys; then the editing keys, the file
// tree's actions and the MIDI keyboard's intake.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "editor_harness.h"
#include "explorer/tree_panel.h"

namespace app_test {
namespace {

using chord_controls::ChordMenu;
using ui::Event;
using ui::Key;
using ui::Modifiers;

// The names follow the shortcut labels used in the tests. The values are the ui library's command
// modifier, so the tests need not build modifier sets by hand.
constexpr Modifiers kCtrl = Modifiers::cmd();
constexpr Modifiers kCtrlShift = Modifiers::cmd_shift();
constexpr Modifiers kShift = Modifiers::shift_only();

// Puts the parsed bars on a default chart, so title and other settings are the defaults. Both
// results are dereferenced unchecked: the text has to parse and the chart has to normalise.
model::Chart text_chart(std::string_view text) {
  model::Chart c = model::Chart::make_default();
  c.bars = model::BarList(*model::Chart::parse_text(text, 4));
  return *model::Chart::normalize(std::move(c));
}

// Keys are sent through the harness's ui context and reach the editor in its ordinary frame. A
// test calls make() first, changes the editor directly to set the scene, then uses press, type or
// frame_with and reads the editor again.
class Keyboard : public ::testing::Test {
 protected:
  VaroviApp& make(model::Chart chart = text_chart("| C | Dm7 | G7 | C |")) {
    Session s;
    s.chart = std::move(chart);
    // The tab receives its own copy of the chart, so this has to come after the chart is moved
    // into the session and before the session is moved into the editor.
    s.tabs.push_back({s.chart, std::nullopt, false});
    s.active_file = Path("/profile/Vazarediri/a.json");
    VaroviApp& e = h().make(std::move(s));
    // Lets the start-up frames run and then drains their requests, so the first key meets an
    // editor at rest.
    h().settle();
    h().requests();
    return e;
  }
  // A press and release of the key with these modifiers, and the frames that follow.
  void press(Key key, Modifiers mods = {}) {
    // The inner h is the ui harness that queues events; the settling after it gives the editor the
    // frames in which it handles the key and its consequences.
    h().h.key(key, mods);
    h().settle();
  }
  void type(std::string_view text, Modifiers mods = {}) {
    h().h.push(Event::text_input(text, mods));
    h().settle();
  }
  // One frame whose events are exactly these, in order (modifier changes
  // included), through the editor's frame.
  void frame_with(std::vector<Event> events) {
    // Replaces the frame's input with the given list before the editor is drawn. This is how a key
    // press and its text land in the same frame, which press() and type() cannot arrange together.
    h().h.frame([&](ui::Context& ctx) {
      ctx.input().begin_frame(ctx.time(), std::move(events));
      h().editor().ui(ctx, ctx.screen_rect(), ui::Frame{false});
    });
  }
  std::string text() { return model::Chart::to_text(h().editor().session.chart.bars); }
  std::size_t bars() { return h().editor().session.chart.bars.size(); }

  // Destroys the old harness with its editor, so a reference obtained from make() earlier must not
  // be used afterwards; call make() again.
  void fresh() { hp_ = std::make_unique<Harness>(); }
  Harness& h() { return *hp_; }

  // Held by pointer only so that fresh() can swap it within a single test.
  std::unique_ptr<Harness> hp_ = std::make_unique<Harness>();
};

// --- Shortcuts -------------------------------------------------------------------------------

TEST_F(Keyboard, EachShortcutActsOnce) {
  // The setup runs before the key and the check after it. Checks mostly use counts or positions
  // that would come out differently if the key acted twice.
  struct Case {
    const char* name;
    Key key;
    Modifiers mods;
    std::function<void(VaroviApp&)> setup;
    std::function<void(VaroviApp&)> check;
  };
  const auto none = [](VaroviApp&) {};
  // The numbers are chosen to expose a double action. For Ctrl+Z the setup grows 4 bars to 6, so
  // one undo gives 5 and two would give 4. For Ctrl+Shift+Z both additions are undone first, so
  // one redo gives 5 and two would give 6. Ctrl+Tab with three tabs goes from 0 to 1, while the
  // Shift variant wraps round to 2.
  const Case cases[] = {
      {"Ctrl+T", Key::T, kCtrl, none, [](VaroviApp& e) { EXPECT_EQ(e.tabs.size(), 2u); }},
      {"Ctrl+W", Key::W, kCtrl, [](VaroviApp& e) { e.new_tab(); },
       [](VaroviApp& e) { EXPECT_EQ(e.tabs.size(), 1u); }},
      {"Ctrl+Shift+T", Key::T, kCtrlShift, [](VaroviApp& e) { e.new_tab(), e.close_tab(1); },
       [](VaroviApp& e) { EXPECT_EQ(e.tabs.size(), 2u); }},
      {"Ctrl+Tab", Key::Tab, kCtrl, [](VaroviApp& e) { e.new_tab(), e.new_tab(), e.switch_tab(0); },
       [](VaroviApp& e) { EXPECT_EQ(e.current_tab, 1u); }},
      {"Ctrl+Shift+Tab", Key::Tab, kCtrlShift, [](VaroviApp& e) { e.new_tab(), e.new_tab(), e.switch_tab(0); },
       [](VaroviApp& e) { EXPECT_EQ(e.current_tab, 2u); }},
      {"Ctrl+B", Key::B, kCtrl, none, [](VaroviApp& e) { EXPECT_FALSE(e.session.sidebar_visible); }},
      {"Ctrl+,", Key::Comma, kCtrl, none, [](VaroviApp& e) { EXPECT_TRUE(e.general_settings_open); }},
      {"Ctrl+D", Key::D, kCtrl, [](VaroviApp& e) { e.selection = at(1, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Ctrl+Z", Key::Z, kCtrl, [](VaroviApp& e) { e.selection = at(0, 0), e.add_measure(), e.add_measure(); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Ctrl+Shift+Z", Key::Z, kCtrlShift,
       [](VaroviApp& e) { e.selection = at(0, 0), e.add_measure(), e.add_measure(), e.step_history(false), e.step_history(false); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Space", Key::Space, {}, none, [](VaroviApp& e) { EXPECT_NE(e.player.transport, nullptr); }},
      {"P", Key::P, {}, none, [](VaroviApp& e) { EXPECT_TRUE(e.session.chart.notation.visible); }},
      {"Z", Key::Z, {}, none, [](VaroviApp& e) { EXPECT_TRUE(e.session.zen); }},
      {"Shift+Z", Key::Z, kShift, none, [](VaroviApp& e) { EXPECT_TRUE(e.session.zen); }},
      {"Plus", Key::Plus, {}, [](VaroviApp& e) { e.selection = at(0, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars.size(), 5u); }},
      {"Tab", Key::Tab, {}, [](VaroviApp& e) { e.selection = at(1, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.selection, at(2, 0)); }},
      {"Shift+Tab", Key::Tab, kShift, [](VaroviApp& e) { e.selection = at(2, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.selection, at(1, 0)); }},
      {"Shift+ArrowRight", Key::ArrowRight, kShift, [](VaroviApp& e) { e.selection = at(1, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.selection, at(2, 0)); }},
      {"ArrowRight", Key::ArrowRight, {}, [](VaroviApp& e) { e.selection = at(0, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[0].varovi[0].accidental, "#"); }},
      {"Backspace", Key::Backspace, {}, [](VaroviApp& e) { e.selection = at(0, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars.size(), 3u); }},
      {"Enter", Key::Enter, {}, [](VaroviApp& e) { e.selection = at(2, 0, 0); },
       [](VaroviApp& e) {
         // Enter opens the chord editor on the cursor's chord and reduces the range to that single
         // chord, so the editor never stands on a multi-bar selection.
         EXPECT_EQ(e.chord_editor, (std::pair<std::size_t, std::size_t>{2, 0}));
         EXPECT_FALSE(e.selection.anchor);
       }},
      {"ArrowDown", Key::ArrowDown, {}, [](VaroviApp& e) { e.selection = at(0, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.session.chart.bars[0].varovi[0].quality, "minor"); }},
      {"Comma", Key::Comma, {}, [](VaroviApp& e) { e.selection = at(1, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.chord_menu, ChordMenu::Tensions); }},
      {"Period", Key::Period, {}, [](VaroviApp& e) { e.selection = at(1, 0); },
       [](VaroviApp& e) { EXPECT_EQ(e.chord_menu, ChordMenu::Bass); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must precede make(): each row needs an editor without the tabs, dialogs and history of the
    // row before.
    fresh();
    VaroviApp& e = make();
    c.setup(e);
    // Lets frames run on the prepared state before the key arrives, so the key is judged against
    // what setup left and not handled in the same frame.
    h().settle();
    press(c.key, c.mods);
    c.check(e);
  }
}

TEST_F(Keyboard, AFocusedFieldEndsTheStepSoItsKeysReachIt) {
  Harness h(Harness::with_fonts());
  Session s;
  s.chart = text_chart("| C | D | E |");
  s.chart.title = "Blue";
  VaroviApp& e = h.make(std::move(s));
  h.settle();
  e.selection = at(1, 0);
  // Gives undo something to take back: going from three bars to four means that a Ctrl+Z reaching
  // the chart would show as three bars again.
  e.apply_edit(text_chart("| C | D | E | F |"), at(1, 0));
  // The applied chart came from text_chart and lost the title, so it is put back directly, without
  // a history entry of its own.
  e.session.chart.title = "Blue";
  e.title_editing = true;
  h.settle();
  ASSERT_TRUE(h.h.context().text_field_focused());
  // Typing in the title may add entries, so the later check asks only that none has been used up.
  const std::size_t history = e.undo.size();
  // End moves the caret behind "Blue", so Backspace removes the final letter. Had the key gone to
  // the chart instead, a measure would be missing.
  h.h.key(Key::End, {});
  h.h.key(Key::Backspace, {});
  h.settle();
  EXPECT_EQ(e.session.chart.title, "Blu") << "the field took Backspace";
  EXPECT_EQ(e.session.chart.bars.size(), 4u) << "no measure was deleted";
  h.h.key(Key::Z, kCtrl);
  h.settle();
  EXPECT_EQ(e.session.chart.bars.size(), 4u) << "Ctrl+Z did not undo the chart";
  EXPECT_GE(e.undo.size(), history);
  // Outside a field, Space starts playback, so a transport that is still null shows that the field
  // kept the key.
  h.h.key(Key::Space, {});
  h.settle();
  EXPECT_EQ(e.player.transport, nullptr);
}

TEST_F(Keyboard, ADialogOrPopupLeavesOnlyUndoAndRedo) {
  VaroviApp& e = make();
  e.selection = at(0, 0);
  e.add_measure();
  // The open chord editor is the dialog here. It is set directly, because only its being open
  // matters and not how it was reached.
  e.chord_editor = std::pair<std::size_t, std::size_t>{1, 0};
  h().h.clipboard.clear();
  // Each of these keys has a visible effect when no dialog is open: playback, the staff view, Zen
  // Mode, a copy or cut, an added measure. The checks below look for every one of them.
  press(Key::Space);
  press(Key::P);
  press(Key::Z);
  press(Key::C, kCtrl);
  press(Key::X, kCtrl);
  press(Key::Plus);
  EXPECT_EQ(e.player.transport, nullptr);
  EXPECT_FALSE(e.session.chart.notation.visible);
  EXPECT_FALSE(e.session.zen);
  // Four bars plus the one added in the setup. Had Plus got through there would be six.
  EXPECT_EQ(bars(), 5u);
  for (const auto& c : h().h.viewport().commands) EXPECT_NE(c.kind, ui::ViewportCommand::Kind::CopyText);
  press(Key::Z, kCtrl);
  EXPECT_EQ(bars(), 4u) << "undo still works";
  press(Key::Z, kCtrlShift);
  EXPECT_EQ(bars(), 5u) << "and redo";
}

TEST_F(Keyboard, ZenModeLeavesOnEscapePlaysOnSpaceAndIgnoresUndo) {
  VaroviApp& e = make();
  e.selection = at(0, 0);
  e.add_measure();
  press(Key::Z);
  ASSERT_TRUE(e.session.zen);
  // The added measure gives undo something to remove, so five bars show that the shortcut was
  // ignored and not merely without effect.
  press(Key::Z, kCtrl);
  EXPECT_EQ(bars(), 5u);
  press(Key::Space);
  EXPECT_NE(e.player.transport, nullptr) << "the recording player plays";
  press(Key::Escape);
  EXPECT_FALSE(e.session.zen);
}

TEST_F(Keyboard, EscapeKeepsTheRangeWhileItClosesAChordMenu) {
  VaroviApp& e = make();
  e.selection = at(2, 0, 0);
  e.chord_menu = ChordMenu::Tensions;
  // One Escape does one thing. The menu takes the first, and only the second reaches the
  // selection, where it removes the anchor but keeps the cursor.
  press(Key::Escape);
  EXPECT_EQ(e.chord_menu, ChordMenu::None);
  EXPECT_EQ(e.selection, at(2, 0, 0)) << "the range stays";
  press(Key::Escape);
  EXPECT_EQ(e.selection, at(2, 0)) << "without a menu the anchor goes";
}

TEST_F(Keyboard, PlusTypedWithShiftInsertsAChordThePlusKeyAddsAMeasure) {
  VaroviApp& e = make();
  e.selection = at(0, 0);
  // "+" needing Shift: the key is Equals, the text "+" carries Shift.
  frame_with({Event::key_press(Key::Equals, kShift), Event::text_input("+", kShift)});
  EXPECT_EQ(text(), "| C C | D\u22127 | G7 | C |");
  // Key and text arrive together, as a real keyboard sends them. If each were handled, a second
  // measure or a third chord in the first bar would appear.
  frame_with({Event::key_press(Key::Plus), Event::text_input("+")});
  EXPECT_EQ(bars(), 5u);
  EXPECT_EQ(e.session.chart.bars[0].varovi.size(), 2u) << "one action for the key and its text";
}

// The result has three outcomes: no request, a request without Shift and a request with Shift. The
// last field counts the events that must stay behind for other handlers.
TEST(PlusRequest, TheShiftStateOfTheFirstMatchAndEveryMatchRemoved) {
  struct Case {
    std::vector<Event> events;
    std::optional<bool> shift;
    std::size_t left;
  };
  // In the second row the text comes first and carries Shift, so the answer is true although the
  // key has none, and both events go. A "*" counts only with Shift. Ctrl or Alt stops an event
  // from matching, so both stay. In the last row only "+" is taken out, leaving the A key and the
  // text "a".
  const Case cases[] = {
      {{Event::key_press(Key::Plus)}, false, 0},
      {{Event::text_input("+", kShift), Event::key_press(Key::Plus)}, true, 0},
      {{Event::text_input("*", kShift)}, true, 0},
      {{Event::text_input("*")}, std::nullopt, 1},
      {{Event::key_press(Key::Plus, kCtrl), Event::text_input("+", Modifiers::alt_only())}, std::nullopt, 2},
      {{Event::key_press(Key::A), Event::text_input("+"), Event::text_input("a")}, false, 2},
  };
  for (const Case& c : cases) {
    ui::Input input;
    input.begin_frame(0, c.events);
    // The call removes the matching events from the input, so the count on the next line is
    // meaningful only after it.
    EXPECT_EQ(app::plus_request(input), c.shift);
    EXPECT_EQ(input.events().size(), c.left);
  }
}

TEST_F(Keyboard, CommaAndPeriodInTheStaffViewWithoutACursor) {
  VaroviApp& e = make();
  e.toggle_notation_view();
  // Without a cursor there is no chord for a menu to belong to. With one, Comma and Period open
  // the Tensions and Bass menus.
  e.selection = {};
  h().settle();
  press(Key::Comma);
  EXPECT_EQ(e.chord_menu, ChordMenu::None) << "taken as the Tensions key, with no chord for it";
  // Read after Comma and before Period, so the difference can only come from the second key.
  const notation::NoteDuration before = e.score.duration;
  press(Key::Period);
  EXPECT_NE(e.score.duration, before) << "the score's own dotted key";
}

TEST_F(Keyboard, BassMenuArrowsStepThroughTheBassChoices) {
  VaroviApp& e = make();
  e.selection = at(0, 0);
  press(Key::Period);
  ASSERT_EQ(e.chord_menu, ChordMenu::Bass);
  ASSERT_EQ(e.bass_cursor, 0);
  // While the Bass menu is open the arrows move through bass notes and do not change the chord's
  // quality. The cursor is signed: one step up from the start gives -1.
  press(Key::ArrowUp);
  EXPECT_EQ(e.bass_cursor, -1);
  EXPECT_EQ(e.session.chart.bars[0].varovi[0].bass, "Cb");
  press(Key::ArrowDown);
  press(Key::ArrowDown);
  EXPECT_EQ(e.session.chart.bars[0].varovi[0].bass, "C");
  // The menu consumes Enter. Without a menu the same key would open the chord editor on this
  // chord.
  press(Key::Enter);
  EXPECT_EQ(e.chord_menu, ChordMenu::None);
  EXPECT_FALSE(e.chord_editor) << "Enter only closed the menu";
}

TEST_F(Keyboard, TheQualityStepsAlongTheWheel) {
  VaroviApp& e = make(text_chart("| Csus4 | Gsus4 | D |"));
  e.selection = at(0, 0);
  // Sus4 has no place on the wheel, so there is no neighbour to step to. Each direction has its
  // own entry point instead.
  press(Key::ArrowUp);
  EXPECT_EQ(e.session.chart.bars[0].varovi[0].quality, "maj7") << "off the wheel, Up goes to maj7";
  EXPECT_TRUE(e.quality_wheel.active);
  e.selection = at(1, 0);
  press(Key::ArrowDown);
  EXPECT_EQ(e.session.chart.bars[1].varovi[0].quality, "major") << "and Down to major";
  // Major and maj7 are neighbours across the wheel's seam: Up from major gives maj7, and in the
  // range below Down from maj7 gives major.
  press(Key::ArrowUp);
  EXPECT_EQ(e.session.chart.bars[1].varovi[0].quality, "maj7") << "major steps back round to maj7";

  // A range steps every chord and leaves the wheel alone.
  e.quality_wheel = {};
  // The range covers bars 1 and 2 only. Down turns Gmaj7 into G and D into D minor, while the
  // first bar keeps its maj7.
  e.selection = at(2, 0, 1);
  press(Key::ArrowDown);
  EXPECT_EQ(text(), "| C\u03947 | G | D\u2212 |") << "maj7 wraps round to major";
  EXPECT_FALSE(e.quality_wheel.active);
}

TEST_F(Keyboard, ATypedLetterSetsTheRootTheLastOneWins) {
  VaroviApp& e = make();
  e.selection = at(3, 0);
  // Three letters in one frame: e and f name roots, h does not. The root ends as F, so the last
  // valid letter decides and a later invalid one does not undo it.
  frame_with({Event::text_input("e"), Event::text_input("f"), Event::text_input("h")});
  EXPECT_EQ(e.session.chart.bars[3].varovi[0].root, "F");
  // A letter that comes with the command modifier belongs to a shortcut, so its text must not
  // change the root.
  frame_with({Event::key_press(Key::G, kCtrl), Event::text_input("g", kCtrl)});
  EXPECT_EQ(e.session.chart.bars[3].varovi[0].root, "F");
}

TEST_F(Keyboard, TheFileTreeFocusEndsTheStepBeforeTheEditingKeys) {
  VaroviApp& e = make();
  e.selection = at(0, 0);
  // The focus is requested inside a frame because it is the ui context that holds it; the
  // assertion then makes sure it took before any key is sent.
  h().h.frame([&](ui::Context& ctx) { ctx.focus(explorer::tree_focus_id()); });
  ASSERT_TRUE(h().h.context().has_focus(explorer::tree_focus_id()));
  // With a cursor set, this key would normally delete a measure and leave three bars.
  press(Key::Backspace);
  EXPECT_EQ(bars(), 4u);
  press(Key::T, kCtrl);
  EXPECT_EQ(e.tabs.size(), 2u) << "the shortcuts before the focus test still act";
}

TEST_F(Keyboard, TheFocusedTreeTakesItsKeysFirst) {
  const Path lib = h().store.library_dir();
  Session s;
  s.chart = text_chart("| C | D |");
  s.workspace_root = lib;
  s.expanded_folders = {lib};
  VaroviApp& e = h().make(std::move(s));
  // The folder's contents are filled in by hand, so the test does not depend on the directory
  // being read. The rows are derived from the listings, which is why rebuild_rows has to follow.
  e.explorer.listings[lib] = explorer::DirListing{
      explorer::DirListing::Entries{{explorer_test::file_entry(lib, "Blue.json"), explorer_test::file_entry(lib, "Red.json")}}};
  e.explorer.rebuild_rows();
  e.explorer.selected = lib / "Blue.json";
  e.selection = at(0, 0);
  h().settle();
  // Used again before each key that the tree should get, since an opened dialog may have taken the
  // focus in the meantime.
  const auto focus_tree = [&] { h().h.frame([&](ui::Context& ctx) { ctx.focus(explorer::tree_focus_id()); }); };

  // F2 renames the tree's item; Backspace never reaches the chart.
  focus_tree();
  press(Key::F2);
  ASSERT_TRUE(e.file_edit);
  EXPECT_EQ(e.file_edit->path, lib / "Blue.json");
  EXPECT_EQ(e.file_edit->text, "Blue.json");
  // Closes the rename dialog, so that Backspace is tested against the focused tree and not against
  // an open dialog.
  e.file_edit.reset();
  focus_tree();
  press(Key::Backspace);
  EXPECT_EQ(bars(), 2u);

  // Ctrl+N is the tree's new chart while it has the focus.
  press(Key::N, kCtrl);
  ASSERT_TRUE(e.creation);
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Chart);
  // The selected item is the file Blue.json, and the new chart goes into the folder that holds it.
  EXPECT_EQ(e.creation->folder, lib);

  // With the new-item dialog open the tree gets no keys: F2 opens nothing.
  focus_tree();
  press(Key::F2);
  EXPECT_FALSE(e.file_edit);
}

// --- The file tree's actions -----------------------------------------------------------------

TEST_F(Keyboard, TreeActionsOpenDialogsWithTheirFocusRequests) {
  VaroviApp& e = make();
  const Path lib = h().store.library_dir();
  // An open menu is set beforehand so that its closing can be observed once the actions are
  // applied.
  e.chord_menu = ChordMenu::Bass;
  using explorer::TreeAction;
  // All three go through one call and in order. The later rename must not undo what the new-folder
  // action opened: both dialogs are expected afterwards.
  const TreeAction actions[] = {TreeAction::open(lib / "a.json"), TreeAction::new_folder(lib / "Sets"),
                                TreeAction::rename(lib / "Sets" / "Blue.json")};
  h().h.frame([&](ui::Context& ctx) { e.apply_tree_actions(ctx, actions); });
  // The start-up re-read of the current file took the first open number.
  EXPECT_EQ(h().requests(),
            (std::vector<std::string>{"Open " + (lib / "a.json").string() + " " + std::to_string(e.explorer.open_sequence)}));
  ASSERT_TRUE(e.creation);
  EXPECT_EQ(e.creation->folder, lib / "Sets");
  EXPECT_EQ(e.creation->kind, app::Creation::Kind::Folder);
  EXPECT_TRUE(e.creation->focus_request);
  EXPECT_EQ(e.chord_menu, ChordMenu::None) << "the popovers closed first";
  ASSERT_TRUE(e.file_edit);
  EXPECT_EQ(e.file_edit->mode, app::FileEditDialog::Mode::Rename);
  EXPECT_EQ(e.file_edit->text, "Blue.json");
  EXPECT_TRUE(e.file_edit->focus_request);

  // Rename and delete share the same file_edit state, so this action replaces the open rename
  // dialog with one for the other file.
  const TreeAction remove[] = {TreeAction::remove(lib / "b.json")};
  h().h.frame([&](ui::Context& ctx) { e.apply_tree_actions(ctx, remove); });
  EXPECT_EQ(e.file_edit->mode, app::FileEditDialog::Mode::Delete);
  EXPECT_EQ(e.file_edit->path, lib / "b.json");
}

// --- The MIDI keyboard ------------------------------------------------------------------------

TEST_F(Keyboard, MidiPitchesAreEnteredOnlyWhenEntryIsOpenOtherwiseDropped) {
  // The setup closes entry in one particular way, the optional error is passed in with the
  // pitches, and notes is the number expected in the first bar.
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> setup;
    std::optional<std::string> error;
    std::size_t notes;
  };
  const Case cases[] = {
      {"entry open", [](VaroviApp&) {}, std::nullopt, 2},
      {"gate closed", [](VaroviApp& e) { e.locked = true; }, std::nullopt, 0},
      {"start screen", [](VaroviApp& e) { e.start_dialog_open = true; }, std::nullopt, 0},
      {"sound dialog", [](VaroviApp& e) { e.player.popover_open = true; }, std::nullopt, 0},
      {"player message", [](VaroviApp& e) { e.player.error = "MIDI support could not be initialized"; }, std::nullopt, 0},
      {"an error among the pitches", [](VaroviApp&) {}, "The keyboard went away.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Session s;
    s.chart = chart_of(2);
    // The staff is shown in every row, so the differing results come from the row's own setup or
    // error.
    s.chart.notation.visible = true;
    VaroviApp& e = h.make(std::move(s));
    c.setup(e);
    const std::uint8_t pitches[] = {60, 64};
    // Two pitches in one call give two notes when entry is open. An error passed along with them
    // wins: none of the pitches is entered.
    h.h.frame([&](ui::Context& ctx) { e.enter_midi_pitches(ctx, pitches, c.error); });
    EXPECT_EQ(e.session.chart.bars[0].notation.notes.size(), c.notes);
    if (c.error) {
      // The failure is handed on to the player's message, and the MIDI input is switched off with
      // it.
      EXPECT_EQ(e.player.error, c.error);
      EXPECT_FALSE(e.player.midi.on());
    }
    // Dropped, not queued: nothing arrives later.
    e.locked = false, e.start_dialog_open = false, e.player.popover_open = false;
    h.settle();
    EXPECT_EQ(e.session.chart.bars[0].notation.notes.size(), c.notes);
  }
}

TEST_F(Keyboard, AMidiPitchWhileATextFieldHasTheFocusIsDropped) {
  Harness h(Harness::with_fonts());
  Session s;
  s.chart = chart_of(2);
  s.chart.notation.visible = true;
  VaroviApp& e = h.make(std::move(s));
  // Opening the title for editing moves the focus into its text field once the frames have run,
  // which the assertion confirms before any pitch is sent.
  e.title_editing = true;
  h.settle();
  ASSERT_TRUE(h.h.context().text_field_focused());
  const std::uint8_t pitches[] = {60};
  h.h.frame([&](ui::Context& ctx) { e.enter_midi_pitches(ctx, pitches, std::nullopt); });
  EXPECT_TRUE(e.session.chart.bars[0].notation.notes.empty());
  // The same call is repeated with the focus given up and nothing else changed, so the single note
  // shows that the field was what had blocked entry.
  h.h.context().surrender_focus();
  h.h.frame([&](ui::Context& ctx) { e.enter_midi_pitches(ctx, pitches, std::nullopt); });
  EXPECT_EQ(e.session.chart.bars[0].notation.notes.size(), 1u);
}

}  // namespace
}  // namespace app_test
