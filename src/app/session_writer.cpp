/*
 * Two channels join the calling thread to one writing thread: numbered states go out, and answers
 * bearing those numbers come back. The thread owns its channel ends and touches no member, so the
 * counters and kept answers need no lock here. Closing the outgoing channel is what ends its loop.
 */
#include "app/session_writer.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace app {

SessionWriter::SessionWriter(Save save, ui::Repainter repaint)
    : SessionWriter(channel::channel<State>(), channel::channel<Written>(), std::move(save), std::move(repaint)) {}

SessionWriter::SessionWriter(std::pair<channel::Sender<State>, channel::Receiver<State>> states,
                             std::pair<channel::Sender<Written>, channel::Receiver<Written>> written, Save save,
                             ui::Repainter repaint)
    : states_(std::move(states.first)), written_(std::move(written.second)) {
  try {
    thread_ = std::thread(run, std::move(states.second), std::move(written.first), std::move(save),
                          std::move(repaint));
  } catch (const std::system_error&) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kCannotStartWriter.size()), kCannotStartWriter.data());
    std::exit(EXIT_FAILURE);
  }
}

SessionWriter::~SessionWriter() {
  states_.reset();  // the thread writes what is left and ends
  if (thread_.joinable()) thread_.join();
}

std::uint64_t SessionWriter::submit(storage::Session session) {
  // Numbering starts at 1, so with nothing handed over both counters are 0 and `wait` returns at
  // once.
  states_->send(State{++submitted_, std::move(session)});
  return submitted_;
}

std::vector<SessionWriter::Written> SessionWriter::take_written() {
  // Answers kept by `wait` are older than those still in the channel, so they go first.
  std::vector<Written> out = std::move(received_);
  received_.clear();
  while (auto w = written_.try_recv()) {
    answered_ = w->state;
    out.push_back(std::move(*w));
  }
  return out;
}

void SessionWriter::wait() {
  // Superseded states get no answer, so numbers are compared, not counted: if 4 gives way to 5,
  // answer 5 ends the wait.
  while (answered_ < submitted_) {
    auto w = written_.recv();
    if (!w) return;  // the thread is gone
    answered_ = w->state;
    received_.push_back(std::move(*w));
  }
}

void SessionWriter::run(channel::Receiver<State> states, channel::Sender<Written> written, Save save,
                        ui::Repainter repaint) {
  pthread_setname_np(pthread_self(), "varnok-session");
  while (auto next = states.recv()) {
    // Whatever arrived during the last write is older than its last state.
    State newest = std::move(*next);
    while (auto later = states.try_recv()) newest = std::move(*later);
    // The answer goes out before the repaint request, so the frame asked for can find it.
    written.send(Written{newest.number, save(newest.session)});
    repaint.request("session written");
  }
}

}  // namespace app
