#include "storage/copy_tree.h"

#include <system_error>

#include "storage/chart_file.h"
#include "sync/chart_path.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const std::error_code& ec) { return std::unexpected(ec.message()); }

// "song (2).json" for the destination song.json and the counter 2.
fs::path numbered(const fs::path& destination, int counter) {
  std::string name = destination.stem().native();
  name += " (" + std::to_string(counter) + ")";
  name += destination.extension().native();
  return destination.parent_path() / name;
}

// Writes `chart` at `destination` or at the first numbered name that is free
// or already holds an equal chart; gives the path that holds it. Both charts
// come normalised from the chart reader, so a chart stored in another form
// (pretty, an older version) still counts as the same.
std::expected<fs::path, std::string> place_chart(const model::Chart& chart, const fs::path& destination) {
  fs::path candidate = destination;
  for (int counter = 2;; ++counter) {
    std::error_code ec;
    const bool taken = fs::exists(candidate, ec);
    if (ec) return failure(ec);
    if (!taken) {
      if (auto written = export_chart(candidate, chart); !written) return std::unexpected(written.error());
      return candidate;
    }
    // A file there that does not read as a chart counts as a different one.
    const auto there = import_chart(candidate);
    if (there && *there == chart) return candidate;
    candidate = numbered(destination, counter);
  }
}

std::expected<void, std::string> copy_entry(const fs::directory_entry& entry, const fs::path& destination,
                                            const fs::path& excluded, CopyRecord& record) {
  const fs::path& path = entry.path();
  if (path.filename().native().starts_with('.')) return {};
  // The library itself, or a folder that holds it.
  if (path_below(excluded, path)) return {};

  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  if (ec) return failure(ec);
  const fs::path target = destination / path.filename();

  if (fs::is_regular_file(status) && library_sync::is_chart_file(path)) {
    auto chart = import_chart(path);
    if (!chart) return std::unexpected(std::move(chart.error()));
    auto placed = place_chart(*chart, target);
    if (!placed) return std::unexpected(std::move(placed.error()));
    record[path] = std::move(*placed);
    return {};
  }
  if (fs::is_directory(status)) return copy_tree(path, target, excluded, record);
  // Other files, symbolic links, devices.
  return {};
}

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& destination,
                                           const fs::path& excluded, CopyRecord& record) {
  std::error_code ec;
  const fs::file_status from = fs::symlink_status(source, ec);
  if (ec) return failure(ec);
  if (!fs::is_directory(from)) return std::unexpected("Invalid library folder: " + source.string());

  // An error reading the destination's status is left to the folder creation.
  const fs::file_status to = fs::symlink_status(destination, ec);
  if (!ec && fs::exists(to) && !fs::is_directory(to)) {
    return std::unexpected("Invalid library destination: " + destination.string());
  }
  fs::create_directories(destination, ec);
  if (ec) return failure(ec);

  fs::directory_iterator entries(source, ec);
  if (ec) return failure(ec);
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (auto copied = copy_entry(*entries, destination, excluded, record); !copied) return copied;
  }
  if (ec) return failure(ec);
  return {};
}

}  // namespace storage
