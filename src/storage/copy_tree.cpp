#include "storage/copy_tree.h"

#include <system_error>

#include "storage/chart_file.h"
#include "storage/file_io.h"
#include "sync/chart_path.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

std::string about(const fs::path& path, const std::error_code& ec) { return with_path(path, ec.message()); }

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
    if (ec) return std::unexpected(about(candidate, ec));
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

// One entry of a folder; what fails is left where it is.
void copy_entry(const fs::directory_entry& entry, const fs::path& destination, const fs::path& excluded,
                CopyRecord& record, std::vector<LeftBehind>& left) {
  const fs::path& path = entry.path();
  if (path.filename().native().starts_with('.')) return;
  // The library itself, or a folder that holds it.
  if (path_below(excluded, path)) return;

  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  if (ec) {
    left.push_back({path, about(path, ec)});
    return;
  }
  const fs::path target = destination / path.filename();

  if (fs::is_regular_file(status) && library_sync::is_chart_file(path)) {
    auto chart = import_chart(path);
    if (!chart) {
      left.push_back({path, std::move(chart.error())});
      return;
    }
    auto placed = place_chart(*chart, target);
    if (!placed) {
      left.push_back({path, std::move(placed.error())});
      return;
    }
    record[path] = std::move(*placed);
    return;
  }
  if (fs::is_directory(status)) {
    if (auto copied = copy_tree(path, target, excluded, record, left); !copied) {
      left.push_back({path, std::move(copied.error())});
    }
  }
  // Other files, symbolic links, devices.
}

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& destination,
                                           const fs::path& excluded, CopyRecord& record,
                                           std::vector<LeftBehind>& left) {
  std::error_code ec;
  const fs::file_status from = fs::symlink_status(source, ec);
  if (ec) return std::unexpected(about(source, ec));
  if (!fs::is_directory(from)) return std::unexpected("Invalid library folder: " + shown_path(source));

  // An error reading the destination's status is left to the folder creation.
  const fs::file_status to = fs::symlink_status(destination, ec);
  if (!ec && fs::exists(to) && !fs::is_directory(to)) {
    return std::unexpected("Invalid library destination: " + shown_path(destination));
  }
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(about(destination, ec));

  fs::directory_iterator entries(source, ec);
  if (ec) return std::unexpected(about(source, ec));
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    copy_entry(*entries, destination, excluded, record, left);
  }
  if (ec) return std::unexpected(about(source, ec));
  return {};
}

}  // namespace storage
