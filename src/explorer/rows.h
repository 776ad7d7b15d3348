// The file tree as a flat list of rows, recomputed by the controller from the
// library root, the expanded folders and the listing cache alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "notation/score_settings.h"

namespace explorer {

inline constexpr std::string_view kEmptyFolderLabel = "Empty folder";
// Followed by the listing's message.
inline constexpr std::string_view kUnreadablePrefix = "Could not read: ";

// One visible row of the tree.
//
//   row                 is_dir  expanded  error  placeholder  label
//   folder              true    open?     false  false        last path component
//   file                false   false     false  false        the entry's name
//   empty folder        false   false     false  true         "Empty folder"
//   unreadable folder   false   false     true   true         "Could not read: {}"
struct TreeRow {
  std::filesystem::path path;  // a placeholder's is the folder it belongs to
  std::string label;
  std::size_t depth = 0;  // 0 for the root
  bool is_dir = false;
  bool expanded = false;
  bool error = false;
  bool placeholder = false;  // stands for no item; the keyboard skips it
  // The file's import state (0 to 4); always none for folders and placeholders.
  std::uint8_t import_state = notation::ImportState::kNoStateCode;

  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// A folder's label: its last path component as text, or the whole path when
// it has none (a file-system root). Bytes that are not UTF-8 become U+FFFD.
std::string folder_label(const std::filesystem::path& folder);

}  // namespace explorer
