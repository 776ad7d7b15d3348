// Real views through the writer: a chord chart and a score painted by one
// pass without a window at the layout width, in the Light theme, turned into
// a PDF that qpdf reads without fault and poppler draws with ink on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "chart_view/fonts.h"
#include "chart_view/hit_regions.h"
#include "chart_view/sheet.h"
#include "export/pdf.h"
#include "score_view/notation_sheet.h"
#include "score_view/score_edit.h"
#include "support/chart_generator.h"
#include "support/scratch_dir.h"
#include "theme/theme.h"
#include "ui/headless.h"
#include "ui/panels.h"

namespace {

struct Painted {
  paint::ShapeList shapes;
  std::vector<chart_view::HitRegion> regions;
};

Painted paint_chart(const model::Chart& chart) {
  ui::Headless h({.size = {exporting::pdf::kLayoutWidth, 2000000},
                  .fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); },
                  .off_screen = true});
  theme::Theme(theme::Theme::Light).apply(h.context());
  h.frame([&](ui::Context& ctx) {
    ui::PanelLayout root(ctx, ctx.screen_rect());
    root.central(ui::PanelFrame{}, [&] {
      if (chart.notation.visible) {
        score_view::ScoreEditState edit;
        (void)score_view::notation_sheet(ctx, chart, edit, std::nullopt, std::nullopt, true, 0);
      } else {
        (void)chart_view::chord_sheet(ctx, chart, std::nullopt, std::nullopt, true, std::nullopt, 0);
      }
    });
  });
  return {h.shapes(), chart_view::chart_hit_regions(h.context())};
}

// Writes the PDF, checks it with qpdf and renders its first page with
// pdftoppm in grey; answers the share of dark pixels on that page.
double check_and_render(const std::vector<std::uint8_t>& pdf, const test_support::ScratchDir& dir) {
  const std::filesystem::path file = dir.path() / "chart.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  const std::string report = (dir.path() / "report.txt").string();
  EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' > '" + report + "' 2>&1").c_str()), 0)
      << std::string(std::istreambuf_iterator<char>(std::ifstream(report).rdbuf()), {});
  const std::string page = (dir.path() / "page").string();
  EXPECT_EQ(std::system(("pdftoppm -q -gray -r 36 -f 1 -l 1 -singlefile '" + file.string() + "' '" + page +
                         "' 2> '" + report + "'").c_str()),
            0);
  std::ifstream pgm(page + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  pgm >> magic >> width >> height >> max;
  pgm.get();
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(width, 298);  // A4 at 36 dots an inch
  const std::string pixels{std::istreambuf_iterator<char>(pgm), {}};
  std::size_t dark = 0;
  for (unsigned char p : pixels) dark += p < 128;
  return pixels.empty() ? 0 : static_cast<double>(dark) / pixels.size();
}

std::size_t page_count(const std::vector<std::uint8_t>& pdf) {
  const std::string text(pdf.begin(), pdf.end());
  const std::size_t at = text.find("/Type /Pages /Count ");
  return std::strtoul(text.c_str() + at + 20, nullptr, 10);
}

TEST(PdfChartTest, AChordChartBecomesPagesOfInkOnWhite) {
  model::Chart chart = test_support::plain_chart(96);
  chart.title = "Autumn Leaves";
  const Painted painted = paint_chart(chart);
  ASSERT_FALSE(painted.regions.empty());
  auto pdf = exporting::pdf::write_pdf(painted.shapes, painted.regions, chart);
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_GE(page_count(*pdf), 1u);
  test_support::ScratchDir dir;
  const double ink = check_and_render(*pdf, dir);
  // Black lines and glyphs on a white page: some ink, most of it paper.
  EXPECT_GT(ink, 0.005);
  EXPECT_LT(ink, 0.4);
  if (const char* keep = std::getenv("VARNOK_KEEP_PDF"))
    std::ofstream(std::string(keep) + "/chart.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

TEST(PdfChartTest, AScoreBecomesPagesOfInkOnWhite) {
  model::Chart chart = test_support::random_chart(7, {.max_bars = 40, .source = false});
  chart.notation.visible = true;
  chart.title = "";
  const Painted painted = paint_chart(chart);
  auto pdf = exporting::pdf::write_pdf(painted.shapes, painted.regions, chart);
  ASSERT_TRUE(pdf) << pdf.error();
  test_support::ScratchDir dir;
  const double ink = check_and_render(*pdf, dir);
  EXPECT_GT(ink, 0.005);
  EXPECT_LT(ink, 0.4);
  if (const char* keep = std::getenv("VARNOK_KEEP_PDF"))
    std::ofstream(std::string(keep) + "/score.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

}  // namespace
