/*
 * Turns a chart's path into a version folder, links the chart's file into that folder and then
 * thins the folder out. `versions_dir` gates everything: when it finds no folder, listing gives an
 * empty result and a snapshot succeeds without touching the disk. Listing and pruning share
 * `list_folder`, whose newest-first order decides which versions survive.
 */
#include "storage/versions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "storage/path_match.h"
#include "storage/store.h"
#include "sync/blob_id.h"
#include "sync/library_lock.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

fs::path joined(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  fs::path out;
  for (std::size_t i = from; i < to; ++i) out /= parts[i];
  return out;
}

// The dot must not come first, so a file called just ".json" is no version, while "a.json" is.
bool is_version_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> versions;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return versions;
  // A failed `increment` makes the iterator equal to `end`, so a read error midway gives a shorter
  // list, not a failure.
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    std::error_code kind_error;
    const fs::file_status status = entries->symlink_status(kind_error);
    if (kind_error || !fs::is_regular_file(status)) continue;
    if (is_version_name(entries->path().filename().native())) versions.push_back(entries->path());
  }
  // The swapped arguments sort in descending order; the zero-padded names make that newest first.
  std::sort(versions.begin(), versions.end(), [](const fs::path& a, const fs::path& b) { return PathLess{}(b, a); });
  return versions;
}

// The newest version stays whatever its size; each older one goes once 40
// are kept or once the sizes so far, removed ones included, pass 64 MiB.
std::expected<void, std::string> prune(const fs::path& folder) {
  const std::vector<fs::path> versions = list_folder(folder);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    std::error_code ec;
    total += fs::file_size(versions[i], ec);
    if (ec) return std::unexpected(ec.message());
    // `total` never shrinks, so one version over the limit takes all older ones with it: with 30,
    // 30 and 10 MiB the third brings 70 and goes, as does everything after it.
    if (i == 0 || (i < MAX_VERSIONS && total <= MAX_VERSION_BYTES)) continue;
    fs::remove(versions[i], ec);
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

std::uint64_t now_milliseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before 1970 gives 0; the bare cast would wrap to a huge number that sorts as the
  // newest version.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

// Searches from the innermost folder outwards, passing over a "Vazarediri" without a lock file.
// For "/a/Vazarediri/x/c.json" the key is made from "x/c.json" and the result is
// "/a/Versions/<key>", so a renamed chart gets another folder.
std::optional<fs::path> versions_dir(const fs::path& chart) {
  const std::vector<std::string> parts = path_components(chart);
  for (std::size_t n = parts.size(); n > 0; --n) {
    if (parts[n - 1] != LIBRARY_FOLDER) continue;
    const fs::path library = joined(parts, 0, n);
    std::error_code ec;
    if (!fs::is_regular_file(library / library_sync::LOCK_FILE_NAME, ec)) continue;

    std::string relative;
    for (std::size_t i = n; i < parts.size(); ++i) {
      if (i > n) relative += '/';
      relative += parts[i];
    }
    const auto key = library_sync::blob_id(relative);
    if (!key) return std::nullopt;
    return joined(parts, 0, n - 1) / VERSIONS_FOLDER / *key;
  }
  return std::nullopt;
}

std::vector<fs::path> list_versions(const fs::path& chart) {
  const auto folder = versions_dir(chart);
  if (!folder) return {};
  return list_folder(*folder);
}

std::string version_file_name(std::uint64_t milliseconds) {
  char name[32];
  // Twenty digits hold the largest 64-bit value, so text order equals time order.
  std::snprintf(name, sizeof name, "%020llu.json", static_cast<unsigned long long>(milliseconds));
  return name;
}

std::expected<void, std::string> detail::snapshot_version(const fs::path& chart, std::uint64_t milliseconds) {
  const auto folder = versions_dir(chart);
  if (!folder) return {};
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path version = *folder / version_file_name(milliseconds);
  if (::link(chart.c_str(), version.c_str()) != 0) return std::unexpected(std::system_category().message(errno));
  // An error from pruning is returned although the link has been made by then.
  return prune(*folder);
}

std::expected<void, std::string> snapshot_version(const fs::path& chart) {
  return detail::snapshot_version(chart, now_milliseconds());
}

}  // namespace storage
