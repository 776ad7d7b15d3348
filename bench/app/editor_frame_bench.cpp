// One frame of the editor showing the largest chart (512 bars of 16 chords)
// in a 1024 x 680 window with the embedded fonts: every step of the frame,
// the sheet column with its grip, the title field and the chord sheet with a
// chord selected, its layout reused. Beside it a bare toolkit frame of the
// same window. The session's files and the explorer are faked: nothing is
// written, no worker runs.
#include <imgui.h>

#include <memory>
#include <optional>

#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "support/compare.h"
#include "support/largest_editor.h"
#include "support/recording_starter.h"
#include "ui/headless.h"
#include "ui/host.h"

namespace {

using bench::Editor;
using bench::window;

void BM_EditorFrame(benchmark::State& state) {
  ui::Headless& h = window();
  static Editor e;
  auto frame = [&](ui::Context& ctx) { e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false}); };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
  const std::size_t regions = chart_view::chart_hit_regions(h.context()).size();
  if (regions < 100) state.SkipWithError("the sheet drew too little");
  if (!e.editor->undo.empty()) state.SkipWithError("an idle frame made an edit");
  state.counters["regions"] = static_cast<double>(regions);
}

void BM_BareFrame(benchmark::State& state) {
  ui::Headless& h = window();
  auto view = ui_test::in_window([](ui::Context&) {});
  h.run_until_settled(view);
  for (auto _ : state) h.frame(view);
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("editor_frame_512_bars/ours", BM_EditorFrame)->MeasureProcessCPUTime();
  bench::add("editor_frame_512_bars/bare_frame", BM_BareFrame)->MeasureProcessCPUTime();
  return bench::run_and_compare(argc, argv);
}
