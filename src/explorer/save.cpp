// Creations and saves of the file worker.
//
// Index:
//   [SECTION] Creating a chart file
//   [SECTION] Saving under change detection
//   [SECTION] Salvage of a refused save
//   [SECTION] The Write request
#include "explorer/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "storage/chart_file.h"
#include "storage/file_io.h"
#include "storage/path_match.h"
#include "storage/versions.h"
#include "sync/conflict_name.h"
#include "sync/library_lock.h"
#include "sync/merge.h"

namespace explorer {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

using Lock = std::optional<library_sync::LibraryLock>;
template <class T>
using Outcome = std::expected<T, std::string>;

// Numbers the temporary files of creations across every thread of the process.
std::atomic<std::uint64_t> creation_counter{0};

Path creation_temp_path(const Path& folder) {
  const std::uint64_t n = creation_counter.fetch_add(1, std::memory_order_relaxed);
  return folder / (".quillet-create-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
}

// Makes a new name durable as well as its content; a failure leaves the name
// in place and is not reported.
void sync_folder(const Path& folder) {
  storage::File dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.is_open()) (void)dir.full_sync();
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Creating a chart file
//-----------------------------------------------------------------------------

std::expected<void, std::string> create_chart_file(const Path& path, const model::Chart& chart) {
  const Path folder = path.parent_path();
  if (!path.has_relative_path() || folder.empty()) return std::unexpected(std::string("Choose a folder for the chart."));

  const Path temp = creation_temp_path(folder);
  {
    storage::File reserved(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!reserved.is_open()) return std::unexpected("Could not create chart: " + system_text(errno));
    if (auto closed = reserved.close(); !closed) {
      (void)::unlink(temp.c_str());
      return std::unexpected("Could not create chart: " + closed.error());
    }
  }
  std::expected<void, std::string> result = storage::export_chart(temp, chart);
  // A link never replaces an existing name, whatever appeared there meanwhile.
  if (result && ::link(temp.c_str(), path.c_str()) != 0) {
    result = std::unexpected("Could not create chart (name must be unique): " + system_text(errno));
  }
  (void)::unlink(temp.c_str());
  if (result) sync_folder(folder);
  return result;
}

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Saving under change detection
//-----------------------------------------------------------------------------

// A creation, with the lock of `path` held: the file exists afterwards and
// the worker knows its stamp.
Outcome<void> create(WorkerState& state, const Path& path, const model::Chart& normalized) {
  if (auto created = create_chart_file(path, normalized); !created) return created;
  auto stamp = file_stamp(path);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  remember_chart(state, path, *stamp, normalized);
  return {};
}

// A save over the file the worker last read or wrote at `path`, with the lock
// held from the change test until the new stamp is known.
Outcome<void> save(WorkerState& state, const Path& path, const model::Chart& normalized) {
  const auto known = state.stamps.find(path);
  if (known == state.stamps.end()) {
    return std::unexpected(std::string("Open the file before saving. Use Save As to keep these changes."));
  }
  auto current = file_stamp(path);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current != known->second) {
    return std::unexpected(std::string("File changed outside Varnok. Save your changes under another name."));
  }
  // The old content stays reachable even when the snapshot cannot be taken;
  // a failed snapshot never costs the user the save.
  (void)storage::snapshot_version(path);
  if (auto written = storage::export_chart(path, normalized); !written) return written;
  auto stamp = file_stamp(path);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  remember_chart(state, path, *stamp, normalized);
  return {};
}

// Steps 2 to the write of a Write request, under the library lock of `path`,
// which is released on return. The success value is the chart written.
Outcome<model::Chart> write_locked(WorkerState& state, const request::Write& request) {
  auto lock = library_sync::lock_for_path(request.path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto normalized = model::Chart::normalize(request.chart);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  auto written = request.create ? create(state, request.path, *normalized) : save(state, request.path, *normalized);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(*normalized);
}

//-----------------------------------------------------------------------------
// [SECTION] Salvage of a refused save
//-----------------------------------------------------------------------------

std::optional<model::Chart> base_of(const WorkerState& state, const Path& path) {
  auto cached = std::find_if(state.recent.begin(), state.recent.end(),
                             [&](const CachedChart& c) { return storage::same_path(c.path, path); });
  if (cached == state.recent.end()) return std::nullopt;
  return cached->chart;
}

// Whether anything can be read at `path`, following a symbolic link.
bool examinable(const Path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Where `ours` goes and what is written there: the file itself with the
// three versions merged, or a conflict copy beside it holding `ours`.
Outcome<result::SaveTarget> salvage_target(const WorkerState& state, const Path& path, const model::Chart& ours) {
  const std::optional<model::Chart> base = base_of(state, path);
  if (examinable(path)) {
    auto theirs = storage::import_chart(path);
    if (!theirs) return std::unexpected(std::move(theirs.error()));
    if (base) {
      auto merged = library_sync::merge_charts(*base, ours, *theirs);
      if (!merged) return std::unexpected(std::move(merged.error()));
      if (*merged) return result::SaveTarget{path, std::move(**merged)};
    }
  }
  auto copy = library_sync::local_conflict_path(path, ours);
  if (!copy) return std::unexpected(std::move(copy.error()));
  // The copy holds what the chart file writer makes of `ours`, and the editor
  // is told exactly that.
  auto content = model::Chart::normalize(ours);
  if (!content) return std::unexpected(std::move(content.error()));
  return result::SaveTarget{std::move(*copy), std::move(*content)};
}

// Keeps a refused save inside a library, under the lock taken anew. No
// version snapshot: the file's old content is either merged into what is
// written or left where it is.
Outcome<result::SaveTarget> salvage(WorkerState& state, const Path& path, const model::Chart& ours) {
  auto lock = library_sync::lock_for_path(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto target = salvage_target(state, path, ours);
  if (!target) return target;
  if (auto written = storage::export_chart(target->target, target->written); !written) {
    return std::unexpected(std::move(written.error()));
  }
  auto stamp = file_stamp(target->target);
  if (!stamp) return std::unexpected(std::move(stamp.error()));
  remember_chart(state, target->target, *stamp, target->written);
  return target;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The Write request
//-----------------------------------------------------------------------------

ExplorerResult write_chart(WorkerState& state, request::Write request) {
  // `request.chart` stays as the editor sent it, for a salvage.
  Outcome<model::Chart> written = write_locked(state, request);
  if (written || request.create || !library_sync::library_root_of(request.path)) {
    return result::Created{std::move(request.path), std::move(written), request.create};
  }
  auto kept = salvage(state, request.path, request.chart);
  return result::Saved{std::move(request.path), std::move(request.chart), std::move(kept)};
}

}  // namespace explorer
