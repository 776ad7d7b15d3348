// The menu bar drawn inside the window with the UI toolkit: the menus across
// the top of the window, each item with its key equivalent ("Ctrl+S"), check
// mark and enabled state, and the Window menu's tab items.
//
//   native_menu::DrawnMenuBar drawn(ctx);            // once the window's context exists
//   native_menu::NativeMenu menu = native_menu::install(ctx, drawn);
//   ...each frame, first: float top = drawn.draw(ctx);   // the content starts `top` points down
//
// Key equivalents are taken from each frame's events before the toolkit and
// the views see them: a press with Ctrl held that an enabled, drawn item owns
// (`menu_key_item`) chooses that item and is removed, together with the copy,
// cut or paste event the window attached to it, so no key acts twice. Every
// other event goes on to the editor's own shortcuts.
//
// Application items: "About Varnok" shows a small dialog, "Hide Varnok"
// minimises the window, "Quit Varnok" closes it. Items with no meaning here
// stay in the model and are not drawn; separators left next to each other
// (or at either end of a menu) by them are drawn once or not at all.
//
// While the editor is in Zen Mode over the chord chart the bar is hidden; its
// key equivalents keep working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "native_menu/backend.h"
#include "native_menu/keys.h"
#include "native_menu/menu_bar.h"
#include "native_menu/native_menu.h"
#include "ui/context.h"

namespace native_menu {

inline constexpr std::string_view kAboutDialogId = "about_varnok";

class DrawnMenuBar {
 public:
  // Takes the key equivalents from the context's frames from now on; the bar
  // must not outlive the context.
  explicit DrawnMenuBar(ui::Context& ctx);
  ~DrawnMenuBar();
  DrawnMenuBar(const DrawnMenuBar&) = delete;
  DrawnMenuBar& operator=(const DrawnMenuBar&) = delete;

  // A backend that shows its bar here. The bar built last is the one drawn:
  // after a sign-out the new menu's bar replaces the old one, which its
  // release leaves inert.
  std::unique_ptr<MenuBackend> backend();

  // Draws the bar (nothing while it is hidden) and the About dialog, and
  // carries out the application items chosen by key since the last frame.
  // Returns the height the bar covers at the top of the window.
  float draw(ui::Context& ctx);

  struct State;  // shared with the backends; defined in drawn_menu.cpp

 private:
  ui::Context* ctx_;
  std::shared_ptr<State> state_;
};

// Installs the menu with a backend of `drawn`; each command chosen asks the
// context for a repaint.
NativeMenu install(ui::Context& ctx, DrawnMenuBar& drawn);

// The press a key equivalent is matched against: the key as the character on
// it without Shift ('s', ',', '=', ']'); the keypad's plus, minus and 0 count
// as '+', '-' and '0'. None for a release or a key no item can have.
std::optional<KeyPress> key_press(const ui::Event& event);

// One line of an open menu: an item of the bar, a tab item of the Window menu,
// or a separator.
struct MenuEntry {
  enum class Kind : std::uint8_t { Item, Tab, Separator };
  Kind kind = Kind::Item;
  std::size_t index = 0;  // ItemId, or the tab item's index
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// Calls `visit(MenuEntry)` for each line `menu` shows, in order: its drawn
// items, then (for the Window menu) the tab items, with a separator only
// between two shown lines and never two in a row.
template <class F>
void for_each_shown(const MenuBar& bar, MenuId menu, F&& visit) {
  bool separator_due = false, any_shown = false;
  auto show = [&](MenuEntry entry) {
    if (separator_due) visit(MenuEntry{MenuEntry::Kind::Separator, 0});
    separator_due = false;
    any_shown = true;
    visit(entry);
  };
  for (ItemId id : bar.menus[menu].items) {
    const MenuItem& item = bar.items[id];
    if (!item.drawn) continue;
    if (item.kind == MenuItem::Kind::Separator) {
      separator_due = any_shown;
      continue;
    }
    show(MenuEntry{MenuEntry::Kind::Item, id});
  }
  if (menu != bar.window_menu) return;
  for (std::size_t i = 0; i < bar.tab_items.size(); ++i) show(MenuEntry{MenuEntry::Kind::Tab, i});
}

}  // namespace native_menu
