// Sections: install · apply_state · release
#include "native_menu/native_menu.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace native_menu {

using app::MenuCommand;
using app::MenuState;

// ---- install ----------------------------------------------------------------

namespace {

// On Linux the thread id equals the process id in the main thread and in no other.
bool on_main_thread() { return gettid() == getpid(); }

[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

}  // namespace

NativeMenu::NativeMenu(std::unique_ptr<MenuBackend> backend, std::shared_ptr<MenuTarget> target,
                       channel::Receiver<MenuCommand> receiver, MenuBar bar)
    : backend_(std::move(backend)), target_(std::move(target)), receiver_(std::move(receiver)), bar_(std::move(bar)) {}

NativeMenu install(std::unique_ptr<MenuBackend> backend, std::function<void()> request_repaint) {
  if (!on_main_thread()) stop("The native menu needs the macOS main thread");
  assert(backend && "install needs a backend to show the menu bar");
  // The sender goes to the target and the receiver to the menu, so a command chosen in the backend
  // crosses the channel and comes out of try_recv().
  auto [sender, receiver] = channel::channel<MenuCommand>();
  auto target = std::make_shared<MenuTarget>(std::move(sender), std::move(request_repaint));
  MenuBar bar = build_menu_bar();
  // The backend is given the local bar and target before both are moved into the NativeMenu below.
  backend->build(bar, target);
  return NativeMenu(std::move(backend), std::move(target), std::move(receiver), std::move(bar));
}

NativeMenu& NativeMenu::operator=(NativeMenu&& other) noexcept {
  if (this != &other) {
    // The old backend is detached while its target and bar still exist; the moves below then
    // replace them. This call can set released_, so that flag must be copied from other
    // afterwards.
    release();
    backend_ = std::move(other.backend_);
    target_ = std::move(other.target_);
    receiver_ = std::move(other.receiver_);
    bar_ = std::move(other.bar_);
    last_ = std::move(other.last_);
    released_ = other.released_;
  }
  return *this;
}

// Does nothing after an explicit release() or a move, since release() returns early when released_
// is set or backend_ is null.
NativeMenu::~NativeMenu() { release(); }

std::optional<MenuCommand> NativeMenu::try_recv() {
  if (!receiver_) return std::nullopt;
  return receiver_->try_recv();
}

// ---- apply_state ------------------------------------------------------------

namespace {

// Auto-hide of the menu bar: in Zen Mode over the chord chart only.
bool hides_menu_bar(const MenuState& s) { return s.zen && !s.staff_view; }

KeyEquivalent zen_key(const MenuState& s) { return KeyEquivalent{s.staff_view ? 'j' : 'm', CTRL}; }

}  // namespace

void NativeMenu::apply_state(MenuState state) {
  if (released_ || !backend_) return;
  if (last_ && *last_ == state) return;
  // The presentation and tab steps read last_ as the state before this one, so it is replaced only
  // after them.
  apply_presentation(state);
  apply_items(state);
  apply_tab_items(state);
  last_ = std::move(state);
}

void NativeMenu::apply_presentation(const MenuState& state) {
  const bool wanted = hides_menu_bar(state);
  // Before the first state the bar counts as visible: a first state that hides it makes one call,
  // any other makes none.
  const bool previous = last_ && hides_menu_bar(*last_);
  if (wanted != previous) backend_->set_menu_bar_hidden(wanted);
}

void NativeMenu::apply_items(const MenuState& state) {
  for (ItemId id : bar_.command_items) {
    // The item in bar_ records what the backend was last told, so it changes together with each
    // call below.
    MenuItem& item = bar_.items[id];
    if (item.command.tag == MenuCommand::ZenMode) {
      const KeyEquivalent key = zen_key(state);
      if (item.key != key) {
        item.key = key;
        backend_->set_key_equivalent(id, key);
      }
    }
    const bool enabled = item.command.enabled_in(state);
    if (item.enabled != enabled) {
      item.enabled = enabled;
      backend_->set_enabled(id, enabled);
    }
    const bool checked = checked_in(item.command, state);
    if (item.checked != checked) {
      item.checked = checked;
      backend_->set_checked(id, checked);
    }
  }
}

void NativeMenu::apply_tab_items(const MenuState& state) {
  // New titles, or the first state even with no tabs, rebuild the whole list; the new items
  // already carry their check marks.
  if (!last_ || last_->tab_titles != state.tab_titles) {
    bar_.tab_items.clear();
    for (std::size_t i = 0; i < state.tab_titles.size(); ++i) {
      MenuItem item = add_command_item(MenuCommand::select_tab(i), state.tab_titles[i], KeyEquivalent{});
      item.checked = i == state.active_tab;
      bar_.tab_items.push_back(std::move(item));
    }
    backend_->rebuild_tab_items(bar_.tab_items);
    return;
  }
  // The titles are unchanged, so items and tabs still match by index. Moving from tab 0 to tab 2
  // makes two calls: 0 unchecked, then 2 checked.
  for (std::size_t i = 0; i < bar_.tab_items.size(); ++i) {
    const bool checked = i == state.active_tab;
    if (bar_.tab_items[i].checked != checked) {
      bar_.tab_items[i].checked = checked;
      backend_->set_tab_checked(i, checked);
    }
  }
}

// ---- release ----------------------------------------------------------------

void NativeMenu::release() {
  if (released_ || !backend_) return;
  released_ = true;
  backend_->release();
  target_.reset();
  receiver_.reset();
  bar_ = MenuBar{};
  last_.reset();
}

}  // namespace native_menu
