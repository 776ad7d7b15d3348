/*
 * Carries status reports from the sync worker to the editor and commands back, over two channels.
 * configured() makes both channels and splits their ends between the handle and the worker; the
 * editor then calls poll() to take in reports, while resolve() and sync_now() queue commands. An
 * engaged `commands` marks a handle that still owes the worker a Shutdown, so moving from a handle
 * or dropping it empties that member.
 */
#include "sync/handle.h"

#include <algorithm>
#include <set>

namespace library_sync {

// The first case that holds decides the text: a running pass hides open conflicts, and 3 conflicts
// while offline give "3 conflictos pendientes".
std::string Status::label() const {
  if (!configured) return "Solo en este dispositivo";
  if (syncing) return "Sincronizando\u2026";
  if (!conflicts.empty()) return std::to_string(conflicts.size()) + " conflictos pendientes";
  if (!pending.empty()) return "Local \u00b7 " + std::to_string(pending.size()) + " conflictos pendientes";
  if (offline) return "Sin conexi\u00f3n \u00b7 biblioteca local";
  return "Biblioteca sincronizada";
}

SyncHandle::SyncHandle(channel::Receiver<Status> statuses_, std::optional<channel::Sender<SyncCommand>> commands_,
                       Status status_, std::optional<std::filesystem::path> repository_)
    : statuses(std::move(statuses_)),
      commands(std::move(commands_)),
      status(std::move(status_)),
      repository(std::move(repository_)) {}

SyncHandle SyncHandle::unconfigured() {
  auto [tx, rx] = channel::channel<Status>();
  tx.close();  // nothing will ever arrive
  return SyncHandle(std::move(rx), std::nullopt, Status{}, std::nullopt);
}

std::pair<SyncHandle, WorkerEnds> SyncHandle::configured(std::filesystem::path repository) {
  auto [status_tx, status_rx] = channel::channel<Status>();
  auto [command_tx, command_rx] = channel::channel<SyncCommand>();
  Status first;
  first.configured = true;
  first.syncing = true;  // "Sincronizando…" until the worker reports
  return {SyncHandle(std::move(status_rx), std::move(command_tx), std::move(first), std::move(repository)),
          WorkerEnds{std::move(status_tx), std::move(command_rx)}};
}

// A moved-from optional stays engaged, so the sender is exchanged for none; otherwise the
// destructor of `other` would send Shutdown to a worker still in use.
SyncHandle::SyncHandle(SyncHandle&& other) noexcept
    : statuses(std::move(other.statuses)),
      commands(std::exchange(other.commands, std::nullopt)),
      status(std::move(other.status)),
      repository(std::exchange(other.repository, std::nullopt)) {}

SyncHandle& SyncHandle::operator=(SyncHandle&& other) noexcept {
  if (this != &other) {
    drop();
    statuses = std::move(other.statuses);
    commands = std::exchange(other.commands, std::nullopt);
    status = std::move(other.status);
    repository = std::exchange(other.repository, std::nullopt);
  }
  return *this;
}

void SyncHandle::drop() {
  // Emptying `commands` before the send makes a second drop() send nothing.
  if (std::optional<channel::Sender<SyncCommand>> sender = std::exchange(commands, std::nullopt)) {
    sender->send(command::Shutdown{});
  }
  statuses.close();
  repository.reset();
}

std::vector<std::string> SyncHandle::poll() {
  std::set<std::string> changed;
  while (std::optional<Status> next = statuses.try_recv()) {
    // Compared before `status` is replaced, so each head move counts. From head A, waiting reports
    // with heads B, B and C add the paths of the first and the third.
    if (next->head != status.head) changed.insert(next->changed.begin(), next->changed.end());
    status = std::move(*next);
  }
  return {changed.begin(), changed.end()};
}

void SyncHandle::resolve(Conflict conflict, bool keep_local) {
  if (commands) commands->send(command::Resolve{std::move(conflict), keep_local});
}

void SyncHandle::sync_now() {
  if (commands) commands->send(command::SyncNow{});
}

void publish_status(channel::Sender<Status>& statuses, const ui::Repainter& repaint, const Status& current,
                    Status& last_sent) {
  if (current == last_sent) return;
  statuses.send(current);
  last_sent = current;
  repaint.request("sync status");
}

}  // namespace library_sync
