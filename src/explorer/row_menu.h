// The context menu of a tree row: new chart or folder beside it, rename,
// delete, and "Copy path". Its items append to the panel's actions, which the
// editor applies after the pass; the shortcut after each label only names the
// tree keyboard's binding. A click on an item closes the menu.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "explorer/rows.h"
#include "explorer/tree_action.h"

namespace ui {
class Context;
}

namespace explorer {

inline constexpr std::string_view kMenuNewChart = "New chart here\u2026        Ctrl N";
inline constexpr std::string_view kMenuNewFolder = "New folder here\u2026        Ctrl Shift N";
inline constexpr std::string_view kMenuRename = "Rename\u2026        F2 / Return";
inline constexpr std::string_view kMenuDelete = "Delete\u2026        Delete / Ctrl Backspace";
inline constexpr std::string_view kMenuCopyPath = "Copy path";

// The menu's body, drawn inside the open popup. Rename and Delete are left
// out on the library root's row.
void row_context_menu(ui::Context& ctx, const TreeRow& row, std::vector<TreeAction>& actions,
                      const std::optional<std::filesystem::path>& root);

}  // namespace explorer
