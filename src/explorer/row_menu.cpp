/*
 * Draws the context menu of one tree row and turns a click into a TreeAction or a clipboard copy.
 * The tree itself is not touched: item closes the popup and reports the click, and
 * row_context_menu appends the matching action to the caller's list.
 */
#include "explorer/row_menu.h"

#include <imgui.h>

#include "explorer/explorer.h"
#include "explorer/natural_name.h"
#include "storage/path_match.h"
#include "ui/context.h"
#include "ui/response.h"
#include "ui/widgets.h"

namespace explorer {
namespace {

constexpr float kMenuWidth = 240;
constexpr float kItemHeight = 28;

bool item(ui::Context& ctx, std::string_view label) {
  if (!ui::selectable(ctx, label, false, {.min_size = {kMenuWidth, kItemHeight}, .frame = false}).clicked) return false;
  ui::close_current_popup();
  return true;
}

}  // namespace

void row_context_menu(ui::Context& ctx, const TreeRow& row, std::vector<TreeAction>& actions,
                      const std::optional<std::filesystem::path>& root) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 2));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 6));
  ImGui::Dummy(ImVec2(kMenuWidth, 0));
  // New items go inside a folder row but beside a file row; a path without a parent stands in for
  // itself.
  const Path folder = row.is_dir ? row.path : parent_folder(row.path).value_or(row.path);
  const bool is_root = root && storage::same_path(*root, row.path);
  if (item(ctx, kMenuNewChart)) actions.push_back(TreeAction::new_chart(folder));
  if (item(ctx, kMenuNewFolder)) actions.push_back(TreeAction::new_folder(folder));
  if (!is_root) {
    ui::separator(ctx);
    if (item(ctx, kMenuRename)) actions.push_back(TreeAction::rename(row.path));
    if (item(ctx, kMenuDelete)) actions.push_back(TreeAction::remove(row.path));
  }
  ui::separator(ctx);
  if (item(ctx, kMenuCopyPath)) ctx.copy_text(name_text(row.path.native()));
  // The count must match the two pushes above, or the style leaks into later widgets.
  ImGui::PopStyleVar(2);
}

}  // namespace explorer
