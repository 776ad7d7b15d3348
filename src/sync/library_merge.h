// Combining the device's library head with the peer's, and writing the result
// into the library folder.
//
// Nothing to do, a fast-forward, or a true merge decided chart by chart: a
// chart changed on both sides is merged field by field (merge.h); where two
// changes cannot be combined the peer's version wins at the chart's path and
// the device's version is kept beside it as a conflict copy
// (conflict_name.h). Both versions also stay in the Git history.
//
// All of these run on the sync worker thread under the library lock.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/chart.h"
#include "sync/handle.h"
#include "sync/library.h"

namespace library_sync {

// Brings "refs/heads/library" together with `remote` (whose objects are in the
// repository) and returns the branch's new commit: unchanged when the device
// already has the peer's history, `remote` itself after a fast-forward
// (reflog "Receive library"), else a merge commit with the parents local and
// remote ("Merge library across devices"). The folder follows the branch.
// Fails with "Library has no history" when the branch does not exist; a
// failure before the merge commit leaves the branch where it was.
std::expected<Oid, std::string> merge_heads(Library& library, const Oid& remote);

// The blob of the merged chart, or none for a conflict.
std::expected<std::optional<Oid>, std::string> merge_chart_blobs(Library& library, const Oid& base, const Oid& local,
                                                                 const Oid& remote);

// The chart stored in a blob: UTF-8 text read by the chart reader.
std::expected<model::Chart, std::string> read_chart_blob(const Library& library, const Oid& blob);

// Brings the library folder from the state `from` to the state `to`: removes
// the files only `from` holds (and folders left empty that `to` does not
// need) and writes the markers and charts that are new or changed in `to`.
// Every path of both is checked first; files in neither are never touched.
std::expected<void, std::string> apply_tree(Library& library, const LibraryEntries& from, const LibraryEntries& to);

// Every conflict copy in the branch's tree with the chart it belongs to, in
// path order of the copies; the chart itself need not exist.
std::expected<std::vector<Conflict>, std::string> conflicts_in_head(const Library& library);

// The sorted paths whose blob differs between the branch and the
// acknowledged head (a missing reference counts as an empty tree).
std::expected<std::vector<std::string>, std::string> changed_since_acknowledged(const Library& library);

}  // namespace library_sync
