// One frame of the score view showing the largest chart (512 bars, 65,536
// notes and rests on eight staves) in a 1024 x 680 window with the embedded
// fonts, scrolled to the middle of the chart: the systems, every visible
// measure of every staff with its notes, rests, stems, beams and widgets, the
// layout reused. Beside it a bare toolkit frame of the same window.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "score_view/notation_sheet.h"
#include "support/compare.h"
#include "support/largest_chart.h"
#include "ui/headless.h"
#include "ui/host.h"

namespace {

ui::Headless& window() {
  static ui::Headless* h = [] {
    auto* made = new ui::Headless({.size = {1024, 680}, .fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }});
    made->move_to({500, 400});  // the pointer over the score: hover and the draw preview run
    return made;
  }();
  return *h;
}

struct Score {
  model::Chart chart = bench::largest_chart();
  score_view::ScoreEditState edit;
  std::optional<std::pair<std::size_t, std::size_t>> selection{{chart.bars.size() / 2, 0}};

  auto view() {
    return ui_test::in_window([this](ui::Context& ctx) {
      auto out = score_view::notation_sheet(ctx, chart, edit, selection, std::nullopt, false, 0);
      benchmark::DoNotOptimize(out.actions.data());
    });
  }
  // Reveals the middle measure, then lets the scroll animation end.
  Score() {
    for (int i = 0; i < 3; ++i) {
      window().run_until_settled(view(), 64);
      window().advance(1);
    }
    // The frame must show notes of the middle of the chart, or there is nothing to measure.
    std::size_t notes = 0, first = chart.bars.size();
    for (const auto& r : chart_view::chart_hit_regions(window().context())) {
      if (r.kind != chart_view::RegionKind::Note) continue;
      ++notes;
      first = std::min(first, r.bar);
    }
    std::printf("score frame: %zu notes from measure %zu on\n", notes, first + 1);
    if (notes == 0 || (!bench::smoke() && first < chart.bars.size() / 4)) std::abort();
  }
};

void BM_ScoreFrame(benchmark::State& state) {
  static Score score;
  auto body = score.view();
  for (auto _ : state) window().frame(body);
}

void BM_EmptyFrame(benchmark::State& state) {
  auto body = ui_test::in_window([](ui::Context&) {});
  for (auto _ : state) window().frame(body);
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("score_frame_512_bars/ours", BM_ScoreFrame);
  bench::add("score_frame_512_bars/empty_frame", BM_EmptyFrame);
  return bench::run_and_compare(argc, argv);
}
