// The editor's door for edits on the largest chart the limits allow (512
// bars, 65,536 events on 8 staves: 49,152 notes and 16,384 rests): one
// apply_edit (copy the document, move a note, hand the copy over: normalise,
// record the undo entry, send the Write, hand the session to its writer) and
// one undo, beside a full copy of the chart and a full normalisation, which
// is what each edit cost when charts shared nothing. The CPU column is the UI thread's time;
// the session writer works on a thread of its own meanwhile.
//
// Then an edit of a chart carrying a 64 MiB imported source, beside the
// synchronous session save the UI thread made before the writer thread.
//
// Then the editor's own save path after an edit of the largest chart (the
// writer thread's save, waited for) beside the durable replace of the same
// bytes; the goal is within 1.2x.
//
// Before the timings, the memory of 80 edits kept as history is measured in
// a child process as peak resident size, against the document alone.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include "app/varovi_app.h"
#include "support/compare.h"
#include "support/durable_replace.h"
#include "support/largest_chart.h"
#include "support/recording_starter.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using model::Chart;

Chart deep_copy(const Chart& c) {
  Chart d = c;
  d.bars = c.bars.to_vector();
  return d;
}

// An editor over a profile of its own, its explorer on channels the bench
// answers itself (each Write as saved, between timings) and a player
// without audio.
struct Bench {
  explicit Bench(Chart document, app::ProfileFiles files = app::session_files()) : store(dir / "guest") {
    std::filesystem::create_directories(store.library_dir());
    app::Session session;
    session.chart = std::move(document);
    session.active_file = store.library_dir() / "largest.json";
    // Unsaved: start-up keeps it as it is instead of reading its file again,
    // which nobody would answer (and edits wait for the answer).
    session.document_dirty = true;
    app::EditorServices services(std::move(files));
    services.explorer = [this](ui::Repainter, const app::Session& s) {
      auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
      auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
      sent.emplace(std::move(requests_rx));
      answer.emplace(std::move(results_tx));
      return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root,
                                s.expanded_folders);
    };
    services.player = playback::PlayerSeams{starter.starter(), clock.clock()};
    h.frame([&](ui::Context& ctx) {
      editor = std::make_unique<app::VaroviApp>(ctx, store, std::move(session), std::nullopt, false,
                                                std::move(services));
    });
    drop_requests();
  }
  ~Bench() {
    editor.reset();
    sent.reset();
  }
  // Answers every Write as saved, so that the next edit sends its own.
  void drop_requests() {
    while (auto request = sent->try_recv()) {
      if (auto* w = std::get_if<explorer::request::Write>(&*request)) {
        answer->send(explorer::result::Created{w->path, w->chart, w->create});
      }
    }
    editor->apply_explorer_events();
  }

  test_support::ScratchDir dir;
  storage::Store store;
  ui::Headless h;
  test_support::RecordingStarter starter;
  test_support::ManualClock clock;
  std::optional<channel::Receiver<explorer::ExplorerRequest>> sent;
  std::optional<channel::Sender<explorer::ExplorerResult>> answer;
  std::unique_ptr<app::VaroviApp> editor;
};

const Chart& largest() {
  static const Chart c = bench::largest_chart();
  return c;
}

// Edit k moves the first note of a bar spread over the chart up or down.
Chart edited(const app::VaroviApp& e, unsigned k) {
  Chart next = e.session.chart;
  const std::size_t bar = k * 37 % next.bars.size();
  const std::uint8_t pitch = std::as_const(next).bars[bar].notation.notes[0].pitch;
  if (!next.move_note(bar, 0, static_cast<std::uint8_t>(pitch % 2 ? pitch + 1 : pitch - 1), std::nullopt)) {
    std::abort();
  }
  return next;
}

Bench& largest_editor() {
  static Bench b(largest());
  return b;
}

// --- 80 edits and 80 undos -------------------------------------------------------------

void BM_Edit_Ours(benchmark::State& state) {
  Bench& b = largest_editor();
  unsigned k = 0;
  for (auto _ : state) {
    b.editor->apply_edit(edited(*b.editor, k++), {});
    state.PauseTiming();
    b.drop_requests();
    state.ResumeTiming();
  }
  if (b.editor->undo.size() < std::min<std::size_t>(k, app::kMaxHistory)) state.SkipWithError("an edit was refused");
}

void BM_Edit_Copy(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<Chart> c = deep_copy(largest());
    benchmark::DoNotOptimize(c);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
}

void BM_Edit_FullNormalize(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Chart c = deep_copy(largest());
    state.ResumeTiming();
    auto r = Chart::normalize(std::move(c));
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    r = std::unexpected(std::string());
    state.ResumeTiming();
  }
}

// Steps back through the history and forward again, one step per iteration.
void BM_Undo_Ours(benchmark::State& state) {
  Bench& b = largest_editor();
  for (unsigned k = 0; b.editor->undo.size() < app::kMaxHistory; ++k) {
    if (k > 2 * app::kMaxHistory) return state.SkipWithError("the editor refused the edits");
    b.editor->apply_edit(edited(*b.editor, k), {});
  }
  bool back = true;
  for (auto _ : state) {
    if (back ? b.editor->undo.empty() : b.editor->redo.empty()) back = !back;
    b.editor->step_history(!back);
    state.PauseTiming();
    b.drop_requests();
    state.ResumeTiming();
  }
}

void BM_Undo_Copy(benchmark::State& state) { BM_Edit_Copy(state); }

// --- An edit of a chart with a 64 MiB imported source -----------------------------------

Chart sourced_chart() {
  Chart c = Chart::make_default();
  std::string text(bench::smoke() ? 4096 : notation::kMaxSourceBase64 - 4, 'A');
  text += "AA==";
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::SharedText(std::move(text));
  c.notation.source = std::move(source);
  return *Chart::normalize(std::move(c));
}

void BM_SourceEdit_Ours(benchmark::State& state) {
  static Bench b(sourced_chart());
  unsigned k = 0;
  for (auto _ : state) {
    Chart next = b.editor->session.chart;
    next.title = "Scan " + std::to_string(k++ % 2);
    b.editor->apply_edit(std::move(next), {});
    state.PauseTiming();
    b.drop_requests();
    state.ResumeTiming();
  }
}

// The session save each edit made on the UI thread before it had a writer.
void BM_SourceEdit_SyncSave(benchmark::State& state) {
  test_support::ScratchDir dir;
  const storage::Store store(dir / "guest");
  std::filesystem::create_directories(store.folder());
  app::Session session;
  session.chart = sourced_chart();
  session.tabs = {{session.chart, std::nullopt, false}};
  unsigned k = 0;
  for (auto _ : state) {
    session.chart.title = session.tabs[0].chart.title = "Scan " + std::to_string(k++ % 2);
    if (auto r = store.save(session); !r) state.SkipWithError(r.error().c_str());
  }
}

// --- The editor's own save path against the durable replace -------------------------------

std::map<std::string, std::string>& paired_results() {
  static std::map<std::string, std::string> lines;
  return lines;
}

// An edit of the largest chart through apply_edit until its session is
// written (the writer thread's Store::save, which the UI thread waits for
// here), and the durable replace of the bytes it wrote, in turn and each
// timed on its own; the order within a pair alternates.
void BM_EditorSave(benchmark::State& state) {
  static Bench b(largest());
  const std::filesystem::path yard = b.dir / "yardstick";
  std::filesystem::create_directories(yard);
  std::string bytes;
  const auto read_back = [&] {
    std::ifstream in(b.store.session_file(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  };
  b.editor->apply_edit(edited(*b.editor, 0), {});
  b.editor->finish_session_writes();
  read_back();
  std::vector<double> ours, theirs;
  unsigned k = 1;
  const auto save = [&] {
    ours.push_back(bench::seconds_of([&] {
      b.editor->apply_edit(edited(*b.editor, k++), {});
      b.editor->finish_session_writes();
    }));
    b.drop_requests();
  };
  const auto replace = [&] { theirs.push_back(bench::seconds_of([&] { bench::durable_replace(yard, bytes); })); };
  for (auto _ : state) {
    if (k % 2 == 0) {
      save();
      replace();
    } else {
      replace();
      save();
    }
    state.PauseTiming();
    read_back();
    state.ResumeTiming();
  }
  if (b.editor->save_error) state.SkipWithError(b.editor->save_error->c_str());
  const double o = bench::median(ours), t = bench::median(theirs);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  paired_results()["editor_save_512_bars"] =
      bench::time_ratio_line("editor_save_512_bars", "durable_replace", o * 1e3, t * 1e3, ours.size());
}

// --- Memory of 80 history entries ---------------------------------------------------------

std::size_t status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  }
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Footprint {
  std::size_t chart_kib = 0;
  std::size_t with_history_kib = 0;
};

// In a child process with a fresh heap: the peak resident growth while the
// editor takes the largest chart as its document, then while it makes 80
// edits that each keep the state before as an undo entry. Session writes are
// left out (their buffers are not history).
Footprint history_footprint() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    app::ProfileFiles files;
    files.save = [](const storage::Store&, const app::Session&) -> std::expected<void, std::string> { return {}; };
    Bench b(Chart::make_default(), files);
    b.editor->finish_session_writes();
    reset_peak();
    const std::size_t base = status_kib("VmRSS:");
    b.editor->session.chart = bench::largest_chart();
    Footprint f;
    f.chart_kib = status_kib("VmRSS:") - base;  // what the document holds, not the peak of building it
    for (unsigned k = 0; k < app::kMaxHistory; ++k) {
      b.editor->apply_edit(edited(*b.editor, k), {});
      b.drop_requests();
      b.editor->finish_session_writes();
    }
    if (b.editor->undo.size() != app::kMaxHistory) _exit(2);
    f.with_history_kib = status_kib("VmHWM:") - base;
    [[maybe_unused]] auto written = write(fds[1], &f, sizeof f);
    _exit(0);
  }
  close(fds[1]);
  Footprint f;
  if (read(fds[0], &f, sizeof f) != sizeof f) f = {};
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const Footprint f = history_footprint();
  std::printf("history80 peak RSS: chart %zu KiB; with 80 history entries %zu KiB (%.3fx the chart)\n", f.chart_kib,
              f.with_history_kib,
              f.chart_kib ? static_cast<double>(f.with_history_kib) / static_cast<double>(f.chart_kib) : 0.0);
  // 80 of each, as many as a document's history holds.
  const auto eighty = [](const char* name, auto fn) {
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->Iterations(80);
  };
  eighty("edit/ours", BM_Edit_Ours);
  eighty("edit/copy", BM_Edit_Copy);
  eighty("edit/full_normalize", BM_Edit_FullNormalize);
  eighty("undo/ours", BM_Undo_Ours);
  eighty("undo/copy", BM_Undo_Copy);
  const auto micro = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
  micro(bench::add("source_edit/ours", BM_SourceEdit_Ours));
  micro(bench::add("source_edit/sync_save", BM_SourceEdit_SyncSave));
  bench::add("editor_save_512_bars_paired", BM_EditorSave);
  const int status = bench::run_and_compare(argc, argv);
  for (const auto& [what, line] : paired_results()) std::printf("%s\n", line.c_str());
  return status;
}
