/*
 * Flattens the folder tree into a list of rows built from the root, the expanded folders and the
 * cached listings. append_rows walks depth first, placing each folder before its contents, and
 * collects open folders that have no cached listing. rebuild_rows installs the new rows, then
 * requests those listings.
 */
#include "explorer/rows.h"

#include "explorer/explorer.h"
#include "explorer/natural_name.h"
#include "storage/path_match.h"

namespace explorer {

namespace {

TreeRow placeholder_row(const Path& folder, std::string label, std::size_t depth, bool error) {
  return TreeRow{folder, std::move(label), depth, false, false, error, true, notation::ImportState::kNoStateCode};
}

}  // namespace

std::string folder_label(const Path& folder) {
  const std::vector<std::string> parts = storage::path_components(folder);
  // When the last component is "/", "." or "..", the whole path serves as the label.
  const bool plain = !parts.empty() && parts.back() != "/" && parts.back() != "." && parts.back() != "..";
  return name_text(plain ? parts.back() : folder.native());
}

void append_rows(const Explorer& explorer, const Path& folder, std::size_t depth, std::vector<TreeRow>& rows,
                 std::vector<Path>& missing) {
  const bool open = explorer.expanded.contains(folder);
  rows.push_back(TreeRow{folder, folder_label(folder), depth, true, open, false, false,
                         notation::ImportState::kNoStateCode});
  // A closed folder ends the walk, so expanded folders beneath it add no rows and ask for no
  // listings.
  if (!open) return;

  const auto cached = explorer.listings.find(folder);
  if (cached == explorer.listings.end()) {
    missing.push_back(folder);
    return;
  }
  const auto& state = cached->second.state;
  // A listing still loading matches neither branch, so its folder row stands alone without a
  // placeholder.
  if (const auto* listed = std::get_if<DirListing::Entries>(&state)) {
    if (listed->entries.empty()) rows.push_back(placeholder_row(folder, std::string(kEmptyFolderLabel), depth + 1, false));
    for (const ExplorerEntry& entry : listed->entries) {
      if (entry.is_dir) {
        append_rows(explorer, entry.path, depth + 1, rows, missing);
      } else {
        const std::uint8_t badge =
            entry.import_state ? static_cast<std::uint8_t>(entry.import_state->value) : notation::ImportState::kNoStateCode;
        rows.push_back(TreeRow{entry.path, entry.name, depth + 1, false, false, false, false, badge});
      }
    }
  } else if (const auto* failed = std::get_if<DirListing::Failed>(&state)) {
    rows.push_back(placeholder_row(folder, std::string(kUnreadablePrefix) + failed->message, depth + 1, true));
  }
}

void Explorer::rebuild_rows() {
  std::vector<TreeRow> fresh;
  std::vector<Path> missing;
  // Without a root the list stays empty, which clears the old rows.
  if (root) append_rows(*this, *root, 0, fresh, missing);
  rows = std::move(fresh);
  for (const Path& folder : missing) request_list(folder);
}

}  // namespace explorer
