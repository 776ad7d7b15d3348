/*
 * Turns key presses into tree actions and into changes of the explorer's selection and open
 * folders. A call works from one current path, the selection or else the root. Command keys are
 * tried first and end the call; after them the arrows change the selection, expansion and rows in
 * place. Dialogs and opening a chart are only returned as actions, for the caller to carry out.
 */
#include "explorer/tree_keyboard.h"

#include <algorithm>

#include "explorer/tree_panel.h"
#include "storage/path_match.h"
#include "ui/context.h"

namespace explorer {
namespace {

using ui::Key;
using ui::Modifiers;

bool same(const std::optional<Path>& a, const Path& b) { return a && storage::same_path(*a, b); }

// Judged from the rows, not the disk: a path without a row counts as a file.
bool is_folder_row(std::span<const TreeRow> rows, const Path& path) {
  return std::ranges::any_of(rows, [&](const TreeRow& r) { return r.is_dir && storage::same_path(r.path, path); });
}

// The first group of bindings that fires, or false when none did.
bool command_keys(ui::Input& in, const Explorer& e, const Path& current, bool current_is_folder,
                  std::vector<TreeAction>& out) {
  // New items go into the current folder, or beside the current file.
  Path folder = current;
  if (!current_is_folder) folder = parent_folder(current).value_or(current);
  const bool at_root = same(e.root, current);
  // Ctrl+Shift+N first: by the shortcut rule Ctrl+N would also take it.
  if (in.consume_all(Modifiers::cmd_shift(), Key::N)) {
    out.push_back(TreeAction::new_folder(folder));
    return true;
  }
  if (in.consume_all(Modifiers::cmd(), Key::N)) {
    out.push_back(TreeAction::new_chart(folder));
    return true;
  }
  // The key counts as handled even at the root, where nothing is pushed, so it cannot reach a
  // later shortcut.
  if (in.consume_all(Modifiers::none(), Key::F2) || in.consume_all(Modifiers::none(), Key::Enter)) {
    if (!at_root) out.push_back(TreeAction::rename(current));
    return true;
  }
  if (in.consume_all(Modifiers::none(), Key::Delete) || in.consume_all(Modifiers::cmd(), Key::Backspace)) {
    if (!at_root) out.push_back(TreeAction::remove(current));
    return true;
  }
  if (in.consume_all(Modifiers::cmd(), Key::ArrowDown)) {
    if (!current_is_folder) out.push_back(TreeAction::open(current));
    return true;
  }
  return false;
}

// Positions count visible rows only. With 5 rows, Down from index 4 stays at min(5, 4) = 4. A
// current path without a row counts as index 0, and an empty list clears the selection.
void move_vertically(Explorer& e, const Path& current, bool down) {
  const std::vector<TreeRow> rows = collect_visible_rows(e.rows);
  const std::size_t n = rows.size();
  const std::size_t p = row_index_of(rows, current).value_or(0);
  std::size_t next = 0;
  if (down) {
    next = std::min(p + 1, n == 0 ? 0 : n - 1);
  } else {
    next = p == 0 ? 0 : p - 1;
  }
  if (next < n) {
    e.selected = rows[next].path;
  } else {
    e.selected.reset();
  }
  e.scroll_to_selected = true;
}

void select_parent(Explorer& e, const Path& current) {
  // Stops here so that the selection cannot climb out of the library.
  if (same(e.root, current)) return;
  e.selected = parent_folder(current);
  e.scroll_to_selected = true;
}

void move_horizontally(Explorer& e, const Path& current, bool current_is_folder, bool right, bool left,
                       std::vector<TreeAction>& out) {
  if (current_is_folder && right) {
    // A successful insert means the folder was folded, so this press only unfolds it. The next
    // press finds it open and steps to its first child, if a visible one exists.
    if (e.expanded.insert(current).second) {
      e.rebuild_rows();
      out.push_back(TreeAction::expansion_changed());
    } else if (std::optional<TreeRow> child = first_child_row(collect_visible_rows(e.rows), current)) {
      e.selected = child->path;
      e.scroll_to_selected = true;
    }
    return;
  }
  if (!left) return;
  // Erasing nothing means the folder was already folded, so Left goes on to the parent, as it does
  // for a file.
  if (current_is_folder && e.expanded.erase(current) > 0) {
    e.rebuild_rows();
    out.push_back(TreeAction::expansion_changed());
    return;
  }
  select_parent(e, current);
}

}  // namespace

std::vector<TreeRow> collect_visible_rows(std::span<const TreeRow> rows) {
  std::vector<TreeRow> out;
  for (const TreeRow& r : rows) {
    if (!r.placeholder) out.push_back(r);
  }
  return out;
}

std::optional<std::size_t> row_index_of(std::span<const TreeRow> rows, const Path& path) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (storage::same_path(rows[i].path, path)) return i;
  }
  return std::nullopt;
}

std::optional<TreeRow> first_child_row(std::span<const TreeRow> rows, const Path& folder) {
  for (const TreeRow& r : rows) {
    if (same(parent_folder(r.path), folder)) return r;
  }
  return std::nullopt;
}

std::vector<TreeAction> Explorer::keyboard(ui::Context& ctx) {
  std::vector<TreeAction> out;
  if (!ctx.has_focus(tree_focus_id())) return out;
  const std::optional<Path> start = selected ? selected : root;
  if (!start) return out;
  // A copy, so moving the selection below does not change what Right and Left act on.
  const Path current = *start;
  const bool current_is_folder = is_folder_row(rows, current);
  ui::Input& in = ctx.input();
  if (command_keys(in, *this, current, current_is_folder, out)) return out;

  const bool down = in.consume_all(Modifiers::none(), Key::ArrowDown);
  const bool up = in.consume_all(Modifiers::none(), Key::ArrowUp);
  // Both keys are read before this test; if both fired, Down wins.
  if (down || up) move_vertically(*this, current, down);
  const bool right = in.consume_all(Modifiers::none(), Key::ArrowRight);
  const bool left = in.consume_all(Modifiers::none(), Key::ArrowLeft);
  move_horizontally(*this, current, current_is_folder, right, left, out);
  return out;
}

}  // namespace explorer
