// The file worker "quillet-files": the only code that touches library files
// for the editor. It takes one request at a time from its channel, carries it
// out, answers with one result and asks the UI for a repaint.
//
// Beside the messages it keeps a small private memory, the WorkerState, by
// which it recognises files that changed behind the program's back: the stamp
// of every chart it opened, created or saved in this run, and the last few
// charts themselves. It is never stored; after a restart a chart must be
// opened again before it can be saved over.
//
// Rename, Delete, Open and Write run under the library lock of their path
// (taken with library_sync::lock_for_path and released before the answer is
// sent); List and CreateFolder never take it. Writes are in save.h.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <string>

#include "channel/channel.h"
#include "explorer/messages.h"
#include "model/chart.h"
#include "storage/path_match.h"
#include "ui/repaint.h"

namespace explorer {

// What the worker remembers of a chart file, from one lstat of the path (a
// symbolic link is never followed). A replaced file, a changed size or any
// touch of the modification time changes the stamp.
struct FileTime {
  std::int64_t seconds = 0;  // since the Unix epoch
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000

  bool operator==(const FileTime&) const = default;
};

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;  // st_dev as the system gives it
  FileTime modified;

  bool operator==(const FileStamp&) const = default;
};

// A chart as the worker last read it from, or wrote it to, `path`, with the
// stamp the file had right after.
struct CachedChart {
  Path path;
  model::Chart chart;
  FileStamp stamp;
};

// Seams for tests of the races the worker must survive; all empty in the
// program.
struct WorkerHooks {
  // Rename: after `to` was found free, right before the rename.
  std::function<void()> before_rename;
  // Open: after the chart was read, right before the second stamp.
  std::function<void()> after_open_read;
  // List: before the type of each folder entry is read. While it is set,
  // every type is read with lstat, as on file systems whose folder entries
  // carry none.
  std::function<void(const Path&)> before_entry_type;
};

inline constexpr std::size_t MAX_RECENT_CHARTS = 16;

struct WorkerState {
  // At most MAX_RECENT_CHARTS, the most recently used at the back, at most
  // one per path.
  std::deque<CachedChart> recent;
  // The stamp of every path opened, created or saved in this run. Renames
  // move entries and deletions remove them.
  std::map<Path, FileStamp, storage::PathLess> stamps;
  WorkerHooks hooks;
};

// The stamp of a regular file: "Could not read file: {}" when the path
// cannot be examined, "Path does not refer to a regular chart file." for a
// folder, a symbolic link or anything else.
std::expected<FileStamp, std::string> file_stamp(const Path& path);

// Records what was just read from or written to `path`.
void remember_chart(WorkerState& state, const Path& path, const FileStamp& stamp, const model::Chart& chart);

// Carries out one request; never Shutdown, which only ends the loop.
ExplorerResult handle_request(WorkerState& state, ExplorerRequest request);

// The body of the thread: names it "quillet-files", then answers requests in
// order until Shutdown arrives, the request channel closes, or the result
// channel's receiver is gone. Every result is followed by a repaint request.
void worker_main(channel::Receiver<ExplorerRequest> requests, channel::Sender<ExplorerResult> results,
                 ui::Repainter repaint);

}  // namespace explorer
