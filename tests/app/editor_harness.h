// An editor on a temporary profile, run without a window: its explorer speaks
// over channel ends the test holds, its player starts no audio engine (the
// test takes the engine's commands), and its frames run in a headless pass
// whose viewport records the window commands.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/varovi_app.h"
#include "explorer/controller_fixture.h"
#include "support/recording_starter.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace app_test {

using app::Session;
using app::SheetSelection;
using app::VaroviApp;
using explorer::ExplorerRequest;
using explorer::ExplorerResult;
using explorer::Path;

class Harness {
 public:
  // The profile folder "guest" inside a scratch folder, with its library;
  // the headless pass with `options` (its fonts the toolkit's own unless
  // given; `with_fonts` gives the embedded ones).
  explicit Harness(ui::HeadlessOptions options = {});
  static ui::HeadlessOptions with_fonts(ui::Vec2 size = {1024, 680});

  // Builds the editor from `session` (an error: an unreadable session file)
  // with the profile's real session files unless others are given. The
  // start-up re-read of the current file is answered with the session's own
  // chart (the file as it was left) unless `answer_reopen` is false; its Open
  // request is then not among `requests`.
  VaroviApp& make(std::expected<Session, std::string> session = Session{},
                  std::optional<app::ProfileFiles> files = std::nullopt, bool answer_reopen = true);
  // The editor of a signed-in account (sync enabled) with the pairing the
  // gate passes, if any.
  VaroviApp& make_signed_in(Session session, std::optional<library_sync::Pairing> pairing);
  // The editor with the real explorer worker "quillet-files" over the session's library.
  VaroviApp& make_with_worker(Session session);
  // Frames until `done` holds (at most a few seconds of a real worker).
  bool frames_until(const std::function<bool()>& done);
  // Answers every Write sent so far as the worker does when the save succeeds
  // (Created with the chart sent), then runs a frame.
  void answer_writes();
  VaroviApp& editor() { return *editor_; }

  // One frame of the editor.
  void frame();
  // Frames of the editor until the input is used up and nothing asks for more.
  void settle();
  // Every request sent to the explorer worker since the last call, as text
  // ("Write /lib/a.json save", "Open /lib/a.json 1").
  std::vector<std::string> requests();
  // The same, as the requests themselves.
  std::vector<ExplorerRequest> take_requests();
  // The pitches of every preview the player sent since the last call.
  std::vector<std::vector<std::uint8_t>> previews();
  // Waits for the session writer, then reads the session file back.
  std::expected<Session, std::string> stored_session();

  // A chart file path inside the library (nothing is written).
  Path library_file(const std::string& name) const { return store.library_dir() / name; }

  test_support::ScratchDir dir;
  storage::Store store;
  ui::Headless h;
  test_support::RecordingStarter starter;
  test_support::ManualClock clock;
  std::optional<channel::Receiver<ExplorerRequest>> sent;
  std::optional<channel::Sender<ExplorerResult>> answer;

 private:
  VaroviApp& build(std::expected<Session, std::string> session, std::optional<app::ProfileFiles> files,
                   bool answer_reopen, std::optional<library_sync::Pairing> pairing, bool sync_enabled,
                   bool real_worker);

  std::unique_ptr<VaroviApp> editor_;
  std::vector<ExplorerRequest> early_;  // taken before the start-up answer, for `take_requests`
};

// A normalised chart of `bars` bars, each one chord of 4 beats, roots C, D,
// E, ... by bar, titled `title`.
model::Chart chart_of(std::size_t bars, std::string title = "Chart");

// A selection with a cursor and, when given, an anchor.
SheetSelection at(std::size_t bar, std::size_t chord, std::optional<std::size_t> anchor = std::nullopt);

}  // namespace app_test
