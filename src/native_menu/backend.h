// What the menu model needs of whatever shows the menu bar: the in-window
// menu bar drawn with the UI toolkit, or a recording for tests.
//
// The model sends only changes: a call means the item's shown state differs
// from what the backend had.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "native_menu/keys.h"
#include "native_menu/menu_bar.h"
#include "native_menu/target.h"

namespace native_menu {

class MenuBackend {
 public:
  virtual ~MenuBackend() = default;

  // The whole menu bar, which becomes the one shown; every command item's
  // choice goes to `target` until `release`.
  virtual void build(const MenuBar& bar, std::shared_ptr<MenuTarget> target) = 0;
  virtual void set_enabled(ItemId item, bool enabled) = 0;
  virtual void set_checked(ItemId item, bool checked) = 0;
  virtual void set_key_equivalent(ItemId item, KeyEquivalent key) = 0;
  // Replaces every tab item of the Window menu.
  virtual void rebuild_tab_items(const std::vector<MenuItem>& tab_items) = 0;
  virtual void set_tab_checked(std::size_t index, bool checked) = 0;
  // The bar's auto-hide: hidden in Zen Mode over the chord chart. Key
  // equivalents keep working while it is hidden.
  virtual void set_menu_bar_hidden(bool hidden) = 0;
  // Detaches every item from the target: choosing one does nothing any more.
  virtual void release() = 0;
};

}  // namespace native_menu
