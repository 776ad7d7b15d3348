// One frame of the chord sheet showing the largest chart (512 bars of 16
// chords) in a 1024 x 680 window with the embedded fonts, its layout reused,
// beside a bare frame of the same window.
#include <imgui.h>

#include "chart_view/fonts.h"
#include "chart_view/sheet.h"
#include "support/compare.h"
#include "support/largest_chart.h"
#include "ui/host.h"

namespace {

const model::Chart& chart() {
  static const model::Chart c = bench::largest_chart();
  return c;
}

ui::Headless& window() {
  static ui::Headless* h = [] {
    auto* made = new ui::Headless({.size = {1024, 680}, .fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }});
    made->move_to({300, 300});  // the pointer over the sheet: hover tests run
    return made;
  }();
  return *h;
}

void BM_SheetFrame(benchmark::State& state) {
  ui::Headless& h = window();
  const model::Chart held = chart();
  const chart_view::ChordSelection selection{{3, 2}};
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    auto out = chart_view::chord_sheet(ctx, held, selection, chart_view::MeasureRange{1, 2, false}, false, std::nullopt, 0);
    benchmark::DoNotOptimize(out.actions.data());
  });
  h.run_until_settled(view);
  for (auto _ : state) h.frame(view);
  const std::size_t regions = chart_view::chart_hit_regions(h.context()).size();
  if (regions < 100) state.SkipWithError("the sheet drew too little");
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["shapes"] = static_cast<double>(h.shapes().size());
}

void BM_BareFrame(benchmark::State& state) {
  ui::Headless& h = window();
  auto view = ui_test::in_window([](ui::Context&) {});
  h.run_until_settled(view);
  for (auto _ : state) h.frame(view);
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("sheet_frame_512_bars/ours", BM_SheetFrame)->MeasureProcessCPUTime();
  bench::add("sheet_frame_512_bars/bare_frame", BM_BareFrame)->MeasureProcessCPUTime();
  return bench::run_and_compare(argc, argv);
}
