// The export dispatcher: the bytes of a chart as a PDF, a MusicXML file or a
// Standard MIDI File, or the PDF for printing. It writes nothing itself; the
// editor writes the bytes to the chosen file or hands them to the printer.
//
// The namespace is `exporting`: `export` is a C++ keyword.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.h"

namespace exporting {

enum class ExportFormat : std::uint8_t { Pdf = 0, MusicXml = 1, Midi = 2, PrintPdf = 3 };

inline constexpr std::string_view kNotAvailable = "La exportación aún no está disponible.";

// The whole file, or one message. `tempo` is the transport's, in beats per
// minute. No writer is part of the program yet: every format answers
// `kNotAvailable`.
std::expected<std::vector<std::uint8_t>, std::string> export_document(const model::Chart& chart, ExportFormat format,
                                                                      std::uint16_t tempo);

}  // namespace exporting
