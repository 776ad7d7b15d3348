// The sync worker, the thread "quillet-sync".
//
// It keeps the library folder, its Git repository and the peer (the paired
// computer or the cloud service) in step, one pass at a time: commit the
// folder, send the peer what it lacks, take what the device lacks, merge,
// write the merged charts back and report a `Status`. Between passes it waits
// for a command or a time-out that grows while nothing changes (3, 10, 30 s)
// and backs off after failures (3 s doubling to 90 s). It holds the library
// lock only around local work, never across a network exchange.
//
// The thread ends on Shutdown, when the editor's side of the command channel
// is gone, or when the repository cannot be opened. It is never joined.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/handle.h"
#include "sync/library.h"
#include "sync/settings.h"
#include "ui/repaint.h"

namespace library_sync {

// Everything moved into the thread when it starts.
struct WorkerInputs {
  channel::Sender<Status> statuses;
  channel::Receiver<SyncCommand> commands;
  std::filesystem::path library;     // the library folder
  std::filesystem::path repository;  // the bare repository chosen for the pairing
  Pairing pairing;                   // the pairing in force, with its optional cloud entry
  ui::Repainter repaint;             // asked for a frame after each status sent
  // The repository is the one the sync server program on this computer
  // keeps for the same folder: nothing is sent or merged, only acknowledged.
  bool shared_with_server = false;
};

// Runs the worker on the calling thread until it ends.
void run_worker(WorkerInputs inputs);
// The thread's start-up wrappers: name the thread, then run the worker.
void worker_thread_main(WorkerInputs inputs);
void worker_entry(WorkerInputs inputs);
// Starts the thread "quillet-sync" detached. False when the system refused
// a thread (the editor then shows the handle's first status for good).
bool start_worker(WorkerInputs inputs);

// The wait before the next pass, in seconds: after a failed pass 3 doubling
// with each idle pass to at most 90; after a successful one 3, 10 or 30 as
// idle passes accumulate (0-3, 4-6, 7-9).
int pass_wait_seconds(bool failed, int idle_passes);
// The idle count after a pass: 0 after an asked-for pass or one that
// reported changed charts, else one more, at most 9.
int next_idle_passes(int idle_passes, bool announced, bool changed_reported);

// The sorted paths whose blob differs between two trees, including paths on
// one side only.
std::vector<std::string> changed_paths(const LibraryEntries& before, const LibraryEntries& after);

}  // namespace library_sync
