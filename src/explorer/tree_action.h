// What the file tree asks the editor to do. The tree panel, its rows, their
// context menu and the tree keyboard return lists of these; the editor applies
// them after the pass, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>

namespace explorer {

struct TreeAction {
  // The order is the tag value.
  enum class Kind : std::uint8_t {
    Open = 0,              // open the chart file at `path`
    NewChart = 1,          // the new-chart dialog for the folder at `path`
    NewFolder = 2,         // the new-folder dialog for the folder at `path`
    ExpansionChanged = 3,  // the expanded folders changed; `path` is empty
    Rename = 4,            // the rename dialog for the file or folder at `path`
    Delete = 5,            // the delete confirmation for the file or folder at `path`
  };

  Kind kind = Kind::Open;
  std::filesystem::path path;

  static TreeAction open(std::filesystem::path p) { return {Kind::Open, std::move(p)}; }
  static TreeAction new_chart(std::filesystem::path folder) { return {Kind::NewChart, std::move(folder)}; }
  static TreeAction new_folder(std::filesystem::path folder) { return {Kind::NewFolder, std::move(folder)}; }
  static TreeAction expansion_changed() { return {Kind::ExpansionChanged, {}}; }
  static TreeAction rename(std::filesystem::path p) { return {Kind::Rename, std::move(p)}; }
  static TreeAction remove(std::filesystem::path p) { return {Kind::Delete, std::move(p)}; }

  friend bool operator==(const TreeAction&, const TreeAction&) = default;
};

}  // namespace explorer
