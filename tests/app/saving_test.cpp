// Saving: every edit sends a Write of the current file and hands the session
// to the writer thread; the writer's order, its newest-state rule, its
// failures and its last write at exit; a process killed between edits; and
// what an imported source of 64 MiB costs the history.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "editor_harness.h"
#include "runtime/process.h"
#include "support/fake_profiles.h"

namespace app_test {
namespace {

using namespace std::chrono_literals;

model::Chart retitled(const VaroviApp& e, const std::string& title) {
  model::Chart c = e.session.chart;
  c.title = title;
  return c;
}

Session with_file(const Path& file) {
  Session s;
  s.chart = chart_of(3, "Song");
  s.active_file = file;
  return s;
}

// A save that holds the writer inside its first call until released, and
// records the title of every session it writes.
struct GatedSave {
  // Guards the flags and the titles while the writer runs. Tests read titles without it, after the
  // writer has finished or been destroyed.
  std::mutex mutex;
  std::condition_variable changed;
  // Both flags only go from false to true. After one release every later save passes straight
  // through, and a release before the first save works too.
  bool entered = false, released = false;
  std::vector<std::string> titles;

  // The returned function holds a pointer to this gate, so the gate must outlive the writer; the
  // tests declare it first so that it is destroyed last.
  app::SessionWriter::Save save() {
    return [this](const Session& s) -> std::expected<void, std::string> {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      // Waiting gives up the mutex; otherwise wait_entered and release could not lock it while the
      // writer is held here.
      changed.wait(lock, [&] { return released; });
      titles.push_back(s.chart.title);
      if (s.chart.title == "fails") return std::unexpected(std::string("Could not save chart: disk full"));
      return {};
    };
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

Session titled(const std::string& title) {
  Session s;
  s.chart.title = title;
  return s;
}

// --- The editor's saves ------------------------------------------------------------------

TEST(Saving, AfterEachEditTheSessionFileHoldsTheChartAndTheWorkerItsWrite) {
  Harness h;
  const Path file = h.library_file("song.json");
  VaroviApp& e = h.make(with_file(file));
  for (const char* title : {"Song in F", "Song in G", "Song in A"}) {
    SCOPED_TRACE(title);
    e.apply_edit(retitled(e, title), {});
    std::vector<ExplorerRequest> sent = h.take_requests();
    ASSERT_EQ(sent.size(), 1u);
    // write points into sent, which has to stay alive until the answer below has been built from
    // write->chart.
    const auto* write = std::get_if<explorer::request::Write>(&sent[0]);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->path, file);
    EXPECT_FALSE(write->create);
    EXPECT_EQ(write->chart, e.session.chart);
    auto stored = h.stored_session();
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->chart, e.session.chart);
    EXPECT_EQ(stored->active_file, file);
    // The session was saved before the worker answered, so the stored copy is still dirty; the
    // live flag falls only when the answer is applied.
    EXPECT_TRUE(stored->document_dirty);
    ASSERT_EQ(stored->tabs.size(), 1u);
    EXPECT_EQ(stored->tabs[0].chart, e.session.chart);
    // The worker's answer: the next edit's Write is not held back behind this one.
    h.answer->send(explorer::result::Created{file, write->chart, false});
    e.apply_explorer_events();
    EXPECT_FALSE(e.session.document_dirty);
  }
  // Undo and redo save the same way.
  e.step_history(false);
  EXPECT_EQ(h.requests(), std::vector<std::string>{"Write " + file.string() + " save"});
  // Three edits were made, so one step back from "Song in A" lands on "Song in G".
  EXPECT_EQ(h.stored_session()->chart.title, "Song in G");
}

TEST(Saving, AWriteIsSentOnlyForAFileNoOpenAndNoImportWaitFor) {
  struct Case {
    const char* name;
    std::function<void(VaroviApp&)> set;
  };
  // Each row spoils one condition of a session that has a file, so a row fails if request_save
  // stops checking that condition.
  const Case cases[] = {
      {"no file", [](VaroviApp& e) { e.session.active_file.reset(); }},
      {"an open outstanding", [](VaroviApp& e) { e.pending_open = Path("/elsewhere.json"); }},
      {"an import queued",
       [](VaroviApp& e) {
         notation::ScoreSource source;
         source.import_state = notation::ImportState::Queued;
         e.session.chart.notation.source = source;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    VaroviApp& e = h.make(with_file(h.library_file("song.json")));
    c.set(e);
    e.request_save();
    EXPECT_TRUE(h.requests().empty());
    EXPECT_FALSE(e.session.document_dirty);
  }
}

TEST(Saving, WhileLockedNothingIsWritten) {
  Harness h;
  {
    // The inner scope closes the stream, so the broken text is on disk before load reads it.
    std::ofstream(h.store.session_file()) << "{broken";
  }
  VaroviApp& e = h.make(h.store.load());
  ASSERT_TRUE(e.locked);
  // From here on each call is a route that could save: an edit, an undo, a direct save, closing a
  // tab, switching zen and leaving.
  e.apply_edit(chart_of(2, "Edited"), {});
  e.step_history(false);
  e.save_session();
  e.close_tab(0);
  h.h.frame([&](ui::Context& ctx) { e.toggle_zen(ctx); });
  e.on_exit();
  EXPECT_EQ(h.requests(), std::vector<std::string>{"Shutdown"}) << "the explorer's worker is stopped, nothing else";
  std::ifstream in(h.store.session_file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{broken");
}

app::ProfileFiles gated_files(GatedSave& gate) {
  app::ProfileFiles files;
  // Drops the store argument, so these saves only reach the gate and no session file is written by
  // them. The gate must outlive the editor built with these files.
  files.save = [save = gate.save()](const storage::Store&, const Session& s) { return save(s); };
  return files;
}

TEST(Saving, AFailedWriteReachesTheMessageOnTheNextFrame) {
  GatedSave gate;
  Harness h;
  VaroviApp& e = h.make(with_file(h.library_file("song.json")), gated_files(gate));
  e.document_notice = "A notice.";
  e.apply_edit(retitled(e, "fails"), {});
  gate.wait_entered();
  h.frame();
  EXPECT_EQ(e.status_message, "A notice.") << "nothing is known of the write yet";
  EXPECT_FALSE(e.save_error);
  gate.release();
  // The outcome is taken in by a frame, so the loop keeps drawing frames. The deadline turns an
  // answer that never comes into failed expectations instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!e.save_error && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    h.frame();
  }
  EXPECT_EQ(e.save_error, "Could not save chart: disk full");
  EXPECT_EQ(e.status_message, "Could not save chart: disk full");

  e.apply_edit(retitled(e, "Edited"), {});
  // The edit alone brings the notice back, before its own write is known to have succeeded;
  // save_error is checked only after finish_session_writes.
  EXPECT_EQ(e.status_message, "A notice.");
  e.finish_session_writes();
  EXPECT_EQ(e.status_message, "A notice.");
  EXPECT_FALSE(e.save_error) << "a successful write clears it";
}

TEST(Saving, AFailureOvertakenByASuccessfulWriteLeavesTheNotice) {
  GatedSave gate;
  Harness h;
  VaroviApp& e = h.make(with_file(h.library_file("song.json")), gated_files(gate));
  e.document_notice = "A notice.";
  e.apply_edit(retitled(e, "fails"), {});
  gate.wait_entered();
  // The first write is still held, so this state waits. Once released, both outcomes are there to
  // be taken in, and the later success must clear the earlier failure.
  e.apply_edit(retitled(e, "Edited"), {});
  gate.release();
  e.finish_session_writes();
  EXPECT_EQ(gate.titles, (std::vector<std::string>{"fails", "Edited"}));
  EXPECT_FALSE(e.save_error);
  EXPECT_EQ(e.status_message, "A notice.") << "the failure was shown and taken back in one frame";
}

TEST(Saving, ExitWaitsForTheLastWrite) {
  test_support::FakeProfiles profiles;
  app::ProfileFiles files = profiles.files();
  auto slow = files.save;
  // Wrapping the fake's save in a delay lets edits arrive faster than they are written. States may
  // then be skipped, so the test checks only the last one saved.
  files.save = [slow](const storage::Store& store, const Session& s) {
    std::this_thread::sleep_for(30ms);  // a slow disk
    return slow(store, s);
  };
  Harness h;
  VaroviApp& e = h.make(with_file(h.library_file("song.json")), files);
  for (int k = 0; k < 5; ++k) e.apply_edit(retitled(e, "Edit " + std::to_string(k)), {});
  e.on_exit();
  ASSERT_FALSE(profiles.saved.empty());
  EXPECT_EQ(profiles.saved.back().session.chart.title, "Edit 4");
}

// --- The writer thread ---------------------------------------------------------------------

TEST(SessionWriter, TheNewestStateWinsAndWritesLandInOrder) {
  GatedSave gate;
  ui::Headless h;
  std::vector<app::SessionWriter::Written> written;
  {
    app::SessionWriter writer(gate.save(), h.context().repainter());
    // submit numbers states from 1 and counts those that are later replaced: the fourth call
    // returns 4 although states 2 and 3 are never written.
    EXPECT_EQ(writer.submit(titled("1")), 1u);
    gate.wait_entered();  // state 1 is being written
    writer.submit(titled("2"));
    // Replaced by state 4 before the writer is free, so its failure never occurs and "fails" is
    // missing from the titles.
    writer.submit(titled("fails"));
    EXPECT_EQ(writer.submit(titled("4")), 4u);
    EXPECT_TRUE(writer.take_written().empty());
    gate.release();
    writer.wait();
    written = writer.take_written();
    EXPECT_EQ(h.context().repaint_hub().pending(), 1u) << "each answer asks for a frame";
    writer.submit(titled("6"));
  }  // dropping the writer writes what it was handed last
  EXPECT_EQ(gate.titles, (std::vector<std::string>{"1", "4", "6"}));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].state, 1u);
  EXPECT_EQ(written[1].state, 4u);
  EXPECT_TRUE(written[1].outcome);
}

TEST(SessionWriter, AFailureIsAnswered) {
  GatedSave gate;
  gate.release();
  app::SessionWriter writer(gate.save(), {});
  writer.submit(titled("fails"));
  writer.wait();
  auto written = writer.take_written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_FALSE(written[0].outcome);
  EXPECT_EQ(written[0].outcome.error(), "Could not save chart: disk full");
  writer.wait();  // nothing outstanding: returns at once
  EXPECT_TRUE(writer.take_written().empty());
}

// A process killed between edits: the session file is always one whole
// session, never older than one read before the kill.
std::optional<std::string> stored_title(const storage::Store& store) {
  auto s = store.load();
  if (!s) return std::nullopt;
  return s->chart.title;
}

// The file's identity: inode and modification time, which every replacement
// changes (an inode number alone may come back for the next file).
std::pair<ino_t, std::int64_t> identity_of(const Path& p) {
  struct stat st {};
  // The pair of zeros stands for a file that stat cannot find, as before the child's first write;
  // the waiting loop skips it.
  if (::stat(p.c_str(), &st) != 0) return {0, 0};
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

TEST(SessionWriter, AKillBetweenEditsLeavesTheLastCompletedSessionWhole) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    test_support::ScratchDir dir;
    const storage::Store store(dir / "guest");
    runtime_test::Child child({VARNOK_BINARY_DIR "/tests/app/session_kill_child", store.folder().string()});
    ASSERT_TRUE(child.running());
    // Wait for a number of completed writes (each replaces the file), more
    // with every run, so the kill lands at different moments.
    std::pair<ino_t, std::int64_t> last{0, 0};
    int replaced = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Run 0 waits for 2 changes, run 1 for 4 and run 2 for 6. The file's first appearance counts
    // as one, and writes that fall between two polls are counted together, so more may have
    // completed.
    while (replaced < 2 + 2 * run && std::chrono::steady_clock::now() < deadline) {
      if (const auto now = identity_of(store.session_file()); now.first != 0 && now != last) {
        last = now;
        ++replaced;
      }
      std::this_thread::sleep_for(1ms);
    }
    // Read while the child is still writing, so the file may move on before the kill. That is why
    // the number found afterwards may be greater.
    const std::optional<std::string> before = stored_title(store);
    ASSERT_TRUE(before) << "every completed write is a whole session";
    ::kill(child.pid(), SIGKILL);
    ::waitpid(child.pid(), nullptr, 0);
    // waitpid has already reaped the child and its pid may be reused, so the Child object must no
    // longer act on it.
    child.forget();

    auto after = store.load();
    ASSERT_TRUE(after) << after.error();
    const std::string& title = after->chart.title;
    ASSERT_TRUE(title.starts_with("Edit ")) << title;
    // "Edit " is five characters long, so the rest is the number. Comparing as numbers matters: as
    // text, "Edit 10" sorts before "Edit 9".
    EXPECT_GE(std::stoul(title.substr(5)), std::stoul(before->substr(5)));
    EXPECT_EQ(after->chart.notation.source->data.size(), after->tabs.at(0).chart.notation.source->data.size());
  }
}

// --- A chart with a 64 MiB imported source -------------------------------------------------

// Strict Base64 of 64 MiB of zero bytes.
notation::ScoreSource big_source() {
  // 64 MiB is 67108864 bytes, one more than a multiple of three, so the last group of four
  // characters codes a single byte and ends in "==".
  std::string text(notation::kMaxSourceBase64 - 4, 'A');
  text += "AA==";
  notation::ScoreSource source;
  source.import_state = notation::ImportState::Completed;
  source.extension = "pdf";
  source.data = notation::SharedText(std::move(text));
  return source;
}

TEST(Saving, EightyEditsOfAChartWithA64MiBSourceKeepOneSourceBuffer) {
  test_support::FakeProfiles profiles;
  Harness h;
  Session s = with_file(h.library_file("scan.json"));
  s.chart.notation.source = big_source();
  ASSERT_EQ(*s.chart.notation.source->check(), notation::kMaxSourceBytes);
  const notation::SharedText original = s.chart.notation.source->data;
  VaroviApp& e = h.make(s, profiles.files());
  for (int k = 0; k < 80; ++k) e.apply_edit(retitled(e, "Scan " + std::to_string(k)), {});
  e.finish_session_writes();

  // Compares buffers, not text: an equal copy of the source in a second buffer fails, as does a
  // chart without a source.
  const auto shares = [&](const model::Chart& c) {
    return c.notation.source && c.notation.source->data.shares_buffer_with(original);
  };
  EXPECT_TRUE(shares(e.session.chart));
  // Each entry holds a whole chart. With a source text of about 85 MiB apiece, 80 separate copies
  // would take more than 6 GiB.
  ASSERT_EQ(e.undo.size(), 80u);
  for (const app::HistoryEntry& entry : e.undo) EXPECT_TRUE(shares(entry.chart));
  std::size_t writes = 0;
  for (const ExplorerRequest& r : h.take_requests()) {
    const auto* write = std::get_if<explorer::request::Write>(&r);
    ASSERT_NE(write, nullptr);
    EXPECT_TRUE(shares(write->chart));
    ++writes;
  }
  // One Write is in flight; the later charts wait behind it for its answer.
  EXPECT_EQ(writes, 1u);
  ASSERT_FALSE(profiles.saved.empty());
  EXPECT_EQ(profiles.saved.back().session.chart.title, "Scan 79");
  for (const auto& saved : profiles.saved) {
    EXPECT_TRUE(shares(saved.session.chart));
    for (const app::StoredTab& tab : saved.session.tabs) EXPECT_TRUE(shares(tab.chart));
  }
  // Undo swaps the charts back without touching the buffer.
  for (int k = 0; k < 80; ++k) e.step_history(false);
  EXPECT_EQ(e.session.chart.title, "Song");
  EXPECT_TRUE(shares(e.session.chart));
}

}  // namespace
}  // namespace app_test
