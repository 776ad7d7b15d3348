/*
 * Holds a locked list of due times and causes through which any thread can ask for a frame. A
 * `Repainter` stamps the request with the hub's clock and the call site; the hub merges it into
 * the list and calls the waker. `next_due` tells how long a wait may last, and `take_due` removes
 * the causes that have fallen due. A process-wide repainter with its own mutex serves callers that
 * hold no handle.
 */
#include "ui/repaint.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace ui {

namespace {

// Keeps the path from its top-level project folder on, so causes read the same
// whatever folder the tree was built in.
std::string project_path(std::string_view file) {
  // The last match of a root counts: "/home/src/app/src/ui/a.cpp" becomes "src/ui/a.cpp". Roots
  // are tried in this order, and a path with none of them stays whole.
  for (std::string_view root : {"/src/", "/tests/", "/bench/", "/native/", "/fuzz/"}) {
    if (auto at = file.rfind(root); at != std::string_view::npos) return std::string(file.substr(at + 1));
  }
  return std::string(file);
}

std::mutex g_global_mutex;
Repainter g_global;

}  // namespace

RepaintCause RepaintCause::here(std::string_view reason, std::source_location loc) {
  return {project_path(loc.file_name()), static_cast<std::uint32_t>(loc.line()), std::string(reason)};
}

std::string RepaintCause::text() const { return file + ":" + std::to_string(line) + " " + reason; }

RepaintHub::RepaintHub(std::function<double()> clock) : clock_(std::move(clock)) {}

void RepaintHub::set_waker(std::function<void()> waker) {
  // An empty function becomes a null pointer, which `request_at` tests. Shared ownership keeps a
  // waker alive while a thread is still calling it, even if it is replaced meanwhile.
  auto shared = waker ? std::make_shared<const std::function<void()>>(std::move(waker)) : nullptr;
  std::lock_guard lock(mutex_);
  waker_ = std::move(shared);
}

void RepaintHub::request_at(double due, RepaintCause cause) {
  std::shared_ptr<const std::function<void()>> waker;
  {
    std::lock_guard lock(mutex_);
    auto same_site = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.cause.line == cause.line && e.cause.file == cause.file;
    });
    if (same_site == entries_.end()) {
      entries_.push_back({due, std::move(cause)});
    } else {
      // With 5.0 pending, a request for 7.0 leaves 5.0. The reason is not part of the match, so
      // the latest one replaces the old.
      same_site->due = std::min(same_site->due, due);
      same_site->cause.reason = std::move(cause.reason);
    }
    waker = waker_;
  }
  // Called after the lock is released: a waker that used the hub would otherwise lock the same
  // mutex twice.
  if (waker) (*waker)();
}

std::optional<double> RepaintHub::next_due() const {
  std::lock_guard lock(mutex_);
  std::optional<double> next;
  for (const Entry& e : entries_) next = next ? std::min(*next, e.due) : e.due;
  return next;
}

std::vector<RepaintCause> RepaintHub::take_due(double now) {
  std::lock_guard lock(mutex_);
  std::vector<RepaintCause> due;
  // Entries still to come move to the front; one due exactly `now` is taken. The stable partition
  // keeps both groups in request order.
  auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.due > now; });
  for (auto it = keep; it != entries_.end(); ++it) due.push_back(std::move(it->cause));
  entries_.erase(keep, entries_.end());
  return due;
}

std::size_t RepaintHub::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void Repainter::request(std::string_view reason, std::source_location loc) const {
  if (hub_) hub_->request_at(hub_->now(), RepaintCause::here(reason, loc));
}

void Repainter::request_after(double seconds, std::string_view reason, std::source_location loc) const {
  if (hub_) hub_->request_at(hub_->now() + std::max(seconds, 0.0), RepaintCause::here(reason, loc));
}

void set_global_repainter(Repainter repainter) {
  std::lock_guard lock(g_global_mutex);
  g_global = std::move(repainter);
}

void clear_global_repainter() { set_global_repainter(Repainter()); }

bool request_global_repaint(std::string_view reason, std::source_location loc) {
  Repainter target;
  {
    std::lock_guard lock(g_global_mutex);
    // The copy keeps the hub alive and lets the request, and the waker it calls, run without the
    // global lock.
    target = g_global;
  }
  if (!target) return false;
  target.request(reason, loc);
  return true;
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ui
