// The session opened off the UI thread: the editor that showed its preview
// ends in the state a load on the UI thread gives, failures included; it
// takes no edit and writes nothing before the whole session is in; and a
// process killed at any moment of the load leaves the session file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <variant>

#include "app/session_load.h"
#include "app/varovi_app.h"
#include "runtime/process.h"
#include "storage/store.h"
#include "support/chart_generator.h"
#include "support/fake_profiles.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::Session;
using app::VaroviApp;

// Opens the same session file along two paths and requires the resulting editors to match, then
// probes the loading state itself. Opened::at_once() runs load_library to its end before building
// the editor, while Opened::deferred() goes through SessionLoad::first() and waits for the rest in
// a later frame. The session files are pasted together as text by session_text() and tabs_of(), so
// a row can hold JSON that no save would write. HeldLoad stops the whole read at a gate, which
// lets a test act on an editor that is certain to be still loading. The last test kills a child
// process instead and compares bytes.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on. Earlier contents are truncated.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// An editor in a headless pass of its own, its explorer on channels nobody
// answers.
struct Opened {
  // Declared first and so destroyed last: the editor goes before the headless pass it was built
  // in.
  ui::Headless h;
  // Keeps the receiving end of every explorer's requests for as long as the editor exists.
  std::vector<channel::Receiver<explorer::ExplorerRequest>> requests;
  std::unique_ptr<VaroviApp> editor;
  // Set only by deferred(), when first() hands out a Session rather than the finished load.
  bool previewed = false;

  // The explorer callback captures this, so an Opened must not move once its services are handed
  // out. Both factories therefore build it on the heap and return the pointer.
  app::EditorServices services(app::ProfileFiles files) {
    app::EditorServices s(std::move(files));
    s.explorer = [this](ui::Repainter, const Session& session) {
      // Of the four channel ends only results_tx is dropped, when the callback returns. The
      // explorer gets two and the request receiver is stored.
      auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
      auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
      requests.push_back(std::move(requests_rx));
      return explorer::Explorer(std::move(results_rx), std::move(requests_tx), session.workspace_root,
                                session.expanded_folders);
    };
    return s;
  }
  void frame() {
    h.frame([&](ui::Context& ctx) { editor->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
  }

  // As the sign-in gate opened profiles before: the whole load first.
  static std::unique_ptr<Opened> at_once(const storage::Store& store, app::ProfileFiles files) {
    auto o = std::make_unique<Opened>();
    auto opened = files.load_library(store);
    // An error only until the branches below assign either the session or the load's own error
    // text.
    std::expected<Session, std::string> loaded = std::unexpected(std::string());
    if (opened) {
      loaded = std::move(opened->session);
    } else {
      loaded = std::unexpected(opened.error());
    }
    o->h.frame([&](ui::Context& ctx) {
      o->editor = std::make_unique<VaroviApp>(ctx, store, std::move(loaded), std::nullopt, false, o->services(files));
      // Only the session member was moved out of opened, so the notice can still be read here.
      if (opened && opened->notice) o->editor->report_profile_notice(*opened->notice);
    });
    // Both factories end with one ordinary frame, so the comparison sees editors that have been
    // drawn.
    o->frame();
    return o;
  }

  // As the gate opens them now: the preview at once, the rest off the thread.
  static std::unique_ptr<Opened> deferred(const storage::Store& store, app::ProfileFiles files) {
    auto o = std::make_unique<Opened>();
    o->h.frame([&](ui::Context& ctx) {
      auto load = std::make_unique<app::SessionLoad>(store, files, ctx.repainter());
      auto first = load->first();
      // A Session in the variant means the whole load is still under way. It is handed on with the
      // preview, and the editor takes over the waiting.
      if (auto* preview = std::get_if<Session>(&first)) {
        o->previewed = true;
        // preview points into first, not into the load, so both can be moved in the same call.
        o->editor = std::make_unique<VaroviApp>(ctx, store, std::move(*preview), std::move(load), std::nullopt, false,
                                                o->services(files));
        return;
      }
      // Without a preview the variant already carries the complete result, error included, and the
      // editor is built just as in at_once().
      auto opened = std::get<app::SessionLoad::Opened>(std::move(first));
      std::expected<Session, std::string> loaded = std::unexpected(std::string());
      if (opened) {
        loaded = std::move(opened->session);
      } else {
        loaded = std::unexpected(opened.error());
      }
      o->editor = std::make_unique<VaroviApp>(ctx, store, std::move(loaded), std::nullopt, false, o->services(files));
      if (opened && opened->notice) o->editor->report_profile_notice(*opened->notice);
    });
    // Runs in either case; expect_same_editor() later demands that loading() is false.
    o->h.frame([&](ui::Context& ctx) { o->editor->wait_for_session(ctx); });
    o->frame();
    return o;
  }
};

// Everything a fresh editor holds of its session, tab by tab.
void expect_same_editor(const VaroviApp& a, const VaroviApp& b) {
  EXPECT_TRUE(a.session == b.session);
  // Fatal, because the loop below indexes both tab lists with a's size.
  ASSERT_EQ(a.tabs.size(), b.tabs.size());
  for (std::size_t i = 0; i < a.tabs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "tab " << i);
    EXPECT_TRUE(a.tabs[i].chart == b.tabs[i].chart);
    EXPECT_EQ(a.tabs[i].file, b.tabs[i].file);
    EXPECT_EQ(a.tabs[i].document_dirty, b.tabs[i].document_dirty);
    EXPECT_EQ(a.tabs[i].document_notice, b.tabs[i].document_notice);
    // Equal histories would not be enough: neither path may leave an undo step behind, here or in
    // the editor's own undo and redo below.
    EXPECT_TRUE(a.tabs[i].undo.empty() && b.tabs[i].undo.empty());
  }
  EXPECT_EQ(a.current_tab, b.current_tab);
  EXPECT_EQ(a.locked, b.locked);
  EXPECT_EQ(a.status_message, b.status_message);
  EXPECT_EQ(a.document_notice, b.document_notice);
  EXPECT_EQ(a.save_error, b.save_error);
  EXPECT_EQ(a.title_text, b.title_text);
  EXPECT_EQ(a.pending_open, b.pending_open);
  EXPECT_TRUE(a.selection == b.selection);
  EXPECT_TRUE(a.undo.empty() && b.undo.empty() && a.redo.empty() && b.redo.empty());
  EXPECT_FALSE(a.loading() || b.loading());
}

std::string compact(const model::Chart& c) {
  std::string out;
  c.to_compact_json(out);
  return out;
}

model::Chart chart(std::uint64_t seed) {
  test_support::ChartOptions options;
  options.max_bars = 48;
  return test_support::random_chart(seed, options);
}

// A session file: the current chart, then the rest of the members as given.
std::string session_text(const model::Chart& current, const std::string& rest) {
  // `rest` follows the chart directly, so it must be empty or begin with a comma. The chart comes
  // early in the file, with only the theme before it.
  return "{\"theme\":\"sepia\",\"chart\":" + compact(current) + rest + "}";
}

// Starts with a comma to fit session_text(). Two charts x and y give
// ,"tabs":[{"chart":x,"document_dirty":false},{"chart":y,"document_dirty":true}], the flag being
// true at odd positions.
std::string tabs_of(const std::vector<std::string>& charts, const char* key = "tabs") {
  std::string out = std::string(",\"") + key + "\":[";
  for (std::size_t i = 0; i < charts.size(); ++i) {
    out += (i ? "," : "") + std::string("{\"chart\":") + charts[i];
    out += std::string(",\"document_dirty\":") + (i % 2 ? "true" : "false") + "}";
  }
  return out + "]";
}

// One session file and whether its opening is expected to show a preview first.
struct Case {
  const char* name;
  std::optional<std::string> file;  // none: no session file
  bool previewed;
};

TEST(SessionLoad, TheEditorEndsAsALoadOnTheUiThreadLeavesIt) {
  const model::Chart a = chart(1), b = chart(2), c = chart(3);
  std::string bad = compact(chart(4));
  // Swaps the 7 characters of the key for a zoom of 500 and a new key that takes over the old
  // value: "zoom":1.0 would become "zoom":500.0,"z":1.0. The text stays valid JSON, so only
  // normalising can reject it. Were the key absent, replace() would throw.
  bad.replace(bad.find("\"zoom\":"), 7, "\"zoom\":500.0,\"z\":");
  // A preview is expected even where the rest is broken, as in the row whose text ends after the
  // chart's comma. An unknown theme, which stands before the chart, gives none.
  const Case cases[] = {
      {"no session file", std::nullopt, false},
      {"three tabs, the second current, two closed",
       session_text(b, ",\"floating\":false,\"zen\":true" + tabs_of({compact(a), compact(b), compact(c)}) +
                           ",\"active_tab\":1" + tabs_of({compact(c), compact(a)}, "closed_tabs") +
                           ",\"sheet_width\":1000.5,\"window_size\":[800.0,600.0]"),
       true},
      {"the last tab does not normalise", session_text(a, tabs_of({compact(a), compact(b), bad})), true},
      {"a closed tab does not normalise", session_text(a, tabs_of({compact(a)}) + tabs_of({bad}, "closed_tabs")), true},
      {"unsaved changes", session_text(a, ",\"document_dirty\":true,\"active_file\":\"/lib/a.json\""), true},
      {"the current tab past the last", session_text(a, tabs_of({compact(a), compact(c)}) + ",\"active_tab\":7"), true},
      {"a chart that is not the current tab's",
       session_text(c, tabs_of({compact(a), compact(b)}) + ",\"active_tab\":1"), true},
      {"the older single-chart form", compact(b), false},
      {"not JSON after the chart", "{\"chart\":" + compact(a) + ",", true},
      {"a theme of no name", "{\"theme\":\"blue\",\"chart\":" + compact(a) + "}", false},
      {"33 open tabs", session_text(a, tabs_of(std::vector<std::string>(33, compact(a)))), true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test_support::ScratchDir dir;
    const storage::Store store(dir / "guest");
    fs::create_directories(store.library_dir());
    if (row.file) write_file(store.session_file(), *row.file);
    // Kept to compare bytes with at the end, for sessions that fail to load.
    const std::string before = row.file ? read_file(store.session_file()) : std::string();

    // Opening a profile may save its session (a library moved into place):
    // both start from the same files.
    auto at_once = Opened::at_once(store, app::session_files());
    if (row.file) {
      write_file(store.session_file(), *row.file);
    } else {
      fs::remove(store.session_file());
    }
    auto deferred = Opened::deferred(store, app::session_files());
    EXPECT_EQ(deferred->previewed, row.previewed);
    expect_same_editor(*at_once->editor, *deferred->editor);
    // Both editors agree on `locked` by now, so testing one of them is enough.
    if (at_once->editor->locked) {
      // A session that fails to load is left exactly as it was.
      deferred->editor->on_exit();
      EXPECT_EQ(read_file(store.session_file()), before);
    }
  }
}

// A load held inside the whole read until the test lets it go.
struct HeldLoad {
  // Guards `released`, which the loading thread reads and the test's thread sets.
  std::mutex mutex;
  std::condition_variable changed;
  // Never reset. A release that comes before the load reaches the gate is not lost, since the wait
  // checks this flag first.
  bool released = false;
  test_support::FakeProfiles profiles;

  // The gated function captures this, so the HeldLoad must outlive each load started with these
  // files. The preview is captured by value and is not held back.
  app::ProfileFiles files(Session preview) {
    app::ProfileFiles f = profiles.files();
    // Copied before the slot is replaced below, so that the gated version can forward to the
    // original load.
    auto whole = f.load_library;
    f.preview = [preview](const storage::Store&) { return std::optional<Session>(preview); };
    f.load_library = [this, whole](const storage::Store& store) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
      return whole(store);
    };
    return f;
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

TEST(SessionLoad, NothingIsEditedOrSavedBeforeTheWholeSessionIsIn) {
  test_support::ScratchDir dir;
  const storage::Store store(dir / "guest");
  // Declared before `o`, so the editor and its load are destroyed while the gate they use still
  // exists.
  HeldLoad held;
  Session preview;
  preview.chart = chart(5);
  Session whole = preview;
  // The current tab, the second, holds the preview's chart. Taking in the whole session thus
  // changes one tab into two and moves the current index from 0 to 1 without changing the chart on
  // screen.
  whole.tabs = {{chart(6), "/lib/six.json", false}, {preview.chart, std::nullopt, true}};
  whole.active_tab = 1;
  whole.document_dirty = true;
  // What the fake's own load returns once the gate opens.
  held.profiles.next_load = whole;

  Opened o;
  o.h.frame([&](ui::Context& ctx) {
    auto load = std::make_unique<app::SessionLoad>(store, held.files(preview), ctx.repainter());
    auto first = load->first();
    ASSERT_TRUE(std::holds_alternative<Session>(first));
    o.editor = std::make_unique<VaroviApp>(ctx, store, std::get<Session>(std::move(first)), std::move(load),
                                           std::nullopt, false, o.services(held.files(preview)));
  });
  VaroviApp& e = *o.editor;
  ASSERT_TRUE(e.loading());
  EXPECT_EQ(e.tabs.size(), 1u);
  EXPECT_TRUE(e.session.chart == preview.chart);
  EXPECT_EQ(e.status_message, std::string(app::kSessionLoading));
  EXPECT_FALSE(e.editable());

  // Edits, undo, tabs, Zen Mode and the menu's commands are all refused.
  model::Chart edited = std::as_const(e.session).chart;
  edited.title = "Edited while loading";
  e.apply_edit(edited, {});
  e.new_tab();
  o.h.frame([&](ui::Context& ctx) {
    e.run_command(ctx, app::MenuCommand{app::MenuCommand::AlwaysOnTop});
    e.toggle_zen(ctx);
    e.ui(ctx, ctx.screen_rect(), ui::Frame{false});
  });
  e.save_session();
  // Waits for the writer, so a save that had wrongly been queued would show up in `saved` below.
  e.finish_session_writes();
  EXPECT_TRUE(e.loading());
  EXPECT_EQ(e.tabs.size(), 1u);
  EXPECT_TRUE(e.session.chart == preview.chart);
  EXPECT_TRUE(e.undo.empty());
  EXPECT_TRUE(held.profiles.saved.empty()) << "a save before the session was in";

  // Must come before the wait: this thread is the only one that opens the gate, and it would
  // otherwise wait for itself.
  held.release();
  o.h.frame([&](ui::Context& ctx) { e.wait_for_session(ctx); });
  EXPECT_FALSE(e.loading());
  ASSERT_EQ(e.tabs.size(), 2u);
  EXPECT_EQ(e.current_tab, 1u);
  EXPECT_EQ(e.status_message, std::string(app::kRecoveredNotice));
  // Taking in the session, even one recovered with unsaved changes, is no reason to write it.
  EXPECT_TRUE(held.profiles.saved.empty());

  // From now on the editor edits and saves as usual.
  e.apply_edit(edited, {});
  // The save behind apply_edit() is finished before the list is read.
  e.finish_session_writes();
  ASSERT_FALSE(held.profiles.saved.empty());
  EXPECT_EQ(held.profiles.saved.back().session.chart.title, "Edited while loading");
}

// Killed at random moments while it opens a large session and keeps trying
// to edit and save it: the session file is the same bytes every time.
TEST(SessionLoad, AKillDuringTheLoadLeavesTheSessionFileAsItWas) {
  test_support::ScratchDir dir;
  const storage::Store store(dir / "guest");
  fs::create_directories(store.library_dir());
  Session s;
  test_support::ChartOptions options;
  options.max_bars = 512;
  // Twelve tabs from seeds 100 to 111, to give the load enough work for a kill to land in it.
  for (std::uint64_t i = 0; i < 12; ++i) {
    s.tabs.push_back({test_support::random_chart(100 + i, options), std::nullopt, true});
  }
  // The session's chart and its unsaved mark repeat those of the first tab.
  s.chart = s.tabs[0].chart;
  s.document_dirty = true;
  s.workspace_root = store.library_dir();
  ASSERT_TRUE(store.save(s));
  const std::string before = read_file(store.session_file());

  // A fixed seed repeats the same ten delays in each test run; where in the load they fall still
  // depends on the machine.
  std::mt19937 random(20261227);
  int during_load = 0;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    runtime_test::Child child({VARNOK_BINARY_DIR "/tests/app/session_load_kill_child", store.folder().string()});
    ASSERT_TRUE(child.running());
    // The first frame is drawn; then a moment at random, into the load or past it.
    ASSERT_TRUE(child.wait_for([](const std::string& l) { return l == "first frame"; }, 0, 60s));
    // Between 0 and 0.4 seconds. The child keeps drawing frames after "opened", so a late kill
    // still finds it running.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400'000)(random)));
    ::kill(child.pid(), SIGKILL);
    ::waitpid(child.pid(), nullptr, 0);
    bool opened = false;
    for (const auto& line : child.lines()) opened = opened || line.text == "opened";
    // Counted for the closing message only. A kill after the load must leave the same bytes too.
    if (!opened) ++during_load;
    // waitpid() above has already reaped the process, so its pid no longer stands for this child.
    child.forget();
    // Compared inside EXPECT_TRUE, which keeps two large files out of the failure message.
    EXPECT_TRUE(read_file(store.session_file()) == before) << "the session file changed";
  }
  // Printed rather than asserted, since a fast machine may finish the load before many of the
  // kills.
  std::printf("%d of 10 kills landed before the whole session was in\n", during_load);
}

}  // namespace
