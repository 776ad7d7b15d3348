// What the editor's repertoire, share and export steps use from outside: the
// monotonic clock, the catalog sync pass, the share jobs, the clipboard and
// browser of the share dialog, the export dispatcher and the printer. Left empty, the program's own are used; tests
// put fakes in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "book/repertoire.h"
#include "export/export.h"
#include "model/chart.h"
#include "share/share_state.h"

namespace app {

using ExportDocument = std::function<std::expected<std::vector<std::uint8_t>, std::string>(
    const model::Chart&, exporting::ExportFormat, std::uint16_t)>;
// Hands a PDF to the print dialog; false when no print could be prepared.
using PrintPdf = std::function<bool(const std::uint8_t*, std::size_t)>;
// The share dialog's clipboard and browser: an address to copy, a page of the
// site to open (false when no browser could be started).
using CopyUrl = std::function<void(std::string_view)>;
using OpenSitePage = std::function<bool(std::string_view)>;

struct RepertSeams {
  book::Clock clock;
  book::SyncStarter catalog_sync;
  share::ShareJobs share_jobs;
  ExportDocument export_document;
  PrintPdf print_pdf;
  CopyUrl copy_url;
  OpenSitePage open_site_page;
};

// The program's own for every empty slot.
RepertSeams with_program_defaults(RepertSeams seams);

// The stem of an export's suggested file name: the title without control
// characters and / \ : * ? " < > |, at most 60 characters kept, trimmed of
// white space and then of dots at both ends; "Varnok" when nothing is left.
std::string export_stem(std::string_view title);
// "pdf", "musicxml" or "mid" (the PDF for printing has none of its own).
std::string_view export_extension(exporting::ExportFormat format);
// The chosen file with the format's extension appended when its name has
// none (no "." after the first character).
std::filesystem::path complete_export_path(const std::filesystem::path& chosen, exporting::ExportFormat format);

inline constexpr std::string_view kExportAsker = "export_document";
inline constexpr std::string_view kExportExists = "El archivo ya existe. Selecciónalo para confirmar el reemplazo.";
inline constexpr std::string_view kPrintNotPrepared = "No se pudo preparar la impresión.";
inline constexpr std::string_view kShowUnavailable = "El tema no está disponible.";

}  // namespace app
