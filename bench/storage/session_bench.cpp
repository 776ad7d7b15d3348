// Saving the session, which the editor does after every edit, beside the
// least any durable replace of the same bytes costs (support/durable_replace.h).
// The goal: a save after an edit within 1.2x the time of the replace.
//
//   save_32_tabs ........................ 32 open tabs of ordinary charts, as they are
//   save_32_tabs_after_an_edit .......... the same, the current chart edited before each save
//   save_64MiB_source ................... one tab whose chart carries the largest source
//   save_512_bars_after_an_edit ......... one tab of the largest chart, edited
//   save_32_tabs_and_source_after_an_edit  32 tabs of up to 64 bars with notation, one
//                                         of them carrying the 64 MiB source, edited
//   open_8_tabs_of_512_bars ............. the preview that start-up shows first,
//                                         beside the whole load
// The editor's own save path (the writer thread behind apply_edit) is
// measured by bench/app/editor_bench.
#include <array>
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
#include "support/durable_replace.h"
#include "support/largest_chart.h"
#include "support/scratch_dir.h"

namespace {

std::size_t tab_count() { return bench::smoke() ? 4 : storage::MAX_OPEN_TABS; }

// The current document is the tab at `active`.
storage::Session with_tabs(std::vector<model::Chart> charts, std::size_t active) {
  storage::Session s;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    s.tabs.push_back({std::move(charts[i]), "/home/ana/Vazarediri/song " + std::to_string(i) + ".json", i % 3 == 0});
  }
  s.active_tab = active;
  s.chart = s.tabs[active].chart;
  s.active_file = s.tabs[active].active_file;
  s.document_dirty = s.tabs[active].document_dirty;
  s.workspace_root = "/home/ana/Vazarediri";
  return s;
}

// Ordinary chord charts of up to 64 bars; with `notation`, staff notation too.
std::vector<model::Chart> charts_of_64_bars(bool notation) {
  test_support::ChartOptions options;
  options.max_bars = 64;
  options.notation = notation;
  options.source = false;
  std::vector<model::Chart> charts;
  for (std::size_t i = 0; i < tab_count(); ++i) charts.push_back(test_support::random_chart(i + 1, options));
  return charts;
}

model::Chart with_largest_source(model::Chart chart) {
  const std::size_t size = bench::smoke() ? 64 * 1024 : notation::kMaxSourceBytes;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::base64::encode(bytes);
  chart.notation.source = std::move(source);
  return *model::Chart::normalize(std::move(chart));
}

// A session and the same after an edit of the current chart (a chord's
// root in one bar), taken in turn, so that every save meets a chart it has
// not written since the last one.
struct Alternating {
  std::array<storage::Session, 2> both;

  explicit Alternating(storage::Session s) : both{s, s} {
    storage::Session& e = both[1];
    model::Chord& chord = e.tabs[e.active_tab].chart.bars[e.tabs[e.active_tab].chart.bars.size() / 2].varovi[0];
    chord.root = chord.root == "C" ? "D" : "C";
    e.chart = e.tabs[e.active_tab].chart;
  }
  const storage::Session& at(std::size_t i) const { return both[i % 2]; }
};

const Alternating& tabs() {
  static const Alternating a(with_tabs(charts_of_64_bars(false), 3));
  return a;
}

const Alternating& sourced() {
  static const Alternating a(with_tabs({with_largest_source(model::Chart::make_default())}, 0));
  return a;
}

const Alternating& largest() {
  static const Alternating a(with_tabs({bench::largest_chart()}, 0));
  return a;
}

const Alternating& combined() {
  static const Alternating a = [] {
    std::vector<model::Chart> charts = charts_of_64_bars(true);
    charts[1] = with_largest_source(charts[1]);
    return Alternating(with_tabs(std::move(charts), 3));
  }();
  return a;
}

test_support::ScratchDir& folder() {
  static test_support::ScratchDir dir;
  return dir;
}

// The ratio line of each paired case.
std::map<std::string, std::string>& paired_results() {
  static std::map<std::string, std::string> lines;
  return lines;
}

// A save and the durable replace of the same bytes in turn, each timed on
// its own, so that both meet the disk in the same state: a full sync takes
// what the rest of the machine leaves it, and that changes from one second
// to the next. The order within a pair alternates, and the medians of the
// two give the ratio. With `edits`, save i writes the i-th of the two
// sessions in turn; without, always the first.
void paired(benchmark::State& state, const char* what, const Alternating& sessions, bool edits) {
  const storage::Store store(folder().path());
  std::array<std::string, 2> texts;
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = storage::session_file_text(sessions.at(edits ? i : 0));
    if (!text) {
      state.SkipWithError(text.error().c_str());
      return;
    }
    texts[i] = std::move(*text);
  }
  // The save before the first one measured, as the editor made it.
  if (auto saved = store.save(sessions.at(1)); !saved) state.SkipWithError(saved.error().c_str());
  std::vector<double> ours, theirs;
  std::size_t i = 0;
  const auto save = [&] {
    ours.push_back(bench::seconds_of([&] {
      if (auto saved = store.save(sessions.at(edits ? i : 0)); !saved) state.SkipWithError(saved.error().c_str());
    }));
  };
  const auto replace = [&] {
    theirs.push_back(bench::seconds_of([&] { bench::durable_replace(folder().path(), texts[edits ? i % 2 : 0]); }));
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
  state.counters["file_MB"] = static_cast<double>(texts[0].size()) / 1e6;
  paired_results()[what] = bench::time_ratio_line(what, "durable_replace", o * 1e3, t * 1e3, ours.size());
}

// Where the time goes without the disk: checks, normalisation and the text.
void text_only(benchmark::State& state, const storage::Session& session) {
  for (auto _ : state) {
    auto text = storage::session_file_text(session);
    benchmark::DoNotOptimize(text);
  }
}

// Eight tabs of the largest chart on disk: what start-up reads.
const storage::Store& eight_long_tabs() {
  static const storage::Store store = [] {
    const storage::Store s(folder() / "eight");
    std::filesystem::create_directories(s.folder());
    std::vector<model::Chart> charts;
    for (int i = 0; i < 8; ++i) {
      charts.push_back(bench::largest_chart());
      charts.back().title = "Song " + std::to_string(i);
    }
    if (!s.save(with_tabs(std::move(charts), 0))) std::abort();
    return s;
  }();
  return store;
}

// The first frame's look at the file, against the whole read.
void BM_Preview(benchmark::State& state) {
  for (auto _ : state) {
    auto preview = eight_long_tabs().preview();
    if (!preview) state.SkipWithError("no preview");
    benchmark::DoNotOptimize(preview);
  }
}
void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    auto loaded = eight_long_tabs().load();
    if (!loaded) state.SkipWithError(loaded.error().c_str());
    benchmark::DoNotOptimize(loaded);
  }
}

void BM_Tabs(benchmark::State& state) { paired(state, "save_32_tabs", tabs(), false); }
void BM_Edit(benchmark::State& state) { paired(state, "save_32_tabs_after_an_edit", tabs(), true); }
void BM_Source(benchmark::State& state) { paired(state, "save_64MiB_source", sourced(), false); }
void BM_Largest(benchmark::State& state) { paired(state, "save_512_bars_after_an_edit", largest(), true); }
void BM_Combined(benchmark::State& state) {
  paired(state, "save_32_tabs_and_source_after_an_edit", combined(), true);
}
void BM_TabsText(benchmark::State& state) { text_only(state, tabs().at(0)); }
void BM_LargestText(benchmark::State& state) { text_only(state, largest().at(0)); }

}  // namespace

int main(int argc, char** argv) {
  bench::add("save_32_tabs_paired", BM_Tabs);
  bench::add("save_32_tabs_after_an_edit_paired", BM_Edit);
  bench::add("save_64MiB_source_paired", BM_Source);
  bench::add("save_512_bars_after_an_edit_paired", BM_Largest);
  bench::add("save_32_tabs_and_source_after_an_edit_paired", BM_Combined);
  bench::add("open_8_tabs_of_512_bars/ours", BM_Preview);
  bench::add("open_8_tabs_of_512_bars/whole_load", BM_Load);
  bench::add("save_32_tabs_text_only", BM_TabsText);
  bench::add("save_512_bars_text_only", BM_LargestText);
  const int status = bench::run_and_compare(argc, argv);
  for (const auto& [what, line] : paired_results()) std::printf("%s\n", line.c_str());
  return status;
}
