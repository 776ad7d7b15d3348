// Saving the session, which the editor does on the UI thread after every
// edit, beside the least any durable replace of the same bytes costs: a new
// file in the same folder, write, fsync, rename over the session file, fsync
// of the folder. A session of 32 open tabs of ordinary charts, saved as it is
// and after an edit of one chart, and one whose chart carries the largest
// imported source (64 MiB).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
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

// The same bytes through the minimal durable replace: a new file beside the
// target, write, fsync, close, rename, fsync of the folder.
void durable_replace(const std::string& text) {
  static const std::string temp = (folder() / ".replace.tmp").string();
  static const std::string target = (folder() / "replaced.json").string();
  static const std::string dir = folder().path().string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::string_view rest = text;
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

// The ratio line of each paired case, by case; the last run of a case (the
// measured one, after the runs that find its iteration count) counts.
std::map<std::string, std::string>& paired_results() {
  static std::map<std::string, std::string> lines;
  return lines;
}

using SessionAt = const storage::Session& (*)(std::size_t);

// A save and the durable replace of the same bytes in turn, each timed on
// its own, so that both meet the disk in the same state: a full sync takes
// what the rest of the machine leaves it, and that changes from one second
// to the next. The order within a pair alternates, and the medians of the
// two give the ratio. Save i writes at(i); the replace writes its bytes.
void paired(benchmark::State& state, const char* what, SessionAt at) {
  const storage::Store store(folder().path());
  std::array<std::string, 2> texts;
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = storage::session_file_text(at(i));
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
    texts[i] = std::move(*text);
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, theirs;
  std::size_t i = 0;
  const auto save = [&] {
    const auto t0 = Clock::now();
    if (auto saved = store.save(at(i)); !saved) state.SkipWithError(saved.error().c_str());
    ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  };
  const auto replace = [&] {
    const auto t0 = Clock::now();
    durable_replace(texts[i % 2]);
    theirs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    if (i % 2 == 0) {
      save();
      replace();
    } else {
      replace();
      save();
    }
    ++i;
  }
  const double o = bench::median(ours), t = bench::median(theirs);
  state.counters["ours_ms"] = o * 1e3;
  state.counters["durable_replace_ms"] = t * 1e3;
  paired_results()[what] = bench::time_ratio_line(what, "durable_replace", o * 1e3, t * 1e3, ours.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts[0].size()));
}

// The same bytes through the atomic write alone.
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

const storage::Session& tabs_at(std::size_t) { return tabs(); }
const storage::Session& sourced_at(std::size_t) { return sourced(); }

void BM_Tabs(benchmark::State& state) { paired(state, "save_32_tabs", tabs_at); }
void BM_Edit(benchmark::State& state) { paired(state, "save_32_tabs_after_an_edit", edited); }
void BM_Source(benchmark::State& state) { paired(state, "save_64MiB_source", sourced_at); }
void BM_TabsText(benchmark::State& state) { text_only(state, tabs()); }
void BM_TabsAtomic(benchmark::State& state) { atomic_only(state, tabs()); }
void BM_SourceText(benchmark::State& state) { text_only(state, sourced()); }
void BM_SourceAtomic(benchmark::State& state) { atomic_only(state, sourced()); }

}  // namespace

int main(int argc, char** argv) {
  bench::add("save_32_tabs_paired", BM_Tabs);
  bench::add("save_32_tabs_text_only", BM_TabsText);
  bench::add("save_32_tabs_atomic_write_only", BM_TabsAtomic);
  bench::add("save_32_tabs_after_an_edit_paired", BM_Edit);
  bench::add("save_64MiB_source_paired", BM_Source);
  bench::add("save_64MiB_source_text_only", BM_SourceText);
  bench::add("save_64MiB_source_atomic_write_only", BM_SourceAtomic);
  const int status = bench::run_and_compare(argc, argv);
  for (const auto& [what, line] : paired_results()) std::printf("%s\n", line.c_str());
  return status;
}
