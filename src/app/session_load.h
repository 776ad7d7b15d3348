// Opening a profile's session off the UI thread, "varnok-load".
//
// A large session (32 tabs of long charts, an imported source of 64 MiB)
// takes a second or more to read, normalise and bring in line with its
// library folder, and the window would show nothing meanwhile. So the
// thread first takes a quick look at the file (`ProfileFiles::preview`: the
// current chart and the switches) and hands it over, then opens the profile
// whole (`ProfileFiles::load_library`, exactly as a load on the UI thread
// would) and hands that over too. The editor shows the preview on its first
// frame and takes the whole session in on a later one, before any edit or
// save can happen; until then it accepts no edits and writes nothing. After
// a preview the whole load waits for `go`, which the editor gives once its
// first frame is on screen: reading a large session faults in hundreds of
// megabytes, and the first frame is not to wait behind that.
//
// Dropping the load waits for the thread: a profile being brought in line
// with its library is never left half done by this process.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "app/profile_files.h"
#include "channel/channel.h"
#include "storage/store.h"
#include "ui/repaint.h"

namespace app {

inline constexpr std::string_view kSessionLoading = "Opening the session\u2026";

class SessionLoad {
 public:
  using Opened = std::expected<storage::OpenedProfile, std::string>;
  // Applied to the preview and to the session opened, on the thread.
  using Adjust = std::function<void(Session&)>;

  // Starts the thread; the program stops when the system refuses one.
  // Without a repainter the load can start before the window's context
  // exists; `attach` gives it one later.
  SessionLoad(storage::Store store, ProfileFiles files, std::optional<ui::Repainter> repaint, Adjust adjust = {});
  SessionLoad(const SessionLoad&) = delete;
  SessionLoad& operator=(const SessionLoad&) = delete;
  ~SessionLoad();

  const storage::Store& store() const { return store_; }
  // Asks for a frame through `repaint` when the profile is opened, or at
  // once when it already is.
  void attach(ui::Repainter repaint);

  // Lets the whole load start after a preview; dropping the load or waiting
  // for it lets it start too.
  void go();

  // Blocks until the preview or, without one, the opened profile is in.
  std::variant<Session, Opened> first();
  // The opened profile once it is in; never blocks.
  std::optional<Opened> try_take();
  // Blocks until the opened profile is in.
  Opened wait();

 private:
  using Event = std::variant<Session, Opened>;
  // Who to wake when the profile is opened, which may come after the fact.
  struct Waker {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<ui::Repainter> repaint;
    bool go = false;
    bool opened = false;
  };
  SessionLoad(std::pair<channel::Sender<Event>, channel::Receiver<Event>> events, storage::Store store,
              ProfileFiles files, std::optional<ui::Repainter> repaint, Adjust adjust);
  static void run(channel::Sender<Event> events, storage::Store store, ProfileFiles files,
                  std::shared_ptr<Waker> waker, Adjust adjust);

  storage::Store store_;
  std::shared_ptr<Waker> waker_;
  channel::Receiver<Event> events_;
  std::thread thread_;
};

}  // namespace app
