/*
 * Exports small charts through export_document and compares the results across formats, tempos and
 * chart settings, then looks at the shapes and hit regions that paint_off_screen gives for the
 * same kind of chart. Most tests start from lead_sheet, a normalised four-bar chart, and change
 * one thing at a time, so a difference in the output can only come from that change. Comparing
 * whole results also requires that two exports of one chart give the same bytes. The last test
 * writes PDF files to a scratch directory and needs the qpdf program on the path.
 */
#include "export/export.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chart_view/fonts.h"
#include "chart_view/sheet_colors.h"
#include "export_fixtures.h"
#include "notation/base64.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

using namespace export_test;
using exporting::ExportFormat;
using exporting::export_document;
using Result = std::expected<std::vector<std::uint8_t>, std::string>;

// The loops over formats run through this list, so a new format is covered by them only once it is
// added here.
constexpr ExportFormat kAll[] = {ExportFormat::Pdf, ExportFormat::MusicXml, ExportFormat::Midi, ExportFormat::PrintPdf};

// Gives failure messages a size or the error text instead of a dump of the bytes.
std::string describe(const Result& r) { return r ? std::to_string(r->size()) + " bytes" : r.error(); }

model::Chart lead_sheet() {
  model::Chart c = chart_of("| C | A-7 | D-7 G7 | C ||");
  c.title = "Lead sheet";
  c.bars[0].section = "A";
  // Two half notes of 960 ticks fill the 1920 ticks of a 4/4 bar, and the whole note below fills
  // the next. Bars three and four hold chords only.
  c.bars[0].notation.notes = {note(64, 0, notation::NoteDuration::Half), note(67, 960, notation::NoteDuration::Half)};
  c.bars[1].notation.notes = {note(69, 0, notation::NoteDuration::Whole)};
  return normalized(c);
}

std::size_t bar_regions(const std::vector<chart_view::HitRegion>& regions) {
  return static_cast<std::size_t>(
      std::ranges::count(regions, chart_view::RegionKind::Bar, &chart_view::HitRegion::kind));
}

bool has_kind(const std::vector<chart_view::HitRegion>& regions, chart_view::RegionKind kind) {
  return std::ranges::find(regions, kind, &chart_view::HitRegion::kind) != regions.end();
}

TEST(ExportDispatcher, PrintGivesThePdfBytes) {
  const model::Chart c = lead_sheet();
  // Equal bytes from two separate runs also mean that nothing in the PDF may depend on the time or
  // on chance.
  EXPECT_EQ(export_document(c, ExportFormat::PrintPdf, 100), export_document(c, ExportFormat::Pdf, 100));
  EXPECT_EQ(export_document(c, static_cast<ExportFormat>(9), 100), export_document(c, ExportFormat::Pdf, 100))
      << "any other value is the PDF too";
}

TEST(ExportDispatcher, SlowTemposCountAsFour) {
  const model::Chart c = lead_sheet();
  const Result xml4 = export_document(c, ExportFormat::MusicXml, 4);
  const Result midi4 = export_document(c, ExportFormat::Midi, 4);
  ASSERT_TRUE(xml4) << describe(xml4);
  ASSERT_TRUE(midi4) << describe(midi4);
  EXPECT_NE(text_of(*xml4).find("<sound tempo=\"4\"/>"), std::string::npos);
  // 15,000,000 microseconds per quarter note: FF 51 03 E4 E1 C0.
  const std::vector<std::uint8_t> tempo = {0xFF, 0x51, 0x03, 0xE4, 0xE1, 0xC0};
  EXPECT_NE(std::ranges::search(*midi4, tempo).begin(), midi4->end());
  // A MIDI tempo has three bytes, at most 16,777,215 microseconds per quarter note. Tempo 3 would
  // need 20,000,000 and tempo 0 has no finite length, so 4 is the lowest whole number that fits.
  for (std::uint16_t slow : {0, 1, 2, 3}) {
    EXPECT_EQ(export_document(c, ExportFormat::MusicXml, slow), xml4) << slow;
    EXPECT_EQ(export_document(c, ExportFormat::Midi, slow), midi4) << slow;
  }
  // One step above the limit the tempo is written as given, so the limit does not reach further
  // than 4.
  const Result xml5 = export_document(c, ExportFormat::MusicXml, 5);
  ASSERT_TRUE(xml5);
  EXPECT_NE(text_of(*xml5).find("<sound tempo=\"5\"/>"), std::string::npos);
}

TEST(ExportDispatcher, SourceReviewAndZoomNeverReachTheFile) {
  const model::Chart plain = lead_sheet();
  model::Chart imported = plain;
  notation::ScoreSource source;
  source.extension = "pdf";
  source.import_state = notation::ImportState::Completed;
  source.data = notation::SharedText(notation::base64::encode(std::string_view("<score-partwise/>")));
  imported.notation.source = source;
  imported.bars[1].notation.review = {"Check the rhythm."};
  imported.zoom = 200;
  imported = normalized(imported);
  // Normalising could have dropped the source. The comparison below means something only if the
  // chart still carries one.
  ASSERT_TRUE(imported.notation.source);
  for (ExportFormat format : kAll) {
    const Result a = export_document(plain, format, 100);
    EXPECT_EQ(export_document(imported, format, 100), a) << static_cast<int>(format) << ": " << describe(a);
  }
  model::Chart small = plain;
  small.zoom = 50;
  // Zoom 50 against zoom 200, with the source and the review on one side only: the pages must not
  // scale with the view.
  EXPECT_EQ(export_document(small, ExportFormat::Pdf, 100), export_document(imported, ExportFormat::Pdf, 100));
}

TEST(ExportDispatcher, CallersChartUntouched) {
  model::Chart c = lead_sheet();
  c.bars[0].notation.review = {"Look here."};
  c.zoom = 150;
  // A full copy, so the comparison at the end covers every field that takes part in chart
  // equality, not just the two set here.
  const model::Chart before = c;
  for (ExportFormat format : kAll) (void)export_document(c, format, 100);
  EXPECT_EQ(c, before);
}

TEST(ExportDispatcher, NormalisationFailureForEveryFormat) {
  model::Chart c = lead_sheet();
  // Seventeen chords of 0.25 come to 4.25 beats in a bar of 4, which normalising refuses.
  c.bars[0].varovi.assign(17, model::Chord::make("C", "major", 0.25));
  // The expected text comes from normalize itself, so the test checks that the error is passed on
  // unchanged and does not repeat its wording.
  const auto expected = model::Chart::normalize(c);
  ASSERT_FALSE(expected);
  for (ExportFormat format : kAll) {
    const Result r = export_document(c, format, 100);
    ASSERT_FALSE(r) << static_cast<int>(format);
    EXPECT_EQ(r.error(), expected.error());
  }
}

// --- The off-screen pass ------------------------------------------------------------------

TEST(ExportPass, ChordChartOrScoreByTheScoreSwitch) {
  model::Chart c = lead_sheet();
  const exporting::PaintedPass chords = exporting::paint_off_screen(c);
  EXPECT_EQ(bar_regions(chords.regions), 4u);
  EXPECT_FALSE(has_kind(chords.regions, chart_view::RegionKind::Staff));
  EXPECT_FALSE(chords.shapes.empty());
  for (const chart_view::HitRegion& r : chords.regions) {
    EXPECT_GE(r.x, 0);
    // The half unit allows for rounding in the layout's floating-point sums.
    EXPECT_LE(r.x + r.width, exporting::kPassWidth + 0.5f);
  }

  // This switch alone turns the same chart from chord chart to score. The bar count is then only a
  // lower bound.
  c.notation.visible = true;
  const exporting::PaintedPass score = exporting::paint_off_screen(c);
  EXPECT_GE(bar_regions(score.regions), 4u);
  EXPECT_TRUE(has_kind(score.regions, chart_view::RegionKind::Staff));
  EXPECT_TRUE(has_kind(score.regions, chart_view::RegionKind::Note));
}

TEST(ExportPass, LightInkAndNothingSelected) {
  const exporting::PaintedPass pass = exporting::paint_off_screen(lead_sheet());
  const chart_view::SheetColors light = chart_view::sheet_colors(theme::Theme::Light);
  const chart_view::SheetColors dark = chart_view::sheet_colors(theme::Theme::Dark);
  bool light_ink = false, dark_ink = false;
  for (const paint::ClippedShape& s : pass.shapes) {
    if (const auto* text = std::get_if<paint::Text>(&s.shape)) {
      light_ink = light_ink || text->color == light.ink;
      // Dark ink counts only where the two themes differ. With equal inks every light text would
      // set both flags.
      dark_ink = dark_ink || (text->color == dark.ink && !(dark.ink == light.ink));
    }
    // A selected bar would show as a rectangle in this fill.
    if (const auto* r = std::get_if<paint::RectShape>(&s.shape)) EXPECT_FALSE(r->fill == light.selected_fill);
  }
  EXPECT_TRUE(light_ink);
  EXPECT_FALSE(dark_ink);
}

TEST(ExportPass, WindowContextLeftAsItWas) {
  ui::Headless window({.fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }});
  window.frame([](ui::Context& ctx) { ctx.memory().put("probe", 7); });
  const model::Chart c = lead_sheet();
  window.frame([&](ui::Context& ctx) {
    // Read inside the frame, while the window's context is current. The export has to put it back,
    // or the rest of the frame would go to the wrong context.
    ImGuiContext* before = ImGui::GetCurrentContext();
    const Result pdf = export_document(c, ExportFormat::Pdf, 100);
    EXPECT_EQ(ImGui::GetCurrentContext(), before);
    EXPECT_TRUE(chart_view::chart_hit_regions(ctx).empty()) << "the pass published nothing here";
    (void)pdf;
  });
}

}  // namespace

namespace {

// The space after Page matters: without it the page tree's own "/Type /Pages" would be counted as
// a page.
std::size_t pages_of(const std::string& pdf) {
  std::size_t n = 0;
  for (std::size_t at = pdf.find("/Type /Page "); at != std::string::npos; at = pdf.find("/Type /Page ", at + 1)) ++n;
  return n;
}

// The whole road: a long chord chart and its score become A4 pages that qpdf
// reads without fault; the score's systems are taller, so it needs more pages.
TEST(ExportPdf, LongChartBecomesCheckedPages) {
  model::Chart c = chart_of("| C | A-7 | D-7 | G7 |");
  for (int i = 0; i < 4; ++i) c.bars.insert(c.bars.end(), c.bars.begin(), c.bars.end());
  c.title = "Sixty-four bars";
  // Every second bar gets one quarter note. The index is even, so the pitches run from 60 to 70 in
  // steps of two.
  for (std::size_t i = 0; i < c.bars.size(); i += 2) c.bars[i].notation.notes = {note(60 + i % 12, 0)};
  c = normalized(c);
  ASSERT_EQ(c.bars.size(), 64u);
  const Result chords = export_document(c, ExportFormat::Pdf, 100);
  ASSERT_TRUE(chords) << chords.error();
  c.notation.visible = true;
  const Result score = export_document(c, ExportFormat::Pdf, 100);
  ASSERT_TRUE(score) << score.error();
  EXPECT_GE(pages_of(text_of(*chords)), 1u);
  EXPECT_GT(pages_of(text_of(*score)), pages_of(text_of(*chords)));

  test_support::ScratchDir dir;
  // Pointers to the two results, so the list does not copy the bytes.
  for (const auto& [name, bytes] : {std::pair{"chords.pdf", &*chords}, {"score.pdf", &*score}}) {
    const std::filesystem::path file = dir.path() / name;
    // The unnamed stream closes at the end of this statement, so the file is complete before qpdf
    // opens it.
    std::ofstream(file, std::ios::binary) << text_of(*bytes);
    const std::string report = (dir.path() / "check.txt").string();
    // The command goes through the shell, hence the quotes around both paths. Both output streams
    // land in the report, which the checks below print on failure.
    const int status = std::system(("qpdf --check '" + file.string() + "' > '" + report + "' 2>&1").c_str());
    const std::string text = read_file(report);
    EXPECT_EQ(status, 0) << name << ": " << text;
    EXPECT_NE(text.find("No syntax or stream encoding errors found"), std::string::npos) << name << ": " << text;
  }
}

}  // namespace
