/*
 * A menu backend that draws nothing: each call is written down as text and then applied to a copy
 * of the bar. Recording's click, click_tab and press play the user on that copy and reach the menu
 * through the target that build handed over. build must therefore come first, and after release
 * the target is null.
 */
#include "native_menu/recording_backend.h"

#include <cassert>
#include <utility>

namespace native_menu::test_support {

// Only these two commands show their payload: SelectTab with payload 1 reads "SelectTab(1)", while
// Save reads just "Save".
std::string describe(app::MenuCommand command) {
  std::string text(command.name());
  if (command.tag == app::MenuCommand::MeasuresPerRow || command.tag == app::MenuCommand::SelectTab) {
    text += '(';
    text += std::to_string(command.payload);
    text += ')';
  }
  return text;
}

namespace {

const char* on_off(bool value) { return value ? "on" : "off"; }

}  // namespace

// Hands the list over and leaves an empty one behind, so the next call returns only later entries.
std::vector<std::string> Recording::take_calls() { return std::exchange(calls, {}); }

// The command must belong to an item; the final return only matters where assert is compiled out.
ItemId Recording::item_of(app::MenuCommand command) const {
  for (ItemId id : shown.command_items) {
    if (shown.items[id].command == command) return id;
  }
  assert(false && "no menu item sends this command");
  return 0;
}

void Recording::click(ItemId id) {
  // choose returns an application action instead of performing it, so Quit is merely noted and the
  // test goes on.
  const AppAction action = choose(shown.items[id], target.get());
  if (action != AppAction::None) app_actions.push_back(action);
}

void Recording::click_tab(std::size_t index) {
  assert(index < shown.tab_items.size() && "no tab item at this index");
  choose(shown.tab_items[index], target.get());
}

// Goes through click once the item is found, so a key and a click follow the same path.
bool Recording::press(KeyPress key) {
  const auto id = menu_key_item(shown, key);
  if (!id) return false;
  click(*id);
  return true;
}

void RecordingBackend::build(const MenuBar& bar, std::shared_ptr<MenuTarget> target) {
  r_->calls.push_back("build");
  r_->shown = bar;
  r_->target = std::move(target);
}

void RecordingBackend::set_enabled(ItemId item, bool enabled) {
  r_->calls.push_back("set_enabled " + describe(r_->shown.items[item].command) + " " + on_off(enabled));
  r_->shown.items[item].enabled = enabled;
}

void RecordingBackend::set_checked(ItemId item, bool checked) {
  r_->calls.push_back("set_checked " + describe(r_->shown.items[item].command) + " " + on_off(checked));
  r_->shown.items[item].checked = checked;
}

void RecordingBackend::set_key_equivalent(ItemId item, KeyEquivalent key) {
  r_->calls.push_back("set_key_equivalent " + describe(r_->shown.items[item].command) + " " + label(key));
  r_->shown.items[item].key = key;
}

void RecordingBackend::rebuild_tab_items(const std::vector<MenuItem>& tab_items) {
  std::string call = "rebuild_tab_items";
  for (const MenuItem& item : tab_items) {
    call += " \"" + item.title + "\"";
    if (item.checked) call += " checked";
  }
  r_->calls.push_back(call);
  r_->shown.tab_items = tab_items;
}

// The index refers to the list last given to rebuild_tab_items and must lie within it.
void RecordingBackend::set_tab_checked(std::size_t index, bool checked) {
  r_->calls.push_back("set_tab_checked " + std::to_string(index) + " " + on_off(checked));
  r_->shown.tab_items[index].checked = checked;
}

void RecordingBackend::set_menu_bar_hidden(bool hidden) {
  r_->calls.push_back(std::string("set_menu_bar_hidden ") + on_off(hidden));
  r_->menu_bar_hidden = hidden;
}

void RecordingBackend::release() {
  r_->calls.push_back("release");
  // Drops only this reference, so a test holding its own keeps the target alive. The copy of the
  // bar stays and can still be clicked.
  r_->target.reset();
}

}  // namespace native_menu::test_support
