// The score layout of the largest chart (512 bars, 65,536 events on eight
// staves: 49,152 notes and 16,384 rests) beside one stable sort of the same
// events by (staff, voice, start), the least any event-spaced layout must do:
//   score_layout_512_bars        a fresh layout, as after every edit
//   score_frame_layout_512_bars  the layout of a frame whose chart, width and
//                                Zen Mode did not change (the one kept is used)
#include <algorithm>
#include <tuple>
#include <vector>

#include "score_view/layout.h"
#include "support/compare.h"
#include "support/largest_chart.h"

namespace {

const model::Chart& chart() {
  static const model::Chart c = bench::largest_chart();
  return c;
}

std::size_t event_count() {
  std::size_t n = 0;
  for (const model::Bar& bar : chart().bars) n += bar.notation.event_count();
  return n;
}

void BM_Layout(benchmark::State& state) {
  for (auto _ : state) {
    auto layout = score_view::score_layout(chart(), 1200, false);
    benchmark::DoNotOptimize(layout.systems.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * event_count()));
}

void BM_FrameLayout(benchmark::State& state) {
  ui::Memory memory;
  (void)score_view::frame_layout(memory, chart(), 1200, false);
  for (auto _ : state) {
    auto layout = score_view::frame_layout(memory, chart(), 1200, false);
    benchmark::DoNotOptimize(layout.get());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * event_count()));
}

struct Event {
  std::uint64_t staff;
  std::uint8_t voice;
  std::uint32_t start;
};

void BM_StableSort(benchmark::State& state) {
  std::vector<Event> events;
  for (const model::Bar& bar : chart().bars) {
    for (const auto& n : bar.notation.notes) events.push_back({n.staff, n.voice, n.start});
    for (const auto& r : bar.notation.rests) events.push_back({r.staff, r.voice, r.start});
  }
  for (auto _ : state) {
    std::vector<Event> copy = events;
    std::stable_sort(copy.begin(), copy.end(), [](const Event& a, const Event& b) {
      return std::tie(a.staff, a.voice, a.start) < std::tie(b.staff, b.voice, b.start);
    });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("score_layout_512_bars/ours", BM_Layout);
  bench::add("score_layout_512_bars/stable_sort", BM_StableSort);
  bench::add("score_frame_layout_512_bars/ours", BM_FrameLayout);
  bench::add("score_frame_layout_512_bars/stable_sort", BM_StableSort);
  return bench::run_and_compare(argc, argv);
}
