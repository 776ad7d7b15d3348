// The menu bar as data: menus, items, key equivalents, tags, separators, the
// Window menu's tab items, and the enabled and check state of every item.
//
// A backend shows this model (drawn inside the window, or recorded in tests);
// `NativeMenu` builds it once and keeps it in step with the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_command.h"
#include "native_menu/keys.h"

namespace native_menu {

using ItemId = std::size_t;  // index into MenuBar::items
using MenuId = std::size_t;  // index into MenuBar::menus

inline constexpr MenuId MAIN_MENU = 0;

// What the application menu's own items do. HideOthers and ShowAll (and the
// Services submenu) have no meaning on Linux: they stay in the model but are
// not drawn and never act.
enum class AppAction : std::uint8_t { None, About, Hide, HideOthers, ShowAll, Quit };

struct MenuItem {
  enum class Kind : std::uint8_t { Command, Application, Submenu, Separator };

  Kind kind = Kind::Separator;
  std::string title;
  KeyEquivalent key{};                   // empty: no key equivalent
  app::MenuCommand command{};            // Command items
  std::int64_t tag = 0;                  // Command items; 0 for the others
  AppAction action = AppAction::None;    // Application items
  MenuId submenu = 0;                    // Submenu items
  bool enabled = true;
  bool checked = false;
  bool drawn = true;                     // false: no meaning on Linux
};

struct Menu {
  std::string title;
  std::vector<ItemId> items;
};

struct MenuBar {
  std::vector<MenuItem> items;
  // menus[MAIN_MENU] is the bar itself; its items open the menus "Varnok",
  // "File", "Edit", "Score", "View" and "Window".
  std::vector<Menu> menus;
  MenuId window_menu = 0;
  // The command items in creation order; the per-frame update walks them.
  std::vector<ItemId> command_items;
  // The Window menu's items for the open tabs, shown after its own items.
  std::vector<MenuItem> tab_items;
};

// Builders, as the menus are put together.
MenuId new_menu(MenuBar& bar, std::string title);
MenuItem new_item(std::string title, KeyEquivalent key);
MenuId add_submenu(MenuBar& bar, MenuId parent, std::string title);
MenuItem add_command_item(app::MenuCommand command, std::string title, KeyEquivalent key);
ItemId add_item(MenuBar& bar, MenuId menu, app::MenuCommand command, std::string title, KeyEquivalent key);

// The whole menu bar, every item enabled and unchecked, with no tab items.
MenuBar build_menu_bar();

// The item whose key equivalent the press matches, searched in menu order
// (menu by menu, an item before its submenu), whatever its state: the first
// match owns the key, so "General Settings…" owns Ctrl+, and "Score
// Settings…" only shows it.
std::optional<ItemId> find_key_owner(const MenuBar& bar, const KeyPress& press);

// The item the menu takes a press for: the key's owner when the press holds
// Ctrl and the owner is drawn and enabled. Otherwise the press is not the
// menu's and goes on to the editor's own shortcuts: a disabled item, the
// plain "p" of "Staff view" (the editor's keyboard step handles P itself, and
// never while a text field has focus) and the items with no Linux meaning.
std::optional<ItemId> menu_key_item(const MenuBar& bar, const KeyPress& press);

// The check rule: ShowFileExplorer, StaffView, ZenMode, AlwaysOnTop,
// FixedMeasuresPerRow and MeasuresPerRow(n) follow the state; every other
// command stays unchecked.
bool checked_in(app::MenuCommand command, const app::MenuState& state);

}  // namespace native_menu
