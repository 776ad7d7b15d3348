// The thread that writes the session file, "varnok-session".
//
// The editor writes its session after every edit, undo and tab change, and a
// session whose chart carries a large imported source takes far longer to
// write than a frame lasts. So the UI thread only hands a copy of the session
// over (charts share their bars and sources, so the copy is cheap) and the
// writer writes it:
//   - the newest state wins: states handed over while a write runs are not
//     written one by one; only the last of them is written next;
//   - writes land in the order of the states they write, one at a time;
//   - every finished write is answered, and the UI asked for a frame, so a
//     failure reaches the editor on its next frame;
//   - `wait` blocks until the state handed over last has been written, and
//     dropping the writer writes it before the thread ends.
// A write replaces the file through the atomic write, so a process killed at
// any moment leaves the last completed session whole.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "channel/channel.h"
#include "storage/session.h"
#include "ui/repaint.h"

namespace app {

inline constexpr std::string_view kCannotStartWriter = "Could not start the session writer";

class SessionWriter {
 public:
  using Save = std::function<std::expected<void, std::string>(const storage::Session&)>;

  // One finished write: the number of the state it wrote (1 for the first
  // state handed over) and its outcome.
  struct Written {
    std::uint64_t state = 0;
    std::expected<void, std::string> outcome;
  };

  // Starts the thread; the program stops with kCannotStartWriter when the
  // system refuses one.
  SessionWriter(Save save, ui::Repainter repaint);
  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;
  // Writes the state handed over last, then ends the thread.
  ~SessionWriter();

  // Hands a state over to be written; returns its number.
  std::uint64_t submit(storage::Session session);
  // The writes finished since the last call, in order; never blocks.
  std::vector<Written> take_written();
  // Blocks until the state handed over last has been written; its answer
  // and the earlier ones stay for `take_written`.
  void wait();

  std::uint64_t submitted() const { return submitted_; }

 private:
  struct State {
    std::uint64_t number = 0;
    storage::Session session;
  };
  SessionWriter(std::pair<channel::Sender<State>, channel::Receiver<State>> states,
                std::pair<channel::Sender<Written>, channel::Receiver<Written>> written, Save save,
                ui::Repainter repaint);
  static void run(channel::Receiver<State> states, channel::Sender<Written> written, Save save,
                  ui::Repainter repaint);

  std::optional<channel::Sender<State>> states_;
  channel::Receiver<Written> written_;
  std::vector<Written> received_;  // answers taken by `wait`, not yet by `take_written`
  std::uint64_t submitted_ = 0;
  std::uint64_t answered_ = 0;  // the newest state number answered
  std::thread thread_;
};

}  // namespace app
