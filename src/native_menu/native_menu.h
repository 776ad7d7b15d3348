// The menu bar of the window: built once (and again after a sign-out), kept
// in step with the editor's `MenuState` once per frame, and turning chosen
// items into `MenuCommand` values that the shell drains each frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/menu_command.h"
#include "native_menu/backend.h"
#include "channel/channel.h"
#include "native_menu/menu_bar.h"
#include "native_menu/target.h"

namespace native_menu {

class NativeMenu {
 public:
  NativeMenu(NativeMenu&&) noexcept = default;
  NativeMenu& operator=(NativeMenu&& other) noexcept;
  NativeMenu(const NativeMenu&) = delete;
  NativeMenu& operator=(const NativeMenu&) = delete;
  ~NativeMenu();

  // The per-frame update; a state equal to the last applied one changes
  // nothing and reaches no backend.
  void apply_state(app::MenuState state);
  // Detaches the items, closes the channel and drops the last state. The
  // backend keeps showing the bar (inert) until the menu is dropped.
  void release();

  // The oldest command chosen and not yet taken, without blocking.
  std::optional<app::MenuCommand> try_recv();

  const MenuBar& bar() const { return bar_; }

 private:
  friend NativeMenu install(std::unique_ptr<MenuBackend> backend, std::function<void()> request_repaint);
  NativeMenu(std::unique_ptr<MenuBackend> backend, std::shared_ptr<MenuTarget> target,
             channel::Receiver<app::MenuCommand> receiver, MenuBar bar);

  void apply_presentation(const app::MenuState& state);
  void apply_items(const app::MenuState& state);
  void apply_tab_items(const app::MenuState& state);

  std::unique_ptr<MenuBackend> backend_;
  std::shared_ptr<MenuTarget> target_;
  std::optional<channel::Receiver<app::MenuCommand>> receiver_;
  MenuBar bar_;
  std::optional<app::MenuState> last_;
  bool released_ = false;
};

// Builds the menu bar into the backend (which then shows it) and returns the
// menu. `request_repaint` is called after each command sent, so the next
// frame runs and drains it. Must run on the process's main thread; anywhere
// else it stops the program.
NativeMenu install(std::unique_ptr<MenuBackend> backend, std::function<void()> request_repaint);

}  // namespace native_menu
