// An unchanged frame of the chord sheet allocates nothing once its layout is
// built and what it publishes has grown to size. The program counts every
// allocation made through operator new while the sheet draws.
#include <gtest/gtest.h>

#include "chart_view/fonts.h"
#include "chart_view/sheet.h"
#include "ui/host.h"

#include "support/allocation_counter.h"

namespace {

TEST(SheetIdle, AnUnchangedFrameAllocatesNothing) {
  ui::Headless h({.size = {1024, 680}, .fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }});
  model::Chart chart = model::Chart::make_default();
  chart.bars[0].section = "Introduction to the tune";
  chart.bars[5].section = "B";
  bool measure = false;
  auto view = ui_test::in_window([&](ui::Context& ctx) {
    g_counting = measure;
    auto out = chart_view::chord_sheet(ctx, chart, {{1, 0}}, chart_view::MeasureRange{3, 4, false}, false, std::nullopt, 12);
    g_counting = false;
  });
  h.move_to({300, 120});  // resting over the sheet
  for (int i = 0; i < 6; ++i) h.frame(view);
  g_allocations = 0;
  measure = true;
  h.frame(view);
  EXPECT_EQ(g_allocations.load(), 0u);
}

}  // namespace
