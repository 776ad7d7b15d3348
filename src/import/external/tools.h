// Finding the outside programs that convert and recognise scores.
//
// A program is named by its environment variable, whose value is used as it
// stands (an empty value too: the run then fails to start); else it is the
// first fixed candidate that is a regular file; else, for the programs that
// have names to try, the first folder of PATH holding one of them (each
// folder tries every name before the next folder; an empty piece of PATH is
// the current folder).
//
// Installed tools live in the import tools folder, "Import" inside the
// default data folder, whatever data folder the editor was started with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace import::external {

// How one outside program is looked up.
struct ToolSpec {
  std::string variable;
  std::vector<std::filesystem::path> candidates;
  std::vector<std::string> names;
};

std::optional<std::filesystem::path> find_tool(std::string_view variable,
                                               const std::vector<std::filesystem::path>& candidates,
                                               const std::vector<std::string>& names);
inline std::optional<std::filesystem::path> find_tool(const ToolSpec& tool) {
  return find_tool(tool.variable, tool.candidates, tool.names);
}

// "Import" inside storage::Store::default_dir().
std::filesystem::path import_tools_folder();

// MuseScore's command-line converter: Debian's musescore3 first.
ToolSpec musescore_tool();
// Audiveris: the tools folder, then its installed launcher.
ToolSpec audiveris_tool();
// "prepare-printed" in the tools folder.
ToolSpec prepare_printed_tool();
// "recognize-handwritten" in the tools folder.
ToolSpec handwritten_tool();

namespace detail {
// While set, the system-wide install locations ("/usr/bin", "/opt") are no
// candidates, so that tests see only the programs they provide.
void skip_system_locations(bool skip);
}  // namespace detail

}  // namespace import::external
