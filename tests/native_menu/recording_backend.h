// A menu backend that records every call it gets and keeps the bar as it
// would show it, and that can play the user: click items, press keys.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/menu_command.h"
#include "native_menu/backend.h"

namespace native_menu::test_support {

// "Undo", "MeasuresPerRow(3)", "SelectTab(2)".
std::string describe(app::MenuCommand command);

struct Recording {
  std::vector<std::string> calls;
  MenuBar shown;
  bool menu_bar_hidden = false;
  std::shared_ptr<MenuTarget> target;   // null once released
  std::vector<AppAction> app_actions;   // application items carried out

  // The calls since the last take.
  std::vector<std::string> take_calls();

  ItemId item_of(app::MenuCommand command) const;
  const MenuItem& item(app::MenuCommand command) const { return shown.items[item_of(command)]; }

  // A click on an item, or on the Window menu's tab item at `index`.
  void click(ItemId item);
  void click_tab(std::size_t index);
  // A key press reaching the window; true when the menu took it.
  bool press(KeyPress press);
};

class RecordingBackend final : public MenuBackend {
 public:
  explicit RecordingBackend(std::shared_ptr<Recording> recording) : r_(std::move(recording)) {}

  void build(const MenuBar& bar, std::shared_ptr<MenuTarget> target) override;
  void set_enabled(ItemId item, bool enabled) override;
  void set_checked(ItemId item, bool checked) override;
  void set_key_equivalent(ItemId item, KeyEquivalent key) override;
  void rebuild_tab_items(const std::vector<MenuItem>& tab_items) override;
  void set_tab_checked(std::size_t index, bool checked) override;
  void set_menu_bar_hidden(bool hidden) override;
  void release() override;

 private:
  std::shared_ptr<Recording> r_;
};

}  // namespace native_menu::test_support
