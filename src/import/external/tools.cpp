/*
 * Locates outside programs. Each tool function builds a ToolSpec from an environment variable,
 * fixed paths and bare names, and find_tool works through them in that order until one fits. The
 * process-wide skip_system flag is read while a spec is being built, so it has to be set before
 * that; a spec made earlier keeps its system paths. The flag does not touch the PATH search.
 */
#include "import/external/tools.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "storage/store.h"

namespace import::external {
namespace {

namespace fs = std::filesystem;

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> skip_system{false};

std::vector<fs::path> system_locations(std::vector<fs::path> paths) {
  if (skip_system.load(std::memory_order_relaxed)) return {};
  return paths;
}

// Follows links; a folder, a missing path or one that cannot be looked at
// is no program.
bool names_a_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::optional<fs::path> find_tool(std::string_view variable, const std::vector<fs::path>& candidates,
                                  const std::vector<std::string>& names) {
  // The override returns at once without a file check, so a wrong value is not replaced by a
  // candidate or a PATH hit.
  if (const char* value = std::getenv(std::string(variable).c_str())) return fs::path(value);

  for (const fs::path& candidate : candidates) {
    if (names_a_file(candidate)) return candidate;
  }

  const char* search = std::getenv("PATH");
  if (search == nullptr || names.empty()) return std::nullopt;
  const std::string_view folders(search);
  std::size_t begin = 0;
  for (;;) {
    // Without a further colon, find gives npos, and min turns it into the string's length, which
    // marks the last piece. "/a:/b" yields pieces 0 to 2 and 3 to 5; "/a:" yields "/a" and then an
    // empty piece.
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    // An empty piece leaves the bare name, which names a file in the
    // current folder.
    const fs::path folder(folders.substr(begin, end - begin));
    for (const std::string& name : names) {
      const fs::path joined = folder / name;
      if (names_a_file(joined)) return joined;
    }
    if (end == folders.size()) break;
    begin = end + 1;
  }
  return std::nullopt;
}

fs::path import_tools_folder() { return storage::Store::default_dir() / "Import"; }

ToolSpec musescore_tool() {
  return {"VARNOK_MUSESCORE", system_locations({"/usr/bin/mscore3", "/usr/bin/musescore3"}),
          {"mscore", "musescore", "MuseScore4"}};
}

ToolSpec audiveris_tool() {
  const fs::path tools = import_tools_folder();
  // Audiveris' Linux packages install their launcher under /opt.
  std::vector<fs::path> candidates = {tools / "audiveris"};
  for (fs::path& p : system_locations({"/opt/audiveris/bin/Audiveris"})) candidates.push_back(std::move(p));
  return {"VARNOK_AUDIVERIS", std::move(candidates), {"audiveris", "Audiveris"}};
}

// The empty name list makes find_tool stop after the candidates, so PATH is not searched for this
// program.
ToolSpec prepare_printed_tool() { return {"VARNOK_PREPARE_PRINTED", {import_tools_folder() / "prepare-printed"}, {}}; }

ToolSpec handwritten_tool() {
  return {"VARNOK_HANDWRITTEN", {import_tools_folder() / "recognize-handwritten"}, {}};
}

void detail::skip_system_locations(bool skip) { skip_system.store(skip, std::memory_order_relaxed); }

}  // namespace import::external
