// The editor's handle on the sync worker "quillet-sync".
//
// The editor (UI thread) and the worker share no memory: the worker reports
// `Status` values over one unbounded channel and takes `SyncCommand` values
// over another. The handle holds the editor's two ends and the newest status.
// A library that is not configured for sync gets a handle whose status
// channel is closed and empty and which has no command channel: it never
// hears anything and sends nothing.
//
// Dropping the handle sends Shutdown when it has a command channel; the
// worker is not waited for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "channel/channel.h"
#include "ui/repaint.h"

namespace library_sync {

// One unresolved conflict copy in the library; paths relative to the library folder.
struct Conflict {
  std::filesystem::path path;        // the chart the copy belongs to
  std::filesystem::path local_copy;  // the copy, "{stem} (conflict {id}).{ext}"

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

// What the worker reports.
struct Status {
  std::vector<std::filesystem::path> pending;  // changes the peer has not confirmed, sorted
  std::vector<Conflict> conflicts;             // in path order of the copies
  std::vector<std::string> changed;            // paths the last head move changed, sorted
  std::optional<std::string> error;            // the last failed pass or resolution
  std::optional<std::string> head;             // 40 lower-case hexadecimal digits
  bool configured = false;
  bool syncing = false;  // an announced pass is running
  bool offline = false;  // the last pass failed

  // The one-line text the editor shows for this status.
  std::string label() const;

  friend bool operator==(const Status&, const Status&) = default;
};

namespace command {
struct SyncNow {
  friend bool operator==(const SyncNow&, const SyncNow&) = default;
};
// true: the copy's version becomes the chart; false: the chart stays. The copy goes either way.
struct Resolve {
  Conflict conflict;
  bool keep_local = false;
  friend bool operator==(const Resolve&, const Resolve&) = default;
};
struct Shutdown {
  friend bool operator==(const Shutdown&, const Shutdown&) = default;
};
}  // namespace command

using SyncCommand = std::variant<command::SyncNow, command::Resolve, command::Shutdown>;

// The worker's ends of a configured handle's channels.
struct WorkerEnds {
  channel::Sender<Status> statuses;
  channel::Receiver<SyncCommand> commands;
};

class SyncHandle {
 public:
  // Sync not configured: a closed status channel, no commands, every flag off.
  static SyncHandle unconfigured();
  // Sync configured over `repository`: the status reads configured and
  // syncing until the worker's first report. The worker gets the other ends.
  static std::pair<SyncHandle, WorkerEnds> configured(std::filesystem::path repository);

  SyncHandle(SyncHandle&& other) noexcept;
  SyncHandle& operator=(SyncHandle&& other) noexcept;
  SyncHandle(const SyncHandle&) = delete;
  SyncHandle& operator=(const SyncHandle&) = delete;
  ~SyncHandle() { drop(); }

  // Takes every waiting status without blocking and keeps the newest. Returns
  // the changed paths of the statuses whose head differs from the one kept
  // before them, sorted and without duplicates.
  std::vector<std::string> poll();
  // Asks the worker to resolve the conflict; nothing without a command channel.
  void resolve(Conflict conflict, bool keep_local);
  // Asks for a pass now; nothing without a command channel, a failed send ignored.
  void sync_now();
  // Sends Shutdown when there is a command channel and lets go of both ends.
  void drop();

  channel::Receiver<Status> statuses;
  std::optional<channel::Sender<SyncCommand>> commands;  // none when not configured
  Status status;                                       // the newest received
  std::optional<std::filesystem::path> repository;     // none when not configured

 private:
  SyncHandle(channel::Receiver<Status> statuses, std::optional<channel::Sender<SyncCommand>> commands,
             Status status, std::optional<std::filesystem::path> repository);
};

// The worker's side: sends `current` when it differs from `last_sent`, then
// remembers it and asks for a frame. A send to an editor that is gone is dropped.
void publish_status(channel::Sender<Status>& statuses, const ui::Repainter& repaint, const Status& current,
                    Status& last_sent);

}  // namespace library_sync
