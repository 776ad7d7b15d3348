// Saving the session, which the editor does on the UI thread after every
// edit, beside the least any durable replace of the same bytes costs: a new
// file in the same folder, write, fsync, rename over the session file, fsync
// of the folder. A session of 32 open tabs of ordinary charts, saved as it is
// and after an edit of one chart, and one whose chart carries the largest
// imported source (64 MiB).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <vector>

#include <cstdlib>

#include "notation/base64.h"
#include "storage/file_io.h"
#include "storage/store.h"
#include "support/chart_generator.h"
#include "support/compare.h"
#include "support/scratch_dir.h"

namespace {

// Ordinary chord charts: up to 64 bars of chords, no staff notation.
storage::Session tabs_session() {
  const std::size_t tabs = bench::smoke() ? 4 : storage::MAX_OPEN_TABS;
  test_support::ChartOptions options;
  options.max_bars = 64;
  options.notation = false;
  options.source = false;
  storage::Session s;
  for (std::size_t i = 0; i < tabs; ++i) {
    s.tabs.push_back({test_support::random_chart(i + 1, options), "/home/ana/Vazarediri/song " +
                                                                      std::to_string(i) + ".json",
                      i % 3 == 0});
  }
  s.active_tab = 3;
  s.chart = s.tabs[s.active_tab].chart;
  s.active_file = s.tabs[s.active_tab].active_file;
  s.document_dirty = s.tabs[s.active_tab].document_dirty;
  s.workspace_root = "/home/ana/Vazarediri";
  return s;
}

// One open tab, the current document, whose chart carries the source.
storage::Session source_session() {
  const std::size_t size = bench::smoke() ? 64 * 1024 : notation::kMaxSourceBytes;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  model::Chart chart = model::Chart::make_default();
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::base64::encode(bytes);
  chart.notation.source = std::move(source);
  storage::Session s;
  s.tabs.push_back({chart, "/home/ana/Vazarediri/scan.json", true});
  s.chart = chart;
  s.active_file = s.tabs[0].active_file;
  s.document_dirty = true;
  return s;
}

const storage::Session& tabs() {
  static const storage::Session s = tabs_session();
  return s;
}

// The session after an edit of the current chart, alternating between two
// versions of it, so that every save meets one chart it has not written.
const storage::Session& edited(std::size_t i) {
  static const std::array<storage::Session, 2> s = [] {
    std::array<storage::Session, 2> both = {tabs(), tabs()};
    model::Chord& chord = both[1].tabs[both[1].active_tab].chart.bars[0].varovi[0];
    chord.root = chord.root == "C" ? "D" : "C";
    both[1].chart = both[1].tabs[both[1].active_tab].chart;
    return both;
  }();
  return s[i % 2];
}

const storage::Session& sourced() {
  static const storage::Session s = source_session();
  return s;
}

test_support::ScratchDir& folder() {
  static test_support::ScratchDir dir;
  return dir;
}

// The file's size, as bytes per second.
void count_bytes(benchmark::State& state, const storage::Session& session) {
  const auto text = storage::session_file_text(session);
  if (text) state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void save(benchmark::State& state, const storage::Session& session) {
  const storage::Store store(folder().path());
  for (auto _ : state) {
    if (auto saved = store.save(session); !saved) state.SkipWithError(saved.error().c_str());
  }
  count_bytes(state, session);
}

void save_edits(benchmark::State& state) {
  const storage::Store store(folder().path());
  std::size_t i = 0;
  for (auto _ : state) {
    if (auto saved = store.save(edited(i++)); !saved) state.SkipWithError(saved.error().c_str());
  }
  count_bytes(state, edited(0));
}

// The same bytes, prepared once, through the minimal durable replace: a new
// file beside the target, write, fsync, close, rename, fsync of the folder.
void durable_replace(benchmark::State& state, const storage::Session& session) {
  auto text = storage::session_file_text(session);
  if (!text) {
    state.SkipWithError(text.error().c_str());
    return;
  }
  const std::string temp = (folder() / ".replace.tmp").string();
  const std::string target = (folder() / "replaced.json").string();
  const std::string dir = folder().path().string();
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string_view rest = *text;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    const int folder_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  count_bytes(state, session);
}

// The same bytes through the atomic write alone: a new file, fsync, rename,
// fsync of the folder.
void atomic_only(benchmark::State& state, const storage::Session& session) {
  auto text = storage::session_file_text(session);
  if (!text) {
    state.SkipWithError(text.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto written = storage::atomic_write(folder() / "atomic.json", *text, storage::SESSION_FILE_CAP);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  count_bytes(state, session);
}

// Where the time goes without the disk: checks, normalisation and the text.
void text_only(benchmark::State& state, const storage::Session& session) {
  for (auto _ : state) {
    auto text = storage::session_file_text(session);
    benchmark::DoNotOptimize(text);
  }
  count_bytes(state, session);
}

void BM_TabsOurs(benchmark::State& state) { save(state, tabs()); }
void BM_TabsReplace(benchmark::State& state) { durable_replace(state, tabs()); }
void BM_TabsText(benchmark::State& state) { text_only(state, tabs()); }
void BM_TabsAtomic(benchmark::State& state) { atomic_only(state, tabs()); }
void BM_EditOurs(benchmark::State& state) { save_edits(state); }
void BM_EditReplace(benchmark::State& state) { durable_replace(state, edited(0)); }
void BM_SourceOurs(benchmark::State& state) { save(state, sourced()); }
void BM_SourceReplace(benchmark::State& state) { durable_replace(state, sourced()); }
void BM_SourceText(benchmark::State& state) { text_only(state, sourced()); }
void BM_SourceAtomic(benchmark::State& state) { atomic_only(state, sourced()); }

}  // namespace

// A save costs two full syncs, whose time follows what the rest of the
// machine asks of the disk meanwhile; the cases that are compared run in
// short rounds in a shuffled order, and each counts with its median round.
benchmark::internal::Benchmark* add_compared(const char* name, void (*fn)(benchmark::State&)) {
  auto* b = bench::add(name, fn);
  if (!bench::smoke()) b->MinTime(0.4)->Repetitions(7);
  return b;
}

int main(int argc, char** argv) {
  add_compared("save_32_tabs/ours", BM_TabsOurs);
  add_compared("save_32_tabs/durable_replace", BM_TabsReplace);
  bench::add("save_32_tabs_text_only", BM_TabsText);
  bench::add("save_32_tabs_atomic_write_only", BM_TabsAtomic);
  add_compared("save_32_tabs_after_an_edit/ours", BM_EditOurs);
  add_compared("save_32_tabs_after_an_edit/durable_replace", BM_EditReplace);
  bench::add("save_64MiB_source/ours", BM_SourceOurs);
  bench::add("save_64MiB_source/durable_replace", BM_SourceReplace);
  bench::add("save_64MiB_source_text_only", BM_SourceText);
  bench::add("save_64MiB_source_atomic_write_only", BM_SourceAtomic);
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return bench::run_and_compare(count, args.data());
}
