// The export and print commands: the chart's bytes from the export
// dispatcher, written to the file the save panel answers with or handed to
// the print dialog. Failures end in the status message; success is silent.
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "app/varovi_app.h"
#include "dialog/file_panel.h"
#include "storage/file_io.h"

namespace app {

namespace {

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

bool is_forbidden(std::uint32_t cp) {
  switch (cp) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
  }
}

// The code point of the UTF-8 sequence at `at` and its length; a byte that
// starts no sequence counts as itself.
std::pair<std::uint32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const std::size_t avail = text.size() - at;
  std::size_t length = 1;
  if (p[0] >= 0x80) {
    if (p[0] >= 0xF0 && avail >= 4) length = 4;
    else if (p[0] >= 0xE0 && avail >= 3) length = 3;
    else if (p[0] >= 0xC0 && avail >= 2) length = 2;
  }
  if (length == 1) return {p[0], 1};
  std::uint32_t cp = p[0] & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return {cp, length};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The panel is not pointed at any folder of the program's: it starts in the
// user's home folder.
std::filesystem::path start_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : here;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

}  // namespace

std::string export_stem(std::string_view title) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t at = 0; at < title.size() && count < 60;) {
    const auto [cp, length] = next_code_point(title, at);
    if (!is_control(cp) && !is_forbidden(cp)) {
      kept.append(title.substr(at, length));
      ++count;
    }
    at += length;
  }
  std::string_view stem = kept;
  while (!stem.empty() && is_space(stem.front())) stem.remove_prefix(1);
  while (!stem.empty() && is_space(stem.back())) stem.remove_suffix(1);
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);
  while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
  // A title of dots and spaces (". .") leaves only spaces: no name either.
  if (std::ranges::all_of(stem, is_space)) return std::string("Varnok");
  return std::string(stem);
}

std::string_view export_extension(exporting::ExportFormat format) {
  switch (format) {
    case exporting::ExportFormat::MusicXml: return "musicxml";
    case exporting::ExportFormat::Midi: return "mid";
    case exporting::ExportFormat::Pdf:
    case exporting::ExportFormat::PrintPdf: break;
  }
  return "pdf";
}

std::filesystem::path complete_export_path(const std::filesystem::path& chosen, exporting::ExportFormat format) {
  const std::string name = chosen.filename().string();
  if (name.size() > 1 && name.find('.', 1) != std::string::npos) return chosen;
  std::filesystem::path completed = chosen;
  completed += ".";
  completed += std::string(export_extension(format));
  return completed;
}

void VaroviApp::export_or_print(ui::Context& ctx, exporting::ExportFormat format) {
  const std::uint16_t tempo = player.options->tempo.load(std::memory_order_relaxed);
  if (format == exporting::ExportFormat::PrintPdf) {
    auto bytes = repert_seams.export_document(session.chart, format, tempo);
    if (!bytes) {
      status_message = std::move(bytes.error());
    } else if (!repert_seams.print_pdf(bytes->data(), bytes->size())) {
      status_message = std::string(kPrintNotPrepared);
    }
    return;
  }
  const std::string extension(export_extension(format));
  export_waiting = format;
  dialog::ask(ctx, kExportAsker,
              {.kind = dialog::FilePanelRequest::Kind::Save,
               .title = "Export " + upper(extension),
               .folder = start_folder(),
               .filter = dialog::FileFilter{upper(extension), {extension}},
               .suggested_name = export_stem(session.chart.title) + "." + extension});
}

void VaroviApp::take_export_answer(ui::Context& ctx) {
  if (!export_waiting) return;
  std::optional<dialog::FilePanelAnswer> answer = dialog::take_answer(ctx, kExportAsker);
  if (!answer) return;
  const exporting::ExportFormat format = *export_waiting;
  export_waiting.reset();
  if (!answer->cancelled()) finish_export(format, answer->paths.front());
}

void VaroviApp::finish_export(exporting::ExportFormat format, const std::filesystem::path& chosen) {
  const std::filesystem::path path = complete_export_path(chosen, format);
  // The panel asked about replacing only the name as typed, not the one
  // completed here.
  std::error_code ec;
  if (path != chosen && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    status_message = std::string(kExportExists);
    return;
  }
  const std::uint16_t tempo = player.options->tempo.load(std::memory_order_relaxed);
  auto bytes = repert_seams.export_document(session.chart, format, tempo);
  if (!bytes) {
    status_message = std::move(bytes.error());
    return;
  }
  if (auto written = storage::atomic_write(path, std::span<const std::uint8_t>(*bytes), storage::EXPORT_FILE_CAP);
      !written) {
    status_message = std::move(written.error());
  }
}

}  // namespace app
