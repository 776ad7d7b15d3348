// The file tree from the keyboard. While the focus anchor "file_tree_focus"
// has the keyboard focus the editor calls `Explorer::keyboard` before its own
// shortcuts; every key it recognises is consumed, so the shortcuts read later
// in the frame never see it.
//
//   Ctrl+Shift+N, Ctrl+N       new folder / new chart in the current folder
//   F2, or Enter               rename the current item (never the root)
//   Delete, or Ctrl+Backspace  delete the current item (never the root)
//   Ctrl+Down                  open the current chart
//   Up, Down                   move the selection over the rows
//   Right, Left                unfold, step in; fold, step out
//
// The first of the five groups that fires ends the call; otherwise the arrows
// are read, Right and Left always against the row that was current at the
// start, even when Up or Down moved the selection in the same frame.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "explorer/explorer.h"

namespace explorer {

// The rows the arrows move over: every row but the placeholders, in order.
std::vector<TreeRow> collect_visible_rows(std::span<const TreeRow> rows);
// The position of the first row whose path equals `path`, compared component
// by component.
std::optional<std::size_t> row_index_of(std::span<const TreeRow> rows, const Path& path);
// The first row whose parent folder is `folder`.
std::optional<TreeRow> first_child_row(std::span<const TreeRow> rows, const Path& folder);

}  // namespace explorer
