// The one receiver of every command item's choice: it turns the chosen
// item's tag into a `MenuCommand`, sends it over the menu channel and asks for
// a repaint so that the shell's next frame drains it.
#pragma once

#include <cstdint>
#include <functional>

#include "app/menu_command.h"
#include "channel/channel.h"
#include "native_menu/menu_bar.h"

namespace native_menu {

class MenuTarget {
 public:
  MenuTarget(channel::Sender<app::MenuCommand> sender, std::function<void()> request_repaint);

  // A tag that names no command is ignored. When the receiver is gone the
  // command is dropped and no repaint is asked for.
  void action(std::int64_t tag);

 private:
  channel::Sender<app::MenuCommand> sender_;
  std::function<void()> request_repaint_;
};

// What a backend does when the user chooses an item, by a click or by a key
// that `menu_key_item` gave: an enabled command item's tag goes to the target
// (when one is attached); an application item's action is returned for the
// backend to carry out (About, Hide as minimise, Quit). Anything else does
// nothing and gives AppAction::None.
AppAction choose(const MenuItem& item, MenuTarget* target);

}  // namespace native_menu
