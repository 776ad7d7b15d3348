// The diagnostics report with the largest chart (512 bars of 16 chords,
// 49,152 notes and 16,384 rests): one editor frame with the chord sheet
// shown followed by the report of that frame as the program makes it (built
// on the UI thread and handed to the writer thread, which serialises it and
// writes it through its sibling file), beside
//   frame_alone  the same frame without the report (headless: no drawing on
//                a GPU, no swap, so far cheaper than a frame on screen);
//   write_alone  the same frame and a write of a report of the same size
//                through a new sibling file and a rename on the UI thread,
//                which is what the report's way of replacing itself costs
//                at the least when the frame waits for it.
// "report_sync" is the same report written on the UI thread instead.
// The chart is not edited between frames, so its part of the report is
// kept. "whole_report" builds the report whole every frame, as before.
#include <imgui.h>

#include <memory>
#include <optional>

#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "runtime/diagnostics.h"
#include "support/compare.h"
#include "support/largest_editor.h"
#include "support/recording_starter.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using bench::Editor;
using bench::window;

Editor& editor() {
  static Editor e;
  return e;
}

void BM_WithReport(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  test_support::ScratchDir dir;
  std::uint64_t frames = 0;
  std::uint64_t written = 0;
  {
    runtime::ReportWriter writer;
    auto frame = [&](ui::Context& ctx) {
      e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
      writer.post(dir / "report.json", ctx, *e.editor, ++frames, 150.0);
    };
    h.run_until_settled(frame);
    writer.wait_written();
    for (auto _ : state) h.frame(frame);
    written = writer.wait_written();
  }
  if (written == 0) state.SkipWithError("no report was written");
  state.counters["report_MB"] = static_cast<double>(std::filesystem::file_size(dir / "report.json")) / 1e6;
  state.counters["written_per_frame"] = static_cast<double>(written) / static_cast<double>(frames);
}

// The same report written on the UI thread before the next frame.
void BM_WithReportSync(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  test_support::ScratchDir dir;
  runtime::ReportWriter writer;
  std::uint64_t frames = 0;
  bool written = true;
  auto frame = [&](ui::Context& ctx) {
    e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
    written = writer.write(dir / "report.json", ctx, *e.editor, ++frames, 150.0) && written;
  };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
  if (!written) state.SkipWithError("a report was not written");
}

void BM_FrameAlone(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  auto frame = [&](ui::Context& ctx) { e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false}); };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
}

// The frame and the write of a text as long as the report.
void BM_WriteAlone(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  test_support::ScratchDir dir;
  std::string text;
  runtime::ReportWriter writer;
  h.frame([&](ui::Context& ctx) {
    e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
    if (auto parts = writer.text(ctx, *e.editor, 1, 150.0)) {
      for (std::string_view part : *parts) text += part;
    }
  });
  auto frame = [&](ui::Context& ctx) {
    e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
    runtime::write_report(dir / "report.json", text);
  };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
}

// The report's text alone, without the file.
void BM_TextAlone(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  runtime::ReportWriter writer;
  std::size_t size = 0;
  auto frame = [&](ui::Context& ctx) {
    e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
    if (auto parts = writer.text(ctx, *e.editor, 1, 150.0)) size = (*parts)[0].size() + (*parts)[2].size();
  };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
  state.counters["rest_kB"] = static_cast<double>(size) / 1e3;
}

// The report built whole every frame, as it was before its chart was kept.
void BM_WholeReport(benchmark::State& state) {
  ui::Headless& h = window();
  Editor& e = editor();
  test_support::ScratchDir dir;
  std::uint64_t frames = 0;
  auto frame = [&](ui::Context& ctx) {
    e.editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
    if (auto text = runtime::report_text(runtime::build_report(ctx, *e.editor, ++frames, 150.0))) {
      runtime::write_report(dir / "report.json", *text);
    }
  };
  h.run_until_settled(frame);
  for (auto _ : state) h.frame(frame);
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("report_frame_512_bars/ours", BM_WithReport);
  bench::add("report_frame_512_bars/frame_alone", BM_FrameAlone);
  bench::add("report_frame_512_bars/write_alone", BM_WriteAlone);
  bench::add("report_sync_frame_512_bars/ours", BM_WithReportSync);
  bench::add("report_sync_frame_512_bars/frame_alone", BM_FrameAlone);
  bench::add("report_text_512_bars/ours", BM_TextAlone);
  bench::add("report_text_512_bars/frame_alone", BM_FrameAlone);
  bench::add("whole_report_frame_512_bars/ours", BM_WholeReport);
  bench::add("whole_report_frame_512_bars/frame_alone", BM_FrameAlone);
  return bench::run_and_compare(argc, argv);
}
