// The chord sheet's layout of the largest chart (512 bars of 16 chords, a
// section every 8 bars) with the embedded fonts: built cold beside laying out
// every chord's label as one plain text run, and reused from the UI memory
// beside a cold build.
#include <imgui.h>

#include <cstdio>
#include <cstdlib>

#include "chart_view/fonts.h"
#include "chart_view/sheet_layout.h"
#include "support/compare.h"
#include "support/largest_chart.h"

namespace {

const model::Chart& chart() {
  static const model::Chart c = bench::largest_chart();
  return c;
}

const paint::TextMeasurer& fonts() {
  static ImFontAtlas* atlas = new ImFontAtlas();
  static const paint::FontSet set = [] {
    auto installed = chart_view::install_fonts(*atlas);
    if (!installed) {
      std::fprintf(stderr, "the fonts do not install: %s\n", installed.error().c_str());
      std::abort();
    }
    return *installed;
  }();
  static const paint::AtlasMeasurer measurer(set);
  return measurer;
}

constexpr chart_view::SheetLayoutKey kKey{794, 1, false, theme::Theme::Dark};

void BM_Cold(benchmark::State& state) {
  for (auto _ : state) {
    auto layout = chart_view::build_sheet_layout(fonts(), chart(), kKey);
    benchmark::DoNotOptimize(layout.get());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chart().bars.size()));
}

// The yardstick: each chord's label as one run in the chord font.
void BM_PlainRuns(benchmark::State& state) {
  const paint::TextFormat format{paint::FontFamily::Jazz, 43, chart_view::sheet_ink(theme::Theme::Dark)};
  std::vector<std::string> labels;
  for (const model::Bar& bar : chart().bars) {
    for (const model::Chord& c : bar.varovi) labels.push_back(c.label());
  }
  for (auto _ : state) {
    for (const std::string& label : labels) {
      auto run = paint::layout_shared(fonts(), label, format);
      benchmark::DoNotOptimize(run.get());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chart().bars.size()));
}

// What every frame pays: the cache's test against the chart the editor holds
// (a copy that shares the bars).
void BM_Reused(benchmark::State& state) {
  ui::Memory memory;
  const model::Chart held = chart();
  chart_view::sheet_layout(memory, fonts(), held, kKey);
  for (auto _ : state) {
    const model::Chart current = held;
    auto layout = chart_view::sheet_layout(memory, fonts(), current, kKey);
    benchmark::DoNotOptimize(layout.get());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("sheet_layout_512_bars/ours", BM_Cold);
  bench::add("sheet_layout_512_bars/plain_text_runs", BM_PlainRuns);
  bench::add("sheet_layout_reused/ours", BM_Reused);
  bench::add("sheet_layout_reused/cold_build", BM_Cold);
  return bench::run_and_compare(argc, argv);
}
