#include "explorer/rows.h"

#include "explorer/explorer.h"
#include "notation/text.h"
#include "storage/path_match.h"

namespace explorer {

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string lossy_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, notation::next_char(bytes, i));
  return out;
}

TreeRow placeholder_row(const Path& folder, std::string label, std::size_t depth, bool error) {
  return TreeRow{folder, std::move(label), depth, false, false, error, true, notation::ImportState::kNoStateCode};
}

}  // namespace

std::string folder_label(const Path& folder) {
  const std::vector<std::string> parts = storage::path_components(folder);
  const bool plain = !parts.empty() && parts.back() != "/" && parts.back() != "." && parts.back() != "..";
  return lossy_text(plain ? parts.back() : folder.native());
}

void append_rows(const Explorer& explorer, const Path& folder, std::size_t depth, std::vector<TreeRow>& rows,
                 std::vector<Path>& missing) {
  const bool open = explorer.expanded.contains(folder);
  rows.push_back(TreeRow{folder, folder_label(folder), depth, true, open, false, false,
                         notation::ImportState::kNoStateCode});
  if (!open) return;

  const auto cached = explorer.listings.find(folder);
  if (cached == explorer.listings.end()) {
    missing.push_back(folder);
    return;
  }
  const auto& state = cached->second.state;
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
  if (root) append_rows(*this, *root, 0, fresh, missing);
  rows = std::move(fresh);
  for (const Path& folder : missing) request_list(folder);
}

}  // namespace explorer
