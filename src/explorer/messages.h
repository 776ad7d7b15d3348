// The messages between the file tree on the UI thread and its worker
// "quillet-files", and the listing records both halves share.
//
// The two halves share no memory: requests go to the worker over one
// unbounded channel, results come back over another, and the controller turns
// results into events for the editor. Every request but Shutdown is answered
// by exactly one result, in the order of the requests.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/chart.h"
#include "notation/score_settings.h"

namespace explorer {

using Path = std::filesystem::path;

// One listed item of a folder.
struct ExplorerEntry {
  Path path;          // the listed folder joined with the item's file name
  std::string name;   // the file name; bytes that are not UTF-8 become U+FFFD
  bool is_dir = false;
  // The chart's imported-source state; none for folders and for chart files
  // that cannot be read as charts.
  std::optional<notation::ImportState> import_state;

  bool operator==(const ExplorerEntry&) const = default;
};

// The state of one folder in the controller's listing cache.
struct DirListing {
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Entries {
    std::vector<ExplorerEntry> entries;  // in listing order; may be empty
    bool operator==(const Entries&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Loading, Entries, Failed> state;

  bool operator==(const DirListing&) const = default;
};

// What failed, in an ExplorerEvent::Failed.
enum class ExplorerOp : std::uint8_t {
  Open = 0,
  Save = 1,
  CreateChart = 2,
  CreateFolder = 3,
  Rename = 4,
  Delete = 5,
};

// UI thread to worker.
namespace request {
// Renames a chart file or folder; an existing item at `to` is never replaced.
struct Rename {
  Path from;
  Path to;
};
// Deletes a file, or a folder with everything in it.
struct Delete {
  Path path;
};
// Lists one folder; `generation` is the controller's listing generation when
// the request was sent.
struct List {
  Path path;
  std::uint64_t generation = 0;
};
// Reads a chart file; `seq` is the controller's open sequence after it was
// advanced for this request.
struct Open {
  Path path;
  std::uint64_t seq = 0;
};
// `create` true: a new chart file at `path`, never overwriting anything;
// `create` false: a save over the file at `path` under change detection.
struct Write {
  Path path;
  model::Chart chart;
  bool create = false;
};
struct CreateFolder {
  Path path;
};
struct Shutdown {};
}  // namespace request

using ExplorerRequest = std::variant<request::Rename, request::Delete, request::List, request::Open,
                                     request::Write, request::CreateFolder, request::Shutdown>;

// Worker to UI thread. An outcome holds the success value or a message.
namespace result {
struct Renamed {
  Path from;
  Path to;
  std::optional<std::string> error;
};
struct Deleted {
  Path path;
  std::optional<std::string> error;
};
// Where a refused save was kept, and what was written there.
struct SaveTarget {
  Path target;
  model::Chart written;
};
// Answers a save that failed inside a library once its salvage ran.
struct Saved {
  Path path;
  model::Chart chart;  // the chart whose save was refused
  std::expected<SaveTarget, std::string> outcome;
};
struct Listed {
  Path path;
  std::uint64_t generation = 0;  // copied from the request
  std::expected<std::vector<ExplorerEntry>, std::string> listing;
};
struct Opened {
  Path path;
  std::uint64_t seq = 0;  // copied from the request
  std::expected<model::Chart, std::string> outcome;
};
// Answers every creation, and every save that succeeded (or failed outside a
// library); the chart is the one written, normalised.
struct Created {
  Path path;
  std::expected<model::Chart, std::string> outcome;
  bool create = false;  // copied from the request
};
struct FolderCreated {
  Path path;
  std::optional<std::string> error;
};
}  // namespace result

using ExplorerResult = std::variant<result::Renamed, result::Deleted, result::Saved, result::Listed,
                                    result::Opened, result::Created, result::FolderCreated>;

// What the controller's poll hands to the editor shell.
namespace event {
struct Renamed {
  Path from;
  Path to;
};
struct Deleted {
  Path path;  // the item and everything under it are gone
};
struct Opened {
  Path path;
  model::Chart chart;  // read for the latest open request
};
// `chart` is now the content of the file at `path` (a save or a creation).
struct Created {
  Path path;
  model::Chart chart;
};
// The save of `chart` to `path` was refused and kept instead: `written` is
// now the content of `target` (`path` itself after a merge, or a conflict
// copy beside it).
struct Saved {
  Path path;
  model::Chart chart;
  Path target;
  model::Chart written;
};
struct FolderCreated {
  Path path;
};
// An operation failed; nothing changed in the tree.
struct Failed {
  ExplorerOp op = ExplorerOp::Open;
  Path path;
  std::string message;
};
}  // namespace event

using ExplorerEvent = std::variant<event::Renamed, event::Deleted, event::Opened, event::Created,
                                   event::Saved, event::FolderCreated, event::Failed>;

}  // namespace explorer
