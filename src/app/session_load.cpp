/*
 * Reads the session on a background thread and passes it to the owner through a channel. The
 * thread may send a preview first, and then waits for go before it loads the library and sends the
 * opened profile. The owner takes the first event with first, and the profile with try_take or
 * wait. A Waker shared by both sides holds the go and opened flags and the repaint handle under
 * one mutex.
 */
#include "app/session_load.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace app {

SessionLoad::SessionLoad(storage::Store store, ProfileFiles files, std::optional<ui::Repainter> repaint,
                         Adjust adjust)
    : SessionLoad(channel::channel<Event>(), std::move(store), std::move(files), std::move(repaint),
                  std::move(adjust)) {}

// store_ takes a copy, as the parameter itself is moved into the thread.
SessionLoad::SessionLoad(std::pair<channel::Sender<Event>, channel::Receiver<Event>> events, storage::Store store,
                         ProfileFiles files, std::optional<ui::Repainter> repaint, Adjust adjust)
    : store_(store), waker_(std::make_shared<Waker>()), events_(std::move(events.second)) {
  waker_->repaint = std::move(repaint);
  try {
    thread_ = std::thread(run, std::move(events.first), std::move(store), std::move(files), waker_,
                          std::move(adjust));
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Could not start reading the session\n");
    std::exit(EXIT_FAILURE);
  }
}

SessionLoad::~SessionLoad() {
  // Without this a thread waiting after its preview would never end, and join would hang.
  go();
  if (thread_.joinable()) thread_.join();
}

void SessionLoad::go() {
  const std::lock_guard lock(waker_->mutex);
  waker_->go = true;
  waker_->changed.notify_all();
}

void SessionLoad::attach(ui::Repainter repaint) {
  const std::lock_guard lock(waker_->mutex);
  // The end of run sets the flag under the same mutex, so either this call sees opened or run
  // finds the new handle, and the repaint request is not lost.
  if (waker_->opened) repaint.request("session opened");
  waker_->repaint = std::move(repaint);
}

void SessionLoad::run(channel::Sender<Event> events, storage::Store store, ProfileFiles files,
                      std::shared_ptr<Waker> waker, Adjust adjust) {
  pthread_setname_np(pthread_self(), "varnok-load");
  if (files.preview) {
    if (std::optional<Session> preview = files.preview(store)) {
      if (adjust) adjust(*preview);
      events.send(std::move(*preview));
      std::unique_lock lock(waker->mutex);
      // The predicate also covers a go given before the wait began.
      waker->changed.wait(lock, [&] { return waker->go; });
    }
  }
  Opened opened = files.load_library ? files.load_library(store) : Opened(storage::OpenedProfile{});
  if (opened && adjust) adjust(opened->session);
  events.send(std::move(opened));
  const std::lock_guard lock(waker->mutex);
  waker->opened = true;
  if (waker->repaint) waker->repaint->request("session opened");
}

std::variant<Session, SessionLoad::Opened> SessionLoad::first() {
  std::optional<Event> event = events_.recv();
  if (!event) return Opened(std::unexpected(std::string("Could not read the session")));
  return std::move(*event);
}

std::optional<SessionLoad::Opened> SessionLoad::try_take() {
  while (std::optional<Event> event = events_.try_recv()) {
    if (auto* opened = std::get_if<Opened>(&*event)) return std::move(*opened);
  }
  return std::nullopt;
}

SessionLoad::Opened SessionLoad::wait() {
  // Must come before the loop: a thread held after its preview would send nothing more, and recv
  // would block for good.
  go();
  while (std::optional<Event> event = events_.recv()) {
    if (auto* opened = std::get_if<Opened>(&*event)) return std::move(*opened);
  }
  return std::unexpected(std::string("Could not read the session"));
}

}  // namespace app
