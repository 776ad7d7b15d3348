// The sync worker:
//
//   1. Waits and idle passes
//   2. One pass
//   3. Resolving a conflict
//   4. The loop and the thread
#include "sync/worker.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "storage/chart_file.h"
#include "storage/file_io.h"
#include "sync/chart_path.h"
#include "sync/cloud_exchange.h"
#include "sync/device_exchange.h"
#include "sync/library_lock.h"
#include "sync/library_merge.h"
#include "sync/pack.h"

namespace library_sync {

// --- 1. Waits and idle passes --------------------------------------------------------------

int pass_wait_seconds(bool failed, int idle_passes) {
  // The clamp keeps the shift count between 0 and 5. Counts 0, 1 and 4 give 3, 6 and 48 seconds; 5
  // gives 96, which the cap lowers to 90.
  if (failed) return std::min(3 << std::clamp(idle_passes, 0, 5), 90);
  if (idle_passes <= 3) return 3;
  if (idle_passes <= 6) return 10;
  return 30;
}

int next_idle_passes(int idle_passes, bool announced, bool changed_reported) {
  if (announced || changed_reported) return 0;
  // The cap is applied before adding one, so 8 and 9 both give 9 and a long quiet spell cannot
  // overflow the count.
  return std::min(idle_passes, 8) + 1;
}

std::vector<std::string> changed_paths(const LibraryEntries& before, const LibraryEntries& after) {
  std::vector<std::string> out;
  // Walks both sorted maps side by side, always advancing the one with the smaller path, so the
  // result comes out sorted and without duplicates. With a:1, b:2 before and b:3, c:4 after, a is
  // reported as removed, b as different and c as added.
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      out.push_back((b++)->first);
    } else if (b == before.end() || a->first < b->first) {
      out.push_back((a++)->first);
    } else {
      if (b->second != a->second) out.push_back(b->first);
      ++b;
      ++a;
    }
  }
  return out;
}

namespace {

std::vector<std::filesystem::path> as_paths(std::vector<std::string> texts) {
  std::vector<std::filesystem::path> out;
  out.reserve(texts.size());
  for (std::string& text : texts) out.emplace_back(std::move(text));
  return out;
}

// A library-relative path of a conflict as a file path inside the library.
std::expected<std::filesystem::path, std::string> library_file(const std::filesystem::path& library,
                                                               const std::filesystem::path& relative) {
  // The text is checked before it reaches check_library_path, whose result is the path that
  // resolve reads, writes or deletes.
  if (!storage::is_utf8(relative.native())) return std::unexpected(std::string("Invalid path"));
  return check_library_path(library, relative.native());
}

class Worker {
 public:
  Worker(WorkerInputs inputs, Library library) : in_(std::move(inputs)), library_(std::move(library)) {
    current_.configured = true;
  }

  void run();

 private:
  enum class Next { Pass, End };

  void publish() { publish_status(in_.statuses, in_.repaint, current_, last_sent_); }
  std::expected<void, std::string> pass();
  std::expected<void, std::string> update_lists();
  std::expected<Oid, std::string> exchange(const Oid& head, std::optional<Oid> known, std::vector<std::uint8_t> pack);
  std::expected<void, std::string> resolve(const Conflict& conflict, bool keep_local);
  // Handles one command; End for Shutdown.
  Next handle(SyncCommand command);
  Next wait(int seconds);

  WorkerInputs in_;
  Library library_;
  Status current_;
  Status last_sent_;
  // True for the first pass and after any command, false after a plain time-out. It decides
  // whether a pass shows the spinner and whether the idle count restarts.
  bool announce_ = true;
  int idle_passes_ = 0;
  // The head at the end of the last successful pass, none before that. It is the base from which
  // the next pass works out the changed charts.
  std::optional<std::string> last_head_;
};

// --- 2. One pass --------------------------------------------------------------------------

std::expected<void, std::string> Worker::update_lists() {
  auto pending = changed_since_acknowledged(library_);
  if (!pending) return std::unexpected(std::move(pending.error()));
  // Stored before the conflicts are read, so a failure there leaves a fresh pending list beside
  // the previous conflicts.
  current_.pending = as_paths(std::move(*pending));
  auto conflicts = conflicts_in_head(library_);
  if (!conflicts) return std::unexpected(std::move(conflicts.error()));
  current_.conflicts = std::move(*conflicts);
  return {};
}

std::expected<Oid, std::string> Worker::exchange(const Oid& head, std::optional<Oid> known,
                                                 std::vector<std::uint8_t> pack) {
  std::optional<std::string> known_text;
  if (known) known_text = oid_hex(*known);
  // A cloud entry takes precedence over the paired computer. The cloud exchange gets the library
  // itself, and its result is returned as it is, with no pack stored here.
  if (const std::optional<Cloud>& cloud = in_.pairing.cloud) {
    return cloud_sync::exchange(*cloud, library_,
                                {in_.pairing.token, in_.pairing.library_id, oid_hex(head), std::move(known_text),
                                 std::move(pack)});
  }
  auto reply = exchange_with_computer(in_.pairing, {oid_hex(head), std::move(known_text), std::move(pack)});
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The received pack must be in the repository before the peer's head is returned, because the
  // merge needs the commits it names. A repository shared with the server program skips this step.
  if (!in_.shared_with_server) {
    if (auto stored = write_pack(library_, reply->pack); !stored) return std::unexpected(std::move(stored.error()));
  }
  return parse_oid(reply->head);
}

std::expected<void, std::string> Worker::pass() {
  if (announce_) {
    // Published before any work, so the spinner appears at the start of an asked-for pass. Timed
    // passes leave the button's text alone.
    current_.syncing = true;
    publish();
  }
  std::optional<Oid> previous;
  if (last_head_) {
    if (auto parsed = parse_oid(*last_head_)) previous = *parsed;
  }

  // Local work under the lock: commit the folder, the lists, the pack.
  std::optional<Oid> head;
  std::optional<Oid> known;
  std::vector<std::uint8_t> pack;
  {
    auto lock = LibraryLock::acquire(in_.library);
    if (!lock) return std::unexpected(std::move(lock.error()));
    auto snapshot = library_.snapshot();
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    head = *snapshot;
    if (auto listed = update_lists(); !listed) return listed;
    // What the peer is known to have, and so what the pack may leave out. With a shared repository
    // that is the head itself; otherwise it is the head last acknowledged, or none before the
    // first acknowledgement.
    known = in_.shared_with_server ? head : library_.reference_target(ACKNOWLEDGED_HEAD);
    auto built = build_pack(library_, *head, known);
    if (!built) return std::unexpected(std::move(built.error()));
    pack = std::move(*built);
  }

  // The network, without the lock: the editor and the explorer keep saving.
  auto remote = exchange(*head, known, std::move(pack));
  if (!remote) return std::unexpected(std::move(remote.error()));

  auto lock = LibraryLock::acquire(in_.library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto again = library_.snapshot();  // charts saved during the exchange
  if (!again) return std::unexpected(std::move(again.error()));
  // The base for the changed list is the head of the last successful pass. On the first pass there
  // is none, so the second snapshot serves and the list covers only what the merge brought in.
  auto base = read_commit_entries(library_, previous ? *previous : *again);
  if (!base) return std::unexpected(std::move(base.error()));
  if (!in_.shared_with_server) {
    if (auto merged = merge_heads(library_, *remote); !merged) return std::unexpected(std::move(merged.error()));
  }
  // Recorded only after the merge has succeeded. If the merge fails, the old acknowledged head
  // stays and the next pass starts from it again.
  if (auto acknowledged = library_.acknowledge(*remote); !acknowledged) return acknowledged;
  // The lists are read a second time because the merge can add conflicts and the new
  // acknowledgement changes what counts as pending.
  if (auto listed = update_lists(); !listed) return listed;

  const std::optional<Oid> now = library_.head();
  std::optional<std::string> now_text;
  if (now) now_text = oid_hex(*now);
  // The trees are compared only when the head has moved since the last successful pass, or when
  // there was none.
  if (!last_head_ || now_text != last_head_) {
    auto entries = read_commit_entries(library_, now);
    if (!entries) return std::unexpected(std::move(entries.error()));
    current_.changed = changed_paths(*base, *entries);
  }
  current_.head = now_text;
  // Set as the last step. A later pass that fails partway keeps the old base, so the next
  // successful one still reports everything since then.
  last_head_ = std::move(now_text);
  return {};
}

// --- 3. Resolving a conflict ---------------------------------------------------------------

std::expected<void, std::string> Worker::resolve(const Conflict& conflict, bool keep_local) {
  auto lock = LibraryLock::acquire(in_.library);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Commit what the folder holds first, so no unsaved state is lost.
  if (auto snapshot = library_.snapshot(); !snapshot) return std::unexpected(std::move(snapshot.error()));
  // Both paths are checked before anything is written or deleted, so a bad one leaves the two
  // files as they were.
  auto copy = library_file(in_.library, conflict.local_copy);
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto chart = library_file(in_.library, conflict.path);
  if (!chart) return std::unexpected(std::move(chart.error()));
  // Keeping the shared version needs no write, since the chart's own path already holds it;
  // removing the copy is enough. The local version is read in full and written over the chart
  // before its copy is deleted, so a failed import or export leaves the copy in place.
  if (keep_local) {
    auto local = storage::import_chart(*copy);
    if (!local) return std::unexpected(std::move(local.error()));
    if (auto written = storage::export_chart(*chart, *local); !written) return written;
  }
  if (::unlink(copy->c_str()) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // The resolution travels to the peer with the next pass.
  if (auto snapshot = library_.snapshot(); !snapshot) return std::unexpected(std::move(snapshot.error()));
  return {};
}

// --- 4. The loop and the thread ------------------------------------------------------------

Worker::Next Worker::handle(SyncCommand command) {
  // Set for every command, so one drained from the queue after a time-out still makes the coming
  // pass an announced one.
  announce_ = true;
  if (std::holds_alternative<command::Shutdown>(command)) return Next::End;
  if (const auto* asked = std::get_if<command::Resolve>(&command)) {
    if (auto resolved = resolve(asked->conflict, asked->keep_local); !resolved) {
      // Published at once, because the pass that follows clears the error if it succeeds. A failed
      // resolution does not stop that pass.
      current_.error = std::move(resolved.error());
      publish();
    }
  }
  return Next::Pass;
}

Worker::Next Worker::wait(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto first = in_.commands.recv_until(deadline);
  if (!first) {
    // A closed channel means no command can ever arrive, so the worker ends as it does for
    // Shutdown. A time-out goes on to an unannounced pass.
    if (first.error() == channel::RecvTimeoutError::Disconnected) return Next::End;
    announce_ = false;
  } else if (handle(std::move(*first)) == Next::End) {
    return Next::End;
  }
  // Whatever else is queued joins the same pass: three SyncNow give one pass.
  while (std::optional<SyncCommand> more = in_.commands.try_recv()) {
    if (handle(std::move(*more)) == Next::End) return Next::End;
  }
  return Next::Pass;
}

void Worker::run() {
  for (;;) {
    const bool announced = announce_;
    const std::expected<void, std::string> done = pass();
    current_.syncing = false;
    if (done) {
      current_.offline = false;
      current_.error.reset();
    } else {
      // Any failed pass counts as offline, including one that failed in local work such as taking
      // the lock or a snapshot.
      current_.offline = true;
      current_.error = done.error();
    }
    publish();
    // Updated before the wait is computed, so the first failure of an asked-for pass waits 3
    // seconds, while a timed pass that fails with a count of 0 moves to 1 and waits 6.
    idle_passes_ = next_idle_passes(idle_passes_, announced, !current_.changed.empty());
    if (wait(pass_wait_seconds(!done, idle_passes_)) == Next::End) return;
  }
}

}  // namespace

// Opens the repository on the calling thread, then hands the inputs to a Worker that loops until
// it is told to end.
void run_worker(WorkerInputs inputs) {
  auto library = Library::open(inputs.library, inputs.repository);
  if (!library) {
    // No pass ever runs: the dialog shows why sync stays off for this profile.
    Status failed;
    failed.configured = true;
    failed.error = std::move(library.error());
    Status never_sent;
    publish_status(inputs.statuses, inputs.repaint, failed, never_sent);
    return;
  }
  Worker(std::move(inputs), std::move(*library)).run();
}

void worker_thread_main(WorkerInputs inputs) { run_worker(std::move(inputs)); }

// The thread names itself from inside. The name has 12 characters, within the 15 that Linux
// allows, and a failure to set it is ignored.
void worker_entry(WorkerInputs inputs) {
  (void)::pthread_setname_np(::pthread_self(), "quillet-sync");
  worker_thread_main(std::move(inputs));
}

bool start_worker(WorkerInputs inputs) {
  try {
    // The inputs are moved into the new thread, which owns them from then on, so detaching leaves
    // it no reference to the caller's data. The catch covers only the start of the thread, not
    // what the worker does later.
    std::thread(worker_entry, std::move(inputs)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace library_sync
