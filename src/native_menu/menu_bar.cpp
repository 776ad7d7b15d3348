// Sections: builders · the menus · key owners · check rule
#include "native_menu/menu_bar.h"

#include <utility>

#include "native_menu/tags.h"

namespace native_menu {

using app::MenuCommand;
using Kind = MenuItem::Kind;

// ---- builders ---------------------------------------------------------------

MenuId new_menu(MenuBar& bar, std::string title) {
  // The id is the menu's position. Menus are only ever appended here, so ids handed out earlier
  // stay valid as the vector grows.
  bar.menus.push_back(Menu{std::move(title), {}});
  return bar.menus.size() - 1;
}

// Sets the kind explicitly because a default MenuItem is a separator. Command and submenu builders
// overwrite it afterwards.
MenuItem new_item(std::string title, KeyEquivalent key) {
  MenuItem item;
  item.kind = Kind::Application;
  item.title = std::move(title);
  item.key = key;
  return item;
}

namespace {

// Stores the item in the bar's flat list and its id in the menu. Callers get an id and not a
// reference, since a later push_back may move the items.
ItemId append(MenuBar& bar, MenuId menu, MenuItem item) {
  bar.items.push_back(std::move(item));
  const ItemId id = bar.items.size() - 1;
  bar.menus[menu].items.push_back(id);
  return id;
}

// Kept apart from add_submenu for the Window menu, which exists before its title is put in the
// bar.
ItemId attach_submenu(MenuBar& bar, MenuId parent, std::string title, MenuId submenu) {
  MenuItem item = new_item(std::move(title), KeyEquivalent{});
  item.kind = Kind::Submenu;
  item.submenu = submenu;
  return append(bar, parent, std::move(item));
}

// A default MenuItem is already a separator, and its empty key can't match a press.
void separator(MenuBar& bar, MenuId menu) { append(bar, menu, MenuItem{}); }

ItemId application_item(MenuBar& bar, MenuId menu, std::string title, KeyEquivalent key, AppAction action) {
  MenuItem item = new_item(std::move(title), key);
  item.action = action;
  // Being undrawn also gives up the key: menu_key_item refuses the item, so Ctrl+Alt+H goes on to
  // the editor.
  item.drawn = action != AppAction::HideOthers && action != AppAction::ShowAll;
  return append(bar, menu, std::move(item));
}

constexpr KeyEquivalent NO_KEY{};
constexpr KeyEquivalent ctrl(char key) { return {key, CTRL}; }
constexpr KeyEquivalent shift_ctrl(char key) { return {key, SHIFT_CTRL}; }
constexpr KeyEquivalent alt_ctrl(char key) { return {key, ALT_CTRL}; }

}  // namespace

MenuId add_submenu(MenuBar& bar, MenuId parent, std::string title) {
  // The title is copied here and moved only on the next line, because both the menu and the item
  // that opens it keep one.
  const MenuId submenu = new_menu(bar, title);
  attach_submenu(bar, parent, std::move(title), submenu);
  return submenu;
}

// Only makes the item. It belongs to no menu and isn't listed in command_items until add_item does
// both.
MenuItem add_command_item(MenuCommand command, std::string title, KeyEquivalent key) {
  MenuItem item = new_item(std::move(title), key);
  item.kind = Kind::Command;
  item.command = command;
  item.tag = tag_for(command);
  return item;
}

ItemId add_item(MenuBar& bar, MenuId menu, MenuCommand command, std::string title, KeyEquivalent key) {
  const ItemId id = append(bar, menu, add_command_item(command, std::move(title), key));
  // Application items, submenus and separators never get here, so walking command_items meets
  // commands only.
  bar.command_items.push_back(id);
  return id;
}

// ---- the menus --------------------------------------------------------------

namespace {

void build_application_menu(MenuBar& bar) {
  const MenuId m = add_submenu(bar, MAIN_MENU, "Varnok");
  application_item(bar, m, "About Varnok", NO_KEY, AppAction::About);
  separator(bar, m);
  add_item(bar, m, {MenuCommand::GeneralSettings}, "General Settings…", ctrl(','));
  separator(bar, m);
  add_submenu(bar, m, "Services");
  // back() is the Services item only because nothing has been appended to this menu since
  // add_submenu. The separators on both sides of it then collapse into one when the menu is shown.
  bar.items[bar.menus[m].items.back()].drawn = false;  // no services menu on Linux
  separator(bar, m);
  application_item(bar, m, "Hide Varnok", ctrl('h'), AppAction::Hide);
  application_item(bar, m, "Hide Others", alt_ctrl('h'), AppAction::HideOthers);
  application_item(bar, m, "Show All", NO_KEY, AppAction::ShowAll);
  separator(bar, m);
  application_item(bar, m, "Quit Varnok", ctrl('q'), AppAction::Quit);
}

void build_file_menu(MenuBar& bar) {
  const MenuId m = add_submenu(bar, MAIN_MENU, "File");
  add_item(bar, m, {MenuCommand::NewFile}, "New File", ctrl('n'));
  add_item(bar, m, {MenuCommand::NewTab}, "New Tab", ctrl('t'));
  add_item(bar, m, {MenuCommand::OpenFile}, "Open File…", ctrl('o'));
  add_item(bar, m, {MenuCommand::ImportMusicFile}, "Import Music File…", ctrl('i'));
  add_item(bar, m, {MenuCommand::NewFolder}, "New Folder…", shift_ctrl('n'));
  separator(bar, m);
  add_item(bar, m, {MenuCommand::Save}, "Save", ctrl('s'));
  add_item(bar, m, {MenuCommand::NewFromTemplate}, "New from Template…", NO_KEY);
  add_item(bar, m, {MenuCommand::TypeVarovi}, "Type Vozudi…", NO_KEY);
  add_item(bar, m, {MenuCommand::DuplicateMeasures}, "Duplicate Measures", ctrl('d'));
  add_item(bar, m, {MenuCommand::RepertoireHistory}, "Repertoire & History…", ctrl('k'));
  add_item(bar, m, {MenuCommand::ExportPdf}, "Export PDF…", NO_KEY);
  add_item(bar, m, {MenuCommand::ExportMusicXml}, "Export MusicXML…", NO_KEY);
  add_item(bar, m, {MenuCommand::ExportMidi}, "Export MIDI…", NO_KEY);
  add_item(bar, m, {MenuCommand::Print}, "Print…", ctrl('p'));
  add_item(bar, m, {MenuCommand::ShareScore}, "Share Score…", NO_KEY);
  add_item(bar, m, {MenuCommand::SaveAs}, "Save As…", shift_ctrl('s'));
  add_item(bar, m, {MenuCommand::RestorePreviousVersion}, "Restore Previous Version…", NO_KEY);
  separator(bar, m);
  add_item(bar, m, {MenuCommand::CloseTab}, "Close Tab", ctrl('w'));
}

void build_edit_menu(MenuBar& bar) {
  const MenuId m = add_submenu(bar, MAIN_MENU, "Edit");
  add_item(bar, m, {MenuCommand::Undo}, "Undo", ctrl('z'));
  add_item(bar, m, {MenuCommand::Redo}, "Redo", shift_ctrl('z'));
  separator(bar, m);
  add_item(bar, m, {MenuCommand::Cut}, "Cut", ctrl('x'));
  add_item(bar, m, {MenuCommand::Copy}, "Copy", ctrl('c'));
  add_item(bar, m, {MenuCommand::Paste}, "Paste", ctrl('v'));
  add_item(bar, m, {MenuCommand::SelectAll}, "Select All", ctrl('a'));
  separator(bar, m);
  add_item(bar, m, {MenuCommand::CopyChartAsText}, "Copy Chart as Text", shift_ctrl('c'));
}

void build_score_menu(MenuBar& bar) {
  const MenuId m = add_submenu(bar, MAIN_MENU, "Score");
  add_item(bar, m, {MenuCommand::AddMeasure}, "Add Measure", NO_KEY);
  add_item(bar, m, {MenuCommand::AddStaff}, "Add staff", NO_KEY);
  add_item(bar, m, {MenuCommand::EditSection}, "Edit section…", NO_KEY);
  add_item(bar, m, {MenuCommand::EditTitle}, "Edit Title…", NO_KEY);
  separator(bar, m);
  const MenuId per_row = add_submenu(bar, m, "Measures per Row");
  add_item(bar, per_row, {MenuCommand::FixedMeasuresPerRow}, "Fixed Measures per Row", NO_KEY);
  separator(bar, per_row);
  // to_string takes n as an int, so the titles are the numbers "1" to "16" and not characters.
  // Each row carries its own count, which checked_in compares with the state.
  for (std::uint8_t n = 1; n <= 16; ++n) {
    add_item(bar, per_row, MenuCommand::measures_per_row(n), std::to_string(n), NO_KEY);
  }
  // The same key as "General Settings…", which comes first and owns it.
  add_item(bar, m, {MenuCommand::ChartSettings}, "Score Settings…", ctrl(','));
}

void build_view_menu(MenuBar& bar) {
  const MenuId m = add_submenu(bar, MAIN_MENU, "View");
  add_item(bar, m, {MenuCommand::StaffView}, "Staff view", KeyEquivalent{'p', PLAIN});
  add_item(bar, m, {MenuCommand::ShowFileExplorer}, "Show File Explorer", ctrl('b'));
  add_item(bar, m, {MenuCommand::ZenMode}, "Zen Mode", ctrl('m'));
  add_item(bar, m, {MenuCommand::AlwaysOnTop}, "Always on Top", NO_KEY);
  separator(bar, m);
  // Declared without Shift, which is what lets `matches` also accept Ctrl+Shift+= for it.
  add_item(bar, m, {MenuCommand::EnlargeVarovi}, "Enlarge Vozudi", ctrl('+'));
  add_item(bar, m, {MenuCommand::ShrinkVarovi}, "Shrink Vozudi", ctrl('-'));
  add_item(bar, m, {MenuCommand::ResetZoom}, "Reset Zoom", ctrl('0'));
  separator(bar, m);
  add_item(bar, m, {MenuCommand::RefreshFiles}, "Refresh Files", ctrl('r'));
}

void build_window_menu(MenuBar& bar) {
  // The menu was created in build_menu_bar; this step only gives it a title in the bar, after the
  // other menus.
  const MenuId m = bar.window_menu;
  attach_submenu(bar, MAIN_MENU, "Window", m);
  add_item(bar, m, {MenuCommand::NextTab}, "Next Tab", shift_ctrl(']'));
  add_item(bar, m, {MenuCommand::PreviousTab}, "Previous Tab", shift_ctrl('['));
  add_item(bar, m, {MenuCommand::ReopenClosedTab}, "Reopen Closed Tab", shift_ctrl('t'));
  // Divides the menu's own items from the tabs. With no tabs open it isn't shown, because
  // for_each_shown emits a separator only when another line follows.
  separator(bar, m);
}

}  // namespace

MenuBar build_menu_bar() {
  MenuBar bar;
  // Must be the first menu created, because MAIN_MENU is index 0 and every builder below attaches
  // to it.
  new_menu(bar, "Varnok");
  bar.window_menu = new_menu(bar, "Window");
  // The order of these calls is the order of the titles in the bar and also the order in which
  // keys are searched. Moving the Score menu ahead of this one would hand Ctrl+, to "Score
  // Settings…".
  build_application_menu(bar);
  build_file_menu(bar);
  build_edit_menu(bar);
  build_score_menu(bar);
  build_view_menu(bar);
  build_window_menu(bar);
  return bar;
}

// ---- key owners -------------------------------------------------------------

namespace {

// Searches depth first and stops at the first match, even a disabled or undrawn item. The
// recursion ends because no menu is attached beneath itself.
std::optional<ItemId> find_in(const MenuBar& bar, MenuId menu, const KeyPress& press) {
  for (ItemId id : bar.menus[menu].items) {
    const MenuItem& item = bar.items[id];
    if (matches(item.key, press)) return id;
    if (item.kind == Kind::Submenu) {
      if (auto found = find_in(bar, item.submenu, press)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ItemId> find_key_owner(const MenuBar& bar, const KeyPress& press) {
  // A default MenuBar has no menus, so there would be no MAIN_MENU to index.
  if (bar.menus.empty()) return std::nullopt;
  return find_in(bar, MAIN_MENU, press);
}

std::optional<ItemId> menu_key_item(const MenuBar& bar, const KeyPress& press) {
  if (!press.modifiers.ctrl) return std::nullopt;
  const auto owner = find_key_owner(bar, press);
  if (!owner) return std::nullopt;
  const MenuItem& item = bar.items[*owner];
  // A refused owner ends the matter; the search doesn't go on to a later item with the same key.
  // With "General Settings…" disabled, Ctrl+, yields nothing even though "Score Settings…" is
  // enabled.
  if (!item.drawn || !item.enabled) return std::nullopt;
  return owner;
}

// ---- check rule -------------------------------------------------------------

bool checked_in(MenuCommand command, const app::MenuState& s) {
  // This tag is the command's own kind, not the number kept in MenuItem::tag.
  switch (command.tag) {
    case MenuCommand::ShowFileExplorer: return s.explorer_visible;
    case MenuCommand::StaffView: return s.staff_view;
    case MenuCommand::ZenMode: return s.zen;
    case MenuCommand::AlwaysOnTop: return s.always_on_top;
    case MenuCommand::FixedMeasuresPerRow: return s.fixed_per_row;
    // With bars_per_row at 4, only the row built by measures_per_row(4) is checked. The "Fixed
    // Measures per Row" check is decided separately, so both can show at once.
    case MenuCommand::MeasuresPerRow: return command.bars_per_row() == s.bars_per_row;
    default: return false;
  }
}

}  // namespace native_menu
