// Sections: state and backend · key equivalents · drawing · install
#include "native_menu/drawn_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/modal.h"
#include "ui/widgets.h"

#ifndef VARNOK_VERSION
// A build may define its own value, but it has to be a quoted string literal: about_dialog joins
// it to "Version " at compile time, so the fallback reads "Version 0".
#define VARNOK_VERSION "0"
#endif

namespace native_menu {

// ---- state and backend ------------------------------------------------------

namespace {

// One built bar as it is shown.
struct Shown {
  // A copy of the bar given to build, so later changes to the model show up only through the
  // backend's setters.
  MenuBar bar;
  std::vector<std::string> key_labels;  // per item of bar.items, kept with the keys
  std::shared_ptr<MenuTarget> target;   // null once released: the items do nothing
  bool hidden = false;
};

// Formats the labels once per built bar instead of on each frame. Entry i belongs to bar.items[i],
// so the two lists must keep the same length and order.
std::vector<std::string> key_labels_of(const MenuBar& bar) {
  std::vector<std::string> labels;
  labels.reserve(bar.items.size());
  for (const MenuItem& item : bar.items) labels.push_back(label(item.key));
  return labels;
}

}  // namespace

// Owned jointly by the DrawnMenuBar, the input filter's closure and each backend, so a backend
// that outlives the DrawnMenuBar still has valid state to write to.
struct DrawnMenuBar::State {
  // Null until a backend builds its bar; both the key filter and draw check for that.
  std::shared_ptr<Shown> current;
  std::vector<AppAction> pending;  // chosen by key, carried out in the next draw
  bool about_open = false;
};

namespace {

// Holds its own bar in shown_ as well as the shared state. Once another backend has built, this
// one goes on changing its own bar, and the bar on screen is left alone.
class DrawnBackend final : public MenuBackend {
 public:
  explicit DrawnBackend(std::shared_ptr<DrawnMenuBar::State> state) : state_(std::move(state)) {}

  // Puts the new bar in place of whichever was current. The labels are made from the same `bar`
  // that is copied, so they start in step with its items.
  void build(const MenuBar& bar, std::shared_ptr<MenuTarget> target) override {
    shown_ = std::make_shared<Shown>(Shown{bar, key_labels_of(bar), std::move(target), false});
    state_->current = shown_;
  }
  void set_enabled(ItemId item, bool enabled) override { shown().bar.items[item].enabled = enabled; }
  void set_checked(ItemId item, bool checked) override { shown().bar.items[item].checked = checked; }
  // Key and label change together: presses are matched against the item's key while drawing reads
  // key_labels, so updating only one would show a key the item doesn't answer to.
  void set_key_equivalent(ItemId item, KeyEquivalent key) override {
    shown().bar.items[item].key = key;
    shown().key_labels[item] = label(key);
  }
  void rebuild_tab_items(const std::vector<MenuItem>& tab_items) override { shown().bar.tab_items = tab_items; }
  void set_tab_checked(std::size_t index, bool checked) override { shown().bar.tab_items[index].checked = checked; }
  void set_menu_bar_hidden(bool hidden) override { shown().hidden = hidden; }
  // Does nothing when no bar was built. Otherwise only the target goes: the bar stays current and
  // is still drawn until another build replaces it.
  void release() override {
    if (shown_) shown_->target.reset();
  }

 private:
  Shown& shown() {
    IM_ASSERT(shown_ && "the menu backend was used before its bar was built");
    return *shown_;
  }

  std::shared_ptr<DrawnMenuBar::State> state_;
  std::shared_ptr<Shown> shown_;
};

}  // namespace

// ---- key equivalents --------------------------------------------------------

std::optional<KeyPress> key_press(const ui::Event& event) {
  using ui::Key;
  // Only the press counts, so one stroke can't choose an item a second time when the key comes up.
  if (event.kind != ui::Event::Kind::Key || !event.pressed) return std::nullopt;
  const auto k = static_cast<int>(event.key);
  char c = '\0';
  if (event.key >= Key::A && event.key <= Key::Z) {
    // Relies on A to Z being consecutive in ui::Key: S lies 18 past A, and 'a' + 18 is 's'. The
    // digits below work the same way.
    c = static_cast<char>('a' + (k - static_cast<int>(Key::A)));
  } else if (event.key >= Key::Num0 && event.key <= Key::Num9) {
    c = static_cast<char>('0' + (k - static_cast<int>(Key::Num0)));
  } else {
    switch (event.key) {
      case Key::Comma: c = ','; break;
      case Key::Period: c = '.'; break;
      case Key::Plus: c = '+'; break;  // also the keypad's plus
      case Key::Minus: c = '-'; break;  // also the keypad's minus
      case Key::Equals: c = '='; break;
      case Key::Slash: c = '/'; break;
      case Key::Semicolon: c = ';'; break;
      case Key::LeftBracket: c = '['; break;
      case Key::RightBracket: c = ']'; break;
      default: return std::nullopt;
    }
  }
  // Shift is reported as a modifier and never changes the character: Ctrl+Shift+S gives 's' with
  // ctrl and shift set, the form in which the menus declare their keys.
  return KeyPress{c, Modifiers{.ctrl = event.mods.ctrl, .shift = event.mods.shift, .alt = event.mods.alt}};
}

namespace {

// Reached from the input filter before a frame and from a row in the middle of drawing. An
// application action is therefore only queued here, and draw carries it out once the bar is
// finished.
void choose_item(DrawnMenuBar::State& s, const MenuItem& item, MenuTarget* target) {
  const AppAction action = choose(item, target);
  if (action != AppAction::None) s.pending.push_back(action);
}

// The clipboard event the window adds right after Ctrl+C, Ctrl+X or Ctrl+V.
bool comes_with(const ui::Event& key, const ui::Event& next) {
  using Kind = ui::Event::Kind;
  // Looks at the letter alone; the caller asks only after an item has taken the press, which
  // already requires Ctrl.
  switch (key.key) {
    case ui::Key::C: return next.kind == Kind::Copy;
    case ui::Key::X: return next.kind == Kind::Cut;
    case ui::Key::V: return next.kind == Kind::Paste;
    default: return false;
  }
}

// Compacts the list in place: i reads, kept writes, and kept never passes i, so no unread event is
// overwritten. With A, Ctrl+C, Copy, X and an enabled Copy item, A stays at 0, i skips from 1 past
// the Copy event to 3, X moves to 1, and the erase cuts the list to two.
void take_key_equivalents(DrawnMenuBar::State& s, std::vector<ui::Event>& events) {
  if (!s.current) return;
  Shown& shown = *s.current;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::optional<KeyPress> press = key_press(events[i]);
    std::optional<ItemId> item = press ? menu_key_item(shown.bar, *press) : std::nullopt;
    // A released bar's command items reach nothing: their keys go on.
    if (item && shown.bar.items[*item].kind == MenuItem::Kind::Command && !shown.target) item.reset();
    if (item) {
      // An application item is chosen even when the target is null, so its keys work on a released
      // bar.
      choose_item(s, shown.bar.items[*item], shown.target.get());
      if (i + 1 < events.size() && comes_with(events[i], events[i + 1])) ++i;
      continue;
    }
    // Skips the move while nothing has been removed yet, since moving an event onto itself could
    // lose its contents.
    if (kept != i) events[kept] = std::move(events[i]);
    ++kept;
  }
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(kept), events.end());
}

}  // namespace

// The filter captures the shared state, not `this`, so it doesn't depend on where the DrawnMenuBar
// lives.
DrawnMenuBar::DrawnMenuBar(ui::Context& ctx) : ctx_(&ctx), state_(std::make_shared<State>()) {
  state_->pending.reserve(4);
  ctx.set_input_filter([state = state_](std::vector<ui::Event>& events) { take_key_equivalents(*state, events); });
}

// Calls into the context, which is why the context has to be alive at this point.
DrawnMenuBar::~DrawnMenuBar() { ctx_->set_input_filter(nullptr); }

std::unique_ptr<MenuBackend> DrawnMenuBar::backend() { return std::make_unique<DrawnBackend>(state_); }

// ---- drawing ----------------------------------------------------------------

namespace {

// Reads the item submitted last, so it must be called before anything else is submitted.
ui::Rect item_rect() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {{min.x, min.y}, {max.x, max.y}};
}

// One row of an open menu, laid out as the toolkit's own menu items are (label,
// key equivalent on the right, check mark), but with the title drawn whole: a
// tab's title may hold "##", which the toolkit would take for an id suffix.
bool menu_row(ui::Context& ctx, const std::string& title, const std::string& key, std::optional<bool> checked,
              bool enabled) {
  // An empty-titled Selectable handles hover and clicks, then the title, key and check mark are
  // painted over it. Its id comes from the id stack alone, so callers must push something unique
  // for each row.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImGuiContext& g = *GImGui;
  // Taken before the Selectable moves the cursor on, because the texts are placed from the row's
  // own start.
  const ImVec2 pos = window->DC.CursorPos;
  const float label_w = ImGui::CalcTextSize(title.c_str(), nullptr, false).x;
  const float key_w = key.empty() ? 0.0f : ImGui::CalcTextSize(key.c_str(), nullptr, false).x;
  const float mark_w = IM_FLOOR(g.FontSize * 1.20f);
  // Reports this row's widths to the menu's shared columns and gets back the width the widest row
  // needs, which lines up keys and marks across rows.
  const float min_w = window->DC.MenuColumns.DeclColumns(0.0f, label_w, key_w, mark_w);
  // Spare width pushes the key and mark to the right edge: with 200 available and 150 needed, both
  // shift by 50. A window narrower than needed gives 0, not a shift to the left.
  const float stretch_w = ImMax(0.0f, ImGui::GetContentRegionAvail().x - min_w);
  const ImGuiMenuColumns& columns = window->DC.MenuColumns;

  // Stays in force until the mark is drawn, so the texts are dimmed along with the row, and
  // Selectable can't report a disabled row as pressed.
  if (!enabled) ImGui::BeginDisabled();
  const auto flags = static_cast<ImGuiSelectableFlags>(ImGuiSelectableFlags_SelectOnRelease |
                                                       ImGuiSelectableFlags_SetNavIdOnHover |
                                                       ImGuiSelectableFlags_SpanAvailWidth);
  const bool pressed = ImGui::Selectable("", false, flags, ImVec2(min_w, 0.0f));
  // A menu is laid out unseen in the frame it opens; it is described once shown.
  if (!window->Hidden) ctx.describe({ImGui::GetItemID(), ui::Role::MenuItem, title, checked, enabled, item_rect(), key});
  ImGui::RenderText(ImVec2(pos.x + columns.OffsetLabel, pos.y), title.c_str(), nullptr, false);
  if (key_w > 0) {
    ImGui::PushStyleColor(ImGuiCol_Text, g.Style.Colors[ImGuiCol_TextDisabled]);
    ImGui::RenderText(ImVec2(pos.x + columns.OffsetShortcut + stretch_w, pos.y), key.c_str(), nullptr, false);
    ImGui::PopStyleColor();
  }
  if (checked.value_or(false)) {
    ImGui::RenderCheckMark(window->DrawList,
                           ImVec2(pos.x + columns.OffsetMark + stretch_w + g.FontSize * 0.40f, pos.y + g.FontSize * 0.067f),
                           ImGui::GetColorU32(ImGuiCol_Text), g.FontSize * 0.866f);
  }
  if (!enabled) ImGui::EndDisabled();
  return pressed;
}

// Draws one frame of the bar by recursion: bar opens submenus, menu walks the lines, and item
// either opens a further submenu or draws a row. It keeps references only, so it must not outlive
// the draw call.
class Painter {
 public:
  Painter(ui::Context& ctx, DrawnMenuBar::State& s, Shown& shown) : ctx_(ctx), s_(s), shown_(shown) {}

  float bar() {
    if (!ImGui::BeginMainMenuBar()) return 0;
    // Like the system's menu bar, it stays usable while a dialog is open.
    ctx_.keep_above_dialogs(ImGui::GetCurrentWindow());
    // Read while the bar is still the current window; after EndMainMenuBar these calls would
    // describe another one.
    const ImVec2 bar_pos = ImGui::GetWindowPos(), bar_size = ImGui::GetWindowSize();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    for (ItemId id : shown_.bar.menus[MAIN_MENU].items) {
      const MenuItem& item = shown_.bar.items[id];
      if (!item.drawn || item.kind != MenuItem::Kind::Submenu) continue;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float w = ImGui::CalcTextSize(item.title.c_str()).x;
      // Covers the title plus one item spacing over the bar's full height: a title 30 wide at x 10
      // with spacing 8 spans 10 to 48.
      const ui::Rect rect{{at.x, bar_pos.y}, {at.x + w + spacing, bar_pos.y + bar_size.y}};
      submenu(item, rect);
    }
    ImGui::EndMainMenuBar();
    return bar_size.y;
  }

 private:
  // A menu's title, in the bar or in its parent menu, and the menu when open.
  void submenu(const MenuItem& item, ui::Rect rect) {
    // The id and the hidden flag are both read before BeginMenu, because an opened menu becomes
    // the current window and would answer for itself instead.
    const ui::WidgetId id = ImGui::GetID(item.title.c_str());
    const bool shown = !ImGui::GetCurrentWindowRead()->Hidden;
    const bool open = ImGui::BeginMenu(item.title.c_str());
    if (shown) ctx_.describe({id, ui::Role::Menu, item.title, open, true, rect, {}});
    if (!open) return;
    menu(item.submenu);
    ImGui::EndMenu();
  }

  void menu(MenuId menu_id) {
    for_each_shown(shown_.bar, menu_id, [&](MenuEntry entry) {
      switch (entry.kind) {
        case MenuEntry::Kind::Separator: ImGui::Separator(); break;
        case MenuEntry::Kind::Item: item(entry.index); break;
        case MenuEntry::Kind::Tab: tab(entry.index); break;
      }
    });
  }

  void item(ItemId id) {
    const MenuItem& item = shown_.bar.items[id];
    ImGui::PushID(static_cast<int>(id));
    if (item.kind == MenuItem::Kind::Submenu) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ui::Rect rect{{at.x, at.y}, {at.x + ImGui::GetContentRegionAvail().x, at.y + ImGui::GetTextLineHeight()}};
      submenu(item, rect);
    } else {
      // An unchecked command is described as "not checked", whereas an application item has no
      // check state at all.
      const bool command = item.kind == MenuItem::Kind::Command;
      const std::optional<bool> checked = command ? std::optional<bool>(item.checked) : std::nullopt;
      if (menu_row(ctx_, item.title, shown_.key_labels[id], checked, item.enabled)) {
        choose_item(s_, item, shown_.target.get());
      }
    }
    ImGui::PopID();
  }

  void tab(std::size_t index) {
    const MenuItem& item = shown_.bar.tab_items[index];
    // The extra "tab" scope keeps tab 3 from sharing an id with the item whose ItemId is 3.
    ImGui::PushID("tab");
    ImGui::PushID(static_cast<int>(index));
    if (menu_row(ctx_, item.title, {}, item.checked, item.enabled)) choose_item(s_, item, shown_.target.get());
    ImGui::PopID();
    ImGui::PopID();
  }

  ui::Context& ctx_;
  DrawnMenuBar::State& s_;
  Shown& shown_;
};

// Actions without a case, such as HideOthers and ShowAll, do nothing.
void carry_out(ui::Context& ctx, DrawnMenuBar::State& s, AppAction action) {
  switch (action) {
    case AppAction::About: s.about_open = true; break;
    case AppAction::Hide: ctx.send(ui::ViewportCommand::minimize()); break;
    case AppAction::Quit: ctx.send(ui::ViewportCommand::close()); break;
    default: break;
  }
}

void about_dialog(ui::Context& ctx, DrawnMenuBar::State& s) {
  const ui::ModalResponse response = ui::show_modal(ctx, kAboutDialogId, {.width = 260}, [&] {
    ui::label(ctx, "Varnok");
    ui::label(ctx, "Version " VARNOK_VERSION);
    ImGui::Spacing();
    if (ui::button(ctx, "OK").clicked) ui::close_modal(ctx);
  });
  // Until this clears the flag, draw shows the dialog again on each frame.
  if (response.should_close) s.about_open = false;
}

}  // namespace

// The order matters: the bar comes first so that a click is queued before the loop runs, and the
// dialog last so that "About" opens it in the same frame. Pending actions run even while the bar
// is hidden.
float DrawnMenuBar::draw(ui::Context& ctx) {
  State& s = *state_;
  float height = 0;
  if (s.current && !s.current->hidden) height = Painter(ctx, s, *s.current).bar();
  // Chosen by key before this frame, or by a click just now.
  for (AppAction action : s.pending) carry_out(ctx, s, action);
  s.pending.clear();
  if (s.about_open) about_dialog(ctx, s);
  return height;
}

// ---- install ----------------------------------------------------------------

NativeMenu install(ui::Context& ctx, DrawnMenuBar& drawn) {
  // The closure holds its own repainter and no reference to the context.
  return install(drawn.backend(), [repainter = ctx.repainter()] { repainter.request("menu command"); });
}

}  // namespace native_menu
