// The menu bar as the window draws it, through the headless pass: what each
// open menu shows, clicks on items, key equivalents taken before the toolkit
// and the editor, the application items, auto-hide and a rebuilt bar.
#include "native_menu/drawn_menu.h"

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native_menu/recording_backend.h"
#include "ui/headless.h"
#include "ui/modal.h"

namespace {

using app::MenuState;
using native_menu::DrawnMenuBar;
using native_menu::MenuEntry;
using native_menu::NativeMenu;
using native_menu::test_support::describe;
using ui::Key;
using ui::Modifiers;
using ui::Role;
using Strings = std::vector<std::string>;

// A state in which the permission flags the menus depend on are on, so a test copies it and
// switches off just the one it is about. Tab indexes count from 0: active_tab = 1 puts the check
// mark on "Autumn Leaves •". zen and staff_view are not set here and keep their defaults.
MenuState everything_allowed() {
  MenuState s;
  s.tab_titles = {"Blues", "Autumn Leaves •"};
  s.active_tab = 1;
  s.zoom = 100;
  s.editable = s.files_free = s.no_modal = s.can_undo = s.can_redo = s.can_reopen_tab = true;
  s.has_workspace = s.explorer_visible = s.fixed_per_row = true;
  s.bars_per_row = 4;
  return s;
}

constexpr Modifiers kCtrl = Modifiers::cmd();
constexpr Modifiers kShiftCtrl = Modifiers::cmd_shift();
constexpr Modifiers kAltCtrl = Modifiers::from_keys(true, true, false);

// The editor's window around the bar: the bar first, then whatever the test
// has the editor do with the input left over.
struct DrawnMenu : ::testing::Test {
  // Declaration order matters: drawn is built from h's context, and menu is installed on both, so
  // h must come first and menu last. Destruction then runs the other way round.
  ui::Headless h;
  DrawnMenuBar drawn{h.context()};
  NativeMenu menu = native_menu::install(h.context(), drawn);
  // May stay empty. It survives from one frames() call to the next, and the tests' lambdas capture
  // locals by reference, so a lambda must be replaced before frames() runs again once its locals
  // are gone.
  std::function<void(ui::Context&)> editor;
  float height = 0;
  // Copies of the nodes, refilled on each frame. A pointer from find() is therefore good only
  // until the next frames().
  std::vector<ui::AccessNode> nodes;  // what the last frame drew
  Strings causes;                     // repaint reasons of every frame since the last take

  void SetUp() override { menu.apply_state(everything_allowed()); }

  // One call may draw several frames. height and nodes are overwritten each time and end up
  // describing the last frame, while causes keeps growing until a test clears it. The editor runs
  // after the bar, so it sees just the input the bar did not take.
  void frames() {
    h.run_until_settled([&](ui::Context& ctx) {
      for (const ui::RepaintCause& c : ctx.repaint_causes()) causes.push_back(c.reason);
      height = drawn.draw(ctx);
      if (editor) editor(ctx);
      nodes.assign(ctx.accessibility().begin(), ctx.accessibility().end());
    });
  }

  // Empties the command queue, oldest first, so a second call returns just what arrived since the
  // first. Comparing with an empty list proves that nothing was sent in between.
  Strings received() {
    Strings out;
    while (auto command = menu.try_recv()) out.push_back(describe(*command));
    return out;
  }

  // Returns the first match in drawing order, or null. Where two items share a label, the later
  // one has to be looked up by hand.
  const ui::AccessNode* find(Role role, const std::string& label) const {
    for (const ui::AccessNode& n : nodes) {
      if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
  }
  // Works on what the last frame drew, so frames() must have run and the item must already be
  // visible. A failed ASSERT leaves this helper but not the calling test, which carries on with
  // its later checks.
  void click(Role role, const std::string& label) {
    const ui::AccessNode* n = find(role, label);
    ASSERT_NE(n, nullptr) << label << " is not drawn";
    h.click(n->rect.center());
    frames();
  }
  // Moves the pointer without pressing. This is how the tests open a submenu while its parent menu
  // stays open.
  void hover(Role role, const std::string& label) {
    const ui::AccessNode* n = find(role, label);
    ASSERT_NE(n, nullptr) << label << " is not drawn";
    h.move_to(n->rect.center());
    frames();
  }
  // Toggles: on a menu that is already open, the same click closes it.
  void open(const std::string& title) { click(Role::Menu, title); }

  // Equality compares all four fields. checked has three states: none for a line that reports no
  // check state, false for unchecked and true for checked. enabled defaults to true, so expected
  // rows spell it out only for disabled items.
  struct Row {
    std::string title;
    std::string key;
    std::optional<bool> checked;
    bool enabled = true;
    friend bool operator==(const Row&, const Row&) = default;
  };
  // The lines of whatever menus are open, in drawing order. An open submenu's items therefore
  // follow its title and come before the parent's next item.
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (const ui::AccessNode& n : nodes) {
      if (n.role == Role::MenuItem) out.push_back({n.label, n.shortcut, n.selected, n.enabled});
      // A title on the bar and a submenu's title have the same role; the position tells them
      // apart. Bar titles start at y = 0 and anything lower is a submenu, which gets " >" appended
      // and a fixed empty key, no check state and enabled = true.
      if (n.role == Role::Menu && n.rect.min.y > 0) out.push_back({n.label + " >", "", std::nullopt, true});
    }
    return out;
  }
  Strings bar_titles() const {
    Strings out;
    for (const ui::AccessNode& n : nodes) {
      if (n.role == Role::Menu && n.rect.min.y == 0) out.push_back(n.label);
    }
    return out;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// encloses Row. A disabled, unchecked Undo prints as {"Undo" "Ctrl+Z" unchecked disabled}.
void PrintTo(const DrawnMenu::Row& r, std::ostream* os) {
  *os << "{\"" << r.title << "\" \"" << r.key << "\" "
      << (r.checked ? (*r.checked ? "checked" : "unchecked") : "-") << (r.enabled ? "" : " disabled") << "}";
}

TEST_F(DrawnMenu, TheBarShowsTheSixMenusAtTheTop) {
  frames();
  EXPECT_EQ(bar_titles(), (Strings{"Varnok", "File", "Edit", "Score", "View", "Window"}));
  EXPECT_GT(height, 10.0f);
  // With every menu closed, nothing may reach below the height that draw() returned.
  for (const ui::AccessNode& n : nodes) EXPECT_LE(n.rect.max.y, height) << n.label;
  EXPECT_TRUE(rows().empty()) << "no menu is open";
}

TEST_F(DrawnMenu, EachMenuShowsItsItemsKeysCheckMarksAndEnabledState) {
  MenuState s = everything_allowed();
  // Two permissions are taken away so that disabled rows appear as well: can_undo greys Undo, and
  // has_workspace greys "Refresh Files" and "New Folder…". "Show File Explorer" stays enabled and
  // checked, since explorer_visible is still on.
  s.can_undo = false;
  s.has_workspace = false;
  menu.apply_state(s);
  frames();
  using R = Row;
  const std::optional<bool> off = false, on = true, none = std::nullopt;
  struct Case {
    std::string menu;
    std::vector<Row> rows;
  };
  const std::vector<Case> cases = {
      // "Services", "Hide Others" and "Show All" are not drawn.
      {"Varnok",
       {R{"About Varnok", "", none}, R{"General Settings…", "Ctrl+,", off}, R{"Hide Varnok", "Ctrl+H", none},
        R{"Quit Varnok", "Ctrl+Q", none}}},
      {"Edit",
       {R{"Undo", "Ctrl+Z", off, false}, R{"Redo", "Ctrl+Shift+Z", off}, R{"Cut", "Ctrl+X", off},
        R{"Copy", "Ctrl+C", off}, R{"Paste", "Ctrl+V", off}, R{"Select All", "Ctrl+A", off},
        R{"Copy Chart as Text", "Ctrl+Shift+C", off}}},
      {"View",
       {R{"Staff view", "P", off}, R{"Show File Explorer", "Ctrl+B", on}, R{"Zen Mode", "Ctrl+M", off},
        R{"Always on Top", "", off}, R{"Enlarge Vozudi", "Ctrl++", off}, R{"Shrink Vozudi", "Ctrl+-", off},
        R{"Reset Zoom", "Ctrl+0", off}, R{"Refresh Files", "Ctrl+R", off, false}}},
      {"Window",
       {R{"Next Tab", "Ctrl+Shift+]", off}, R{"Previous Tab", "Ctrl+Shift+[", off},
        R{"Reopen Closed Tab", "Ctrl+Shift+T", off}, R{"Blues", "", off}, R{"Autumn Leaves •", "", on}}},
  };
  for (const Case& c : cases) {
    open(c.menu);
    EXPECT_EQ(rows(), c.rows) << c.menu;
    open(c.menu);  // a second click closes it
    EXPECT_TRUE(rows().empty()) << c.menu << " stayed open";
  }

  open("File");
  const std::vector<Row> file = rows();
  // Fatal on purpose: the next lines index into the list, up to 16, and would read past the end of
  // a shorter one.
  ASSERT_EQ(file.size(), 18u);
  EXPECT_EQ(file[4], (R{"New Folder…", "Ctrl+Shift+N", off, false}));
  EXPECT_EQ(file[16], (R{"Restore Previous Version…", "", off}));
  open("File");

  open("Score");
  hover(Role::Menu, "Measures per Row");
  const std::vector<Row> score = rows();
  // Four items, the submenu's title at index 4, its 17 lines at 5 to 21, then "Score Settings…" at
  // 22, 23 in all. Within the submenu the count n sits at index 5 + n: "4" at 9 and "16" at 21.
  ASSERT_EQ(score.size(), 4u + 1u + 17u + 1u) << "the Score menu with its open submenu";
  EXPECT_EQ(score[4], (R{"Measures per Row >", "", none}));
  EXPECT_EQ(score[5], (R{"Fixed Measures per Row", "", on}));
  EXPECT_EQ(score[9], (R{"4", "", on})) << "the state's bars per row is checked";
  EXPECT_EQ(score[21], (R{"16", "", off}));
  EXPECT_EQ(score[22], (R{"Score Settings…", "Ctrl+,", off}));
}

TEST_F(DrawnMenu, TheZenModeKeyFollowsTheView) {
  MenuState s = everything_allowed();
  // Zen alone would hide the bar and leave no item to look at. With the staff view on as well, the
  // item shows Ctrl+J in place of the Ctrl+M it has over the chord chart.
  s.zen = s.staff_view = true;  // over the staff view the bar stays
  menu.apply_state(s);
  frames();
  open("View");
  const ui::AccessNode* zen = find(Role::MenuItem, "Zen Mode");
  ASSERT_NE(zen, nullptr);
  EXPECT_EQ(zen->shortcut, "Ctrl+J");
  EXPECT_EQ(zen->selected, true);
}

// Needs no window: it walks the menu data directly and writes each separator as "---", which makes
// doubled, leading or trailing ones visible in the list.
TEST(DrawnMenuLines, SeparatorsAreDrawnOnlyBetweenShownLines) {
  native_menu::MenuBar bar = native_menu::build_menu_bar();
  // Captures bar by reference, so each call reflects the changes made to bar further down.
  auto lines = [&](native_menu::MenuId menu) {
    Strings out;
    native_menu::for_each_shown(bar, menu, [&](MenuEntry e) {
      switch (e.kind) {
        case MenuEntry::Kind::Separator: out.push_back("---"); break;
        case MenuEntry::Kind::Item: out.push_back(bar.items[e.index].title); break;
        case MenuEntry::Kind::Tab: out.push_back("tab " + bar.tab_items[e.index].title); break;
      }
    });
    return out;
  };
  // The application menu is reached as the submenu of the main menu's first item.
  const native_menu::MenuId app_menu = bar.items[bar.menus[native_menu::MAIN_MENU].items[0]].submenu;
  // Around "Services" and the two Hide items two separators meet: one is drawn.
  EXPECT_EQ(lines(app_menu),
            (Strings{"About Varnok", "---", "General Settings…", "---", "Hide Varnok", "---", "Quit Varnok"}));
  // The Window menu's own separator waits for the tab items.
  EXPECT_EQ(lines(bar.window_menu), (Strings{"Next Tab", "Previous Tab", "Reopen Closed Tab"}));
  // One tab item is enough to give the separator something below it, so now it is drawn.
  bar.tab_items.push_back(native_menu::add_command_item(app::MenuCommand::select_tab(0), "Blues", {}));
  EXPECT_EQ(lines(bar.window_menu), (Strings{"Next Tab", "Previous Tab", "Reopen Closed Tab", "---", "tab Blues"}));
  // Leading and trailing separators of a menu whose ends are not drawn.
  bar.items[bar.menus[app_menu].items[0]].drawn = false;     // About
  // With the first and last items gone, the separators that followed About and preceded Quit would
  // stand at the ends, so they are dropped. The one between the two remaining items stays.
  bar.items[bar.menus[app_menu].items.back()].drawn = false;  // Quit
  EXPECT_EQ(lines(app_menu), (Strings{"General Settings…", "---", "Hide Varnok"}));
}

TEST_F(DrawnMenu, ClickingAnItemSendsItsCommandOnceAndAsksForAFrame) {
  frames();
  open("File");
  // Forgets the repaints caused by opening the menu, so the count below covers just the click on
  // the item.
  causes.clear();
  click(Role::MenuItem, "Save");
  EXPECT_EQ(received(), Strings{"Save"});
  EXPECT_EQ(std::count(causes.begin(), causes.end(), "menu command"), 1);
  EXPECT_TRUE(rows().empty()) << "choosing an item closes its menu";

  open("Window");
  click(Role::MenuItem, "Autumn Leaves •");
  // The command carries the tab's index from 0, so the second tab is 1.
  EXPECT_EQ(received(), Strings{"SelectTab(1)"});

  open("Score");
  hover(Role::Menu, "Measures per Row");
  click(Role::MenuItem, "16");
  EXPECT_EQ(received(), Strings{"MeasuresPerRow(16)"});

  MenuState s = everything_allowed();
  s.can_undo = false;
  // Applied between frames: the click in open() still aims at the titles drawn earlier, and the
  // menu it opens is already drawn from the new state.
  menu.apply_state(s);
  open("Edit");
  click(Role::MenuItem, "Undo");
  EXPECT_EQ(received(), Strings{}) << "a disabled item sends nothing";
}

// Escape closes an open menu with its submenu, and goes no further.
TEST_F(DrawnMenu, EscapeClosesTheOpenMenu) {
  frames();
  bool escape_reached_editor = false;
  editor = [&](ui::Context& ctx) {
    // Sticky across the frames of one frames() call: once it is true, the || no longer tries to
    // consume the key.
    escape_reached_editor = escape_reached_editor || ctx.input().consume_key(Modifiers::none(), Key::Escape);
  };
  open("Score");
  hover(Role::Menu, "Measures per Row");
  // Makes sure the submenu really was open; otherwise the checks after Escape would pass without
  // testing anything.
  ASSERT_NE(find(Role::MenuItem, "16"), nullptr);
  h.key(Key::Escape, Modifiers::none());
  frames();
  EXPECT_EQ(find(Role::MenuItem, "16"), nullptr);
  EXPECT_TRUE(rows().empty()) << "the menu closed with its submenu";
  EXPECT_FALSE(escape_reached_editor);
  EXPECT_EQ(received(), Strings{});
  // The same key again, now with the menu closed. This also proves that the editor callback can
  // see Escape at all, which gives the earlier EXPECT_FALSE its meaning.
  h.key(Key::Escape, Modifiers::none());
  frames();
  EXPECT_TRUE(escape_reached_editor) << "with no menu open Escape goes on";
}

TEST_F(DrawnMenu, TabsWithTheSameTitleAreTwoItems) {
  MenuState s = everything_allowed();
  // ImGui normally derives a widget's id from its label and hides everything from "##" on. Equal
  // titles would then clash, and "C##m7" would read "C", so both kinds of title are tried here.
  s.tab_titles = {"Untitled", "Untitled", "C##m7"};
  s.active_tab = 0;
  menu.apply_state(s);
  frames();
  open("Window");
  std::vector<const ui::AccessNode*> tabs;
  // find() would return just the first "Untitled", so both are collected here. The pointers lead
  // into nodes and must not be used after the next frames().
  for (const ui::AccessNode& n : nodes) {
    if (n.role == Role::MenuItem && n.label == "Untitled") tabs.push_back(&n);
  }
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_NE(tabs[0]->id, tabs[1]->id);
  EXPECT_EQ(tabs[0]->selected, true);
  EXPECT_EQ(tabs[1]->selected, false);
  // Clicked by position, because click() with this label would hit the first tab.
  h.click(tabs[1]->rect.center());
  frames();
  EXPECT_EQ(received(), Strings{"SelectTab(1)"});
  open("Window");
  click(Role::MenuItem, "C##m7");
  EXPECT_EQ(received(), Strings{"SelectTab(2)"});
}

// What the toolkit and the editor still saw of one key press.
struct Seen {
  bool toolkit = false;
  bool editor = false;
};

TEST_F(DrawnMenu, KeyEquivalentsAreTakenBeforeTheToolkitAndTheEditor) {
  MenuState s = everything_allowed();
  s.can_undo = false;
  menu.apply_state(s);
  struct Case {
    Key key;
    Modifiers mods;
    std::optional<std::string> command;  // none: the press goes on
  };
  const std::vector<Case> cases = {
      {Key::S, kCtrl, "Save"},
      {Key::S, kShiftCtrl, "SaveAs"},
      {Key::Z, kShiftCtrl, "Redo"},
      {Key::Z, kCtrl, std::nullopt},  // Undo is disabled: the editor refuses it itself
      {Key::P, Modifiers::none(), std::nullopt},  // the editor's own P
      {Key::Comma, kCtrl, "GeneralSettings"},     // not "Score Settings…"
      {Key::Equals, kShiftCtrl, "EnlargeVarovi"},
      {Key::Plus, kCtrl, "EnlargeVarovi"},        // also the keypad's plus
      {Key::Minus, kCtrl, "ShrinkVarovi"},        // also the keypad's minus
      {Key::Num0, kCtrl, "ResetZoom"},            // also the keypad's 0
      {Key::RightBracket, kShiftCtrl, "NextTab"},
      {Key::LeftBracket, kShiftCtrl, "PreviousTab"},
      {Key::H, kAltCtrl, std::nullopt},           // "Hide Others" is not drawn
      {Key::M, kCtrl, "ZenMode"},
      {Key::F5, kCtrl, std::nullopt},
  };
  for (const Case& c : cases) {
    Seen seen;
    // Replaced on each pass because it refers to this pass's seen and c. It runs after the bar, so
    // consume_key succeeds just when the bar left the press alone.
    editor = [&](ui::Context& ctx) {
      seen.toolkit = seen.toolkit || ImGui::GetIO().KeysDown[static_cast<int>(c.key)];
      seen.editor = seen.editor || ctx.input().consume_key(c.mods, c.key);
    };
    h.key(c.key, c.mods);
    frames();
    const std::string name(ui::key_name(c.key));
    EXPECT_EQ(received(), c.command ? Strings{*c.command} : Strings{}) << name;
    // Exactly one side handles a press: either the menu sends a command or the editor still finds
    // the key. For Ctrl+Z with Undo disabled, received() is empty and seen.editor is true.
    EXPECT_EQ(seen.editor, !c.command) << name;
    EXPECT_FALSE(seen.toolkit) << name << ": keys reach the toolkit only through a focused text field";
  }
}

TEST_F(DrawnMenu, CopyCutAndPasteKeysTakeTheirClipboardEventAlong) {
  frames();
  bool clipboard_event_left = false;
  editor = [&](ui::Context& ctx) {
    // The take_ calls remove what they find, and the || stops at the first hit. That is enough
    // here, since a single leftover event already fails the test.
    clipboard_event_left = clipboard_event_left || ctx.input().take_copy() || ctx.input().take_cut() ||
                           ctx.input().take_paste().has_value();
  };
  // As the window delivers them: the key press, then the clipboard event.
  h.push(ui::Event::key_press(Key::C, kCtrl));
  // All three pairs are queued before any frame runs, so the bar has to match each clipboard event
  // with its own key press.
  h.push(ui::Event::copy());
  h.push(ui::Event::key_release(Key::C, kCtrl));
  h.push(ui::Event::key_press(Key::X, kCtrl));
  h.push(ui::Event::cut());
  h.push(ui::Event::key_release(Key::X, kCtrl));
  h.push(ui::Event::key_press(Key::V, kCtrl));
  h.push(ui::Event::paste("| C | F |"));
  h.push(ui::Event::key_release(Key::V, kCtrl));
  frames();
  EXPECT_EQ(received(), (Strings{"Copy", "Cut", "Paste"}));
  EXPECT_FALSE(clipboard_event_left) << "the editor would copy, cut or paste a second time";

  // A copy event of its own (the editor's hand-over to a text field) stays.
  h.push(ui::Event::copy());
  frames();
  // The flag was still false after the key presses, so this lone copy event is what raised it.
  EXPECT_TRUE(clipboard_event_left);
  EXPECT_EQ(received(), Strings{});
}

TEST_F(DrawnMenu, ApplicationItemsAboutHideAndQuit) {
  frames();
  open("Varnok");
  click(Role::MenuItem, "About Varnok");
  bool about_shown = false;
  editor = [&](ui::Context& ctx) {
    // The test opens no dialog itself, so a record with this id comes from the menu's About item.
    for (const ui::ModalRecord& m : ctx.modals_this_frame()) about_shown = about_shown || m.id == native_menu::kAboutDialogId;
  };
  frames();
  EXPECT_TRUE(about_shown);
  h.key(Key::Escape, Modifiers::none());
  frames();
  // The frames that handled Escape may still have recorded the dialog before it closed. The flag
  // is reset and fresh frames are drawn to see whether it stays away.
  about_shown = false;
  frames();
  EXPECT_FALSE(about_shown) << "Escape closes the About dialog";

  EXPECT_FALSE(h.viewport().info().minimized);
  h.key(Key::H, kCtrl);
  frames();
  EXPECT_TRUE(h.viewport().info().minimized) << "Hide minimises the window";
  EXPECT_FALSE(h.viewport().closed);
  open("Varnok");
  click(Role::MenuItem, "Quit Varnok");
  EXPECT_TRUE(h.viewport().closed) << "Quit closes the window";
  EXPECT_EQ(received(), Strings{}) << "application items send no command";
}

TEST_F(DrawnMenu, TheBarStaysUsableAboveAnOpenDialog) {
  bool dialog_open = true;
  editor = [&](ui::Context& ctx) {
    // Stands in for an editor with a settings dialog: it shows the dialog on each frame until the
    // dialog asks to be closed, then stops.
    if (!dialog_open) return;
    ui::paint_modal_dim(ctx, ui::Color32::rgba(0, 0, 0, 200));
    const ui::ModalResponse r = ui::show_modal(ctx, "general_settings", {.width = 360}, [] { ImGui::TextUnformatted("Body"); });
    if (r.should_close) dialog_open = false;
  };
  frames();
  open("File");
  EXPECT_TRUE(dialog_open) << "a click on the bar is not a click outside the dialog";
  click(Role::MenuItem, "Save");
  EXPECT_EQ(received(), Strings{"Save"});
  EXPECT_TRUE(dialog_open);
  // Below the bar and outside the dialog. It shows that outside clicks do close it, so surviving
  // the clicks on the bar was no accident.
  h.click({500, 600});  // the backdrop below the bar still closes the dialog
  frames();
  EXPECT_FALSE(dialog_open);
}

TEST_F(DrawnMenu, HiddenInZenModeOverTheChordChartWithItsKeysStillWorking) {
  MenuState s = everything_allowed();
  s.zen = true;
  menu.apply_state(s);
  frames();
  // Height 0 with no titles means that the bar is not drawn at all, yet draw() still runs and
  // takes the key equivalents, as the Ctrl+M press below shows.
  EXPECT_EQ(height, 0.0f);
  EXPECT_TRUE(bar_titles().empty());
  h.key(Key::M, kCtrl);
  frames();
  EXPECT_EQ(received(), Strings{"ZenMode"});

  s.staff_view = true;
  menu.apply_state(s);
  frames();
  EXPECT_EQ(bar_titles().size(), 6u);
  EXPECT_GT(height, 0.0f);
}

TEST_F(DrawnMenu, ARebuiltBarReplacesTheReleasedOne) {
  frames();
  NativeMenu fresh = native_menu::install(h.context(), drawn);
  // Released after the new bar was installed on the same DrawnMenuBar, so releasing the old one
  // must not take the new one down with it.
  menu.release();
  MenuState s = everything_allowed();
  s.tab_titles = {"Solar"};
  s.active_tab = 0;
  fresh.apply_state(s);
  frames();
  open("Window");
  EXPECT_NE(find(Role::MenuItem, "Solar"), nullptr);
  // "Blues" came from the state that SetUp gave the old bar; finding it here would mean the old
  // bar is still being drawn.
  EXPECT_EQ(find(Role::MenuItem, "Blues"), nullptr);
  click(Role::MenuItem, "Solar");
  h.key(Key::S, kCtrl);
  frames();
  Strings got;
  while (auto command = fresh.try_recv()) got.push_back(describe(*command));
  EXPECT_EQ(got, (Strings{"SelectTab(0)", "Save"}));
  // Each NativeMenu has its own queue: both commands went to fresh, and the released one received
  // neither.
  EXPECT_EQ(received(), Strings{});
}

TEST_F(DrawnMenu, AReleasedBarStaysInertAndLeavesItsKeysToTheEditor) {
  frames();
  // Nothing is installed in its place. The bar is still drawn, so its items can be found and
  // clicked below, but clicks send nothing and Ctrl+S passes through to the editor.
  menu.release();
  bool editor_saw = false;
  editor = [&](ui::Context& ctx) { editor_saw = editor_saw || ctx.input().consume_key(kCtrl, Key::S); };
  h.key(Key::S, kCtrl);
  frames();
  EXPECT_TRUE(editor_saw);
  open("File");
  click(Role::MenuItem, "Save");
  EXPECT_EQ(received(), Strings{});
}

}  // namespace
