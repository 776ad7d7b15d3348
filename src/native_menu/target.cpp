/*
 * Carries a chosen menu item to its effect: choose() filters and routes it by kind, and a command
 * item's tag then passes through action() into the channel.
 */
#include "native_menu/target.h"

#include <utility>

#include "native_menu/tags.h"

namespace native_menu {

MenuTarget::MenuTarget(channel::Sender<app::MenuCommand> sender, std::function<void()> request_repaint)
    : sender_(std::move(sender)), request_repaint_(std::move(request_repaint)) {}

void MenuTarget::action(std::int64_t tag) {
  const auto command = command_for_tag(tag);
  if (!command) return;
  if (!sender_.send(*command)) return;
  // Called after the send, so the frame it brings about finds the command waiting; an empty
  // function is skipped.
  if (request_repaint_) request_repaint_();
}

AppAction choose(const MenuItem& item, MenuTarget* target) {
  if (!item.enabled || !item.drawn) return AppAction::None;
  switch (item.kind) {
    case MenuItem::Kind::Command:
      if (target) target->action(item.tag);
      return AppAction::None;
    case MenuItem::Kind::Application:
      return item.action;
    default:
      return AppAction::None;
  }
}

}  // namespace native_menu
