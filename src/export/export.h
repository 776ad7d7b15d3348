// The export dispatcher: the bytes of a chart as a PDF, a MusicXML file or a
// Standard MIDI File, or the PDF for printing. It writes nothing itself; the
// editor writes the bytes to the chosen file or hands them to the printer.
//
// Every format works on an export copy of the chart: without the imported
// source document and the review flags, normalised. The caller's chart is
// never touched. The PDF is painted by the same views as the screen, in one
// off-screen pass on a private UI context 1080 points wide in the Light
// theme, and cut into pages by the PDF writer.
//
// The namespace is `exporting`: `export` is a C++ keyword.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "chart_view/hit_regions.h"
#include "model/chart.h"
#include "paint/shape.h"

namespace exporting {

// Any value other than MusicXml and Midi gives the PDF: Pdf and PrintPdf
// give the same bytes.
enum class ExportFormat : std::uint8_t { Pdf = 0, MusicXml = 1, Midi = 2, PrintPdf = 3 };

// The screen of the off-screen pass, in points: the layout width the PDF
// writer scales to the page, and a height no chart reaches.
inline constexpr float kPassWidth = 1080;
inline constexpr float kPassHeight = 2'000'000;

// The transport's tempo in beats per minute; below 5 it counts as 4.
std::uint16_t effective_tempo(std::uint16_t tempo);

// The whole file, or one message to show unchanged.
std::expected<std::vector<std::uint8_t>, std::string> export_document(const model::Chart& chart, ExportFormat format,
                                                                      std::uint16_t tempo);

// What one off-screen pass painted: the clipped shapes in painting order and
// the hit regions the view published.
struct PaintedPass {
  paint::ShapeList shapes;
  std::vector<chart_view::HitRegion> regions;
};

// Runs the pass over `paint_copy` on a context of its own, with the embedded
// fonts and the Light theme; the window's context is left as it was.
PaintedPass paint_off_screen(const model::Chart& paint_copy);

}  // namespace exporting
