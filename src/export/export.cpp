#include "export/export.h"

#include <utility>

#include "app/render_root_pass.h"
#include "chart_view/fonts.h"
#include "export/midi_file.h"
#include "export/musicxml.h"
#include "export/pdf.h"
#include "theme/theme.h"
#include "ui/context.h"

namespace exporting {

namespace {

// The chart as every format sees it: the imported source and the review
// flags are the editor's business, not the file's.
model::Chart export_copy(const model::Chart& chart) {
  model::Chart copy = chart;
  copy.notation.source.reset();
  for (std::size_t i = 0; i < copy.bars.size(); ++i) {
    // Only bars that hold flags are written, so the others stay shared.
    if (!std::as_const(copy.bars)[i].notation.review.empty()) copy.bars[i].notation.review.clear();
  }
  return copy;
}

std::expected<std::vector<std::uint8_t>, std::string> export_pdf(const model::Chart& normalized) {
  model::Chart paint_copy = normalized;
  paint_copy.zoom = 100;  // the user's zoom never reaches the page
  const PaintedPass pass = paint_off_screen(paint_copy);
  return pdf::write_pdf(pass.shapes, pass.regions, paint_copy);
}

}  // namespace

std::uint16_t effective_tempo(std::uint16_t tempo) { return tempo < 5 ? 4 : tempo; }

PaintedPass paint_off_screen(const model::Chart& paint_copy) {
  ui::ContextOptions options;
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  options.record_shapes = true;
  ui::Context ctx(std::move(options));
  theme::Theme(theme::Theme::Light).apply(ctx);
  ui::FrameInput input;
  input.screen_size = {kPassWidth, kPassHeight};
  (void)ctx.run(std::move(input), [&](ui::Context& c) { app::render_root_pass(paint_copy, c); });
  return {ctx.shapes(), chart_view::chart_hit_regions(ctx)};
}

std::expected<std::vector<std::uint8_t>, std::string> export_document(const model::Chart& chart, ExportFormat format,
                                                                      std::uint16_t tempo) {
  auto normalized = model::Chart::normalize(export_copy(chart));
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  tempo = effective_tempo(tempo);
  switch (format) {
    case ExportFormat::MusicXml: return musicxml::write_musicxml(*normalized, tempo);
    case ExportFormat::Midi: return midi::write_midi(*normalized, tempo);
    default: return export_pdf(*normalized);
  }
}

}  // namespace exporting
