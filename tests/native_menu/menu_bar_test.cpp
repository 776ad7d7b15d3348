/*
 * Checks the bar that build_menu_bar returns in three ways: the whole tree as text against a
 * fixture, the item that owns each key press, and the presses the menu takes for itself. The dump
 * helpers start at MAIN_MENU and follow item ids into bar.items and submenu ids into bar.menus,
 * calling each other for every level. Owning a key and taking it are tested apart, because an item
 * can own a key that the menu leaves to the editor.
 */
#include "native_menu/menu_bar.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "native_menu/recording_backend.h"

namespace {

using namespace native_menu;
using Kind = MenuItem::Kind;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new action here. The "?" is reached only by a value outside the listed ones.
const char* action_name(AppAction action) {
  switch (action) {
    case AppAction::None: return "None";
    case AppAction::About: return "About";
    case AppAction::Hide: return "Hide";
    case AppAction::HideOthers: return "HideOthers";
    case AppAction::ShowAll: return "ShowAll";
    case AppAction::Quit: return "Quit";
  }
  return "?";
}

// Declared ahead because dump_menu and dump_item call each other.
void dump_item(const MenuBar& bar, const MenuItem& item, int depth, std::string& out);

void dump_menu(const MenuBar& bar, MenuId menu, int depth, std::string& out) {
  for (ItemId id : bar.menus[menu].items) dump_item(bar, bar.items[id], depth, out);
  // Tab items are held in their own list and not among the ids of the window menu, so they are
  // added after its fixed items.
  if (menu == bar.window_menu) {
    for (const MenuItem& item : bar.tab_items) dump_item(bar, item, depth, out);
  }
}

void dump_item(const MenuBar& bar, const MenuItem& item, int depth, std::string& out) {
  out.append(2 * depth, ' ');
  if (item.kind == Kind::Separator) {
    out += "separator\n";
    return;
  }
  out += "\"" + item.title + "\"";
  if (item.kind == Kind::Submenu) out += " > menu \"" + bar.menus[item.submenu].title + "\"";
  if (!item.key.empty()) out += "  " + label(item.key);
  if (item.kind == Kind::Command) out += "  tag " + std::to_string(item.tag) + "  " + test_support::describe(item.command);
  if (item.kind == Kind::Application) out += std::string("  application ") + action_name(item.action);
  // These three flags are written only when they differ from the usual drawn, enabled and
  // unchecked item, which keeps the fixture short and makes exceptions stand out.
  if (!item.drawn) out += "  not drawn";
  if (!item.enabled) out += "  disabled";
  if (item.checked) out += "  checked";
  out += "\n";
  if (item.kind == Kind::Submenu) dump_menu(bar, item.submenu, depth + 1, out);
}

std::string dump(const MenuBar& bar) {
  std::string out = "menu bar \"" + bar.menus[MAIN_MENU].title + "\"\n";
  dump_menu(bar, MAIN_MENU, 1, out);
  return out;
}

std::string read_fixture(const std::string& name) {
  // Binary mode keeps the line endings as stored, since dump writes a bare '\n'. A file that can't
  // be opened yields an empty string, which the caller has to check for.
  std::ifstream in(std::string(VARNOK_SOURCE_DIR) + "/tests/fixtures/native_menu/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MenuBar, DumpMatchesTheMenusTitlesAndKeys) {
  const std::string expected = read_fixture("menu_bar.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(dump(build_menu_bar()), expected);
}

// Turns the owner's id into its title, so the expected values don't depend on how items are
// numbered.
std::optional<std::string> owner_title(const MenuBar& bar, KeyPress press) {
  const auto id = find_key_owner(bar, press);
  if (!id) return std::nullopt;
  return bar.items[*id].title;
}

TEST(MenuBar, EachKeyHasOneOwnerTheFirstInMenuOrder) {
  struct Case {
    KeyPress press;
    std::optional<std::string> owner;
  };
  const Modifiers shift{.shift = true};
  const Modifiers alt{.alt = true};
  // Both ways of typing "+" lead to the same item. Ctrl+J has no owner in a freshly built bar,
  // where Zen Mode holds Ctrl+M; the key moves only when a state with the staff view is applied.
  const Case cases[] = {
      {{',', CTRL}, "General Settings…"},  // before "Score Settings…", which shows the same key
      {{'z', CTRL}, "Undo"},
      {{'z', SHIFT_CTRL}, "Redo"},
      {{'c', CTRL}, "Copy"},
      {{'c', SHIFT_CTRL}, "Copy Chart as Text"},
      {{'n', CTRL}, "New File"},
      {{'n', SHIFT_CTRL}, "New Folder…"},
      {{'t', SHIFT_CTRL}, "Reopen Closed Tab"},
      {{'p', CTRL}, "Print…"},
      {{'p', PLAIN}, "Staff view"},
      {{'p', shift}, std::nullopt},
      {{'=', SHIFT_CTRL}, "Enlarge Vozudi"},
      {{'+', CTRL}, "Enlarge Vozudi"},
      {{'=', CTRL}, std::nullopt},
      {{'-', CTRL}, "Shrink Vozudi"},
      {{'0', CTRL}, "Reset Zoom"},
      {{']', SHIFT_CTRL}, "Next Tab"},
      {{'[', SHIFT_CTRL}, "Previous Tab"},
      {{']', CTRL}, std::nullopt},
      {{'m', CTRL}, "Zen Mode"},
      {{'j', CTRL}, std::nullopt},
      {{'h', CTRL}, "Hide Varnok"},
      {{'h', ALT_CTRL}, "Hide Others"},
      {{'q', CTRL}, "Quit Varnok"},
      {{'z', alt}, std::nullopt},
      {{'z', ALT_CTRL}, std::nullopt},
      {{'y', CTRL}, std::nullopt},
      {{'\t', CTRL}, std::nullopt},
  };
  const MenuBar bar = build_menu_bar();
  for (const Case& c : cases) {
    EXPECT_EQ(owner_title(bar, c.press), c.owner) << "'" << c.press.key << "' ctrl " << c.press.modifiers.ctrl
                                                  << " shift " << c.press.modifiers.shift;
  }
}

TEST(MenuBar, MenuTakesOnlyCtrlKeysOfDrawnEnabledItems) {
  MenuBar bar = build_menu_bar();
  EXPECT_FALSE(menu_key_item(bar, {'p', PLAIN})) << "plain P is the editor's shortcut";
  EXPECT_FALSE(menu_key_item(bar, {'h', ALT_CTRL})) << "Hide Others has no meaning here";
  ASSERT_TRUE(menu_key_item(bar, {'h', CTRL}));
  const auto undo = menu_key_item(bar, {'z', CTRL});
  ASSERT_TRUE(undo);
  // Only this flag changes between the lookups, so it alone makes menu_key_item refuse Ctrl+Z.
  // find_key_owner ignores the flag, so the key doesn't pass to another item.
  bar.items[*undo].enabled = false;
  EXPECT_FALSE(menu_key_item(bar, {'z', CTRL})) << "a disabled item leaves its key to the editor";
  EXPECT_EQ(owner_title(bar, {'z', CTRL}), "Undo") << "but still owns it";
}

}  // namespace
