/*
 * Takes one path through extension lookup, a capped read, a single reader and normalisation, and
 * returns at the first step that fails. One table pairs each extension with its reader and its
 * byte cap, so both are settled before the file is read. The readers share one outcome type, so
 * the steps after them treat their charts alike. A cancel is noticed before the lookup and after
 * the reader; in between, only the external reader is given the flag.
 */
#include "import/import_file.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "import/external/pipeline.h"
#include "import/file_name.h"
#include "import/midi/reader.h"
#include "import/musicxml/document.h"
#include "import/musicxml/mxl.h"
#include "import/read_limited.h"
#include "storage/file_io.h"

namespace import {
namespace {

enum class Reader : std::uint8_t { MusicXml, CompressedMusicXml, Midi, ChartFile, External };

struct Format {
  std::string_view extension;
  Reader reader;
  std::uint64_t cap;
};

// Extensions are compared exactly, case included. The 16 must match the rows: a larger size would
// add rows with an empty extension and a cap of 0, and an empty `ext` would then match.
constexpr std::array<Format, 16> kFormats = {{
    {"musicxml", Reader::MusicXml, kImportFileCap},
    {"xml", Reader::MusicXml, kImportFileCap},
    {"mxl", Reader::CompressedMusicXml, kImportFileCap},
    {"mid", Reader::Midi, kImportFileCap},
    {"midi", Reader::Midi, kImportFileCap},
    {"json", Reader::ChartFile, kChartFileCap},
    {"quillet", Reader::ChartFile, kChartFileCap},
    {"mscz", Reader::External, kImportFileCap},
    {"mscx", Reader::External, kImportFileCap},
    {"pdf", Reader::External, kImportFileCap},
    {"png", Reader::External, kImportFileCap},
    {"jpg", Reader::External, kImportFileCap},
    {"jpeg", Reader::External, kImportFileCap},
    {"tif", Reader::External, kImportFileCap},
    {"tiff", Reader::External, kImportFileCap},
    {"bmp", Reader::External, kImportFileCap},
}};

std::optional<Format> format_for(std::string_view ext) {
  for (const Format& f : kFormats) {
    if (f.extension == ext) return f;
  }
  return std::nullopt;
}

ImportOutcome not_built(std::string_view reader) {
  return std::unexpected(std::string(reader) + " is not built yet.");
}

ImportOutcome read_chart_file(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!storage::is_utf8(text)) return std::unexpected(std::string("JSON is not UTF-8."));
  auto chart = model::Chart::from_json(text);
  if (!chart) return std::unexpected(std::move(chart.error()));
  return ImportResult{std::move(*chart), {}};
}

ImportOutcome run_reader(Reader reader, const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const std::string& title, RecognitionEngine engine, const CancelFlag& cancel) {
  switch (reader) {
    case Reader::MusicXml:
      return musicxml::import_musicxml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                       title, false);
    case Reader::CompressedMusicXml:
      return musicxml::import_mxl(bytes, title);
    case Reader::Midi:
      return midi::import_midi(bytes, title);
    case Reader::ChartFile:
      return read_chart_file(bytes);
    case Reader::External:
      return external::recognize(path, bytes, engine, cancel);
  }
  // Reached only if `reader` holds a value without a case above, since each case returns.
  return not_built("This reader");
}

}  // namespace

void detail::remove_repeated(std::vector<std::string>& warnings) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  kept.reserve(warnings.size());
  for (std::string& w : warnings) {
    // The set takes a copy before the move, so `w` is still whole when tested: "a", "b", "a"
    // leaves "a", "b".
    if (seen.insert(w).second) kept.push_back(std::move(w));
  }
  warnings = std::move(kept);
}

ImportOutcome import_file(const std::filesystem::path& path, RecognitionEngine engine, const CancelFlag& cancel) {
  if (auto c = check_canceled(cancel); !c) return std::unexpected(std::move(c.error()));

  const std::string ext = extension(path);
  // Tested ahead of the table, which has no such row and would yield only the general refusal.
  if (ext == "sib") return std::unexpected(std::string(kSibeliusAdvice));
  const auto format = format_for(ext);
  if (!format) return std::unexpected(std::string(kUnsupportedFormat));

  const std::string title = fallback_title(path);
  auto bytes = read_limited(path, format->cap);
  if (!bytes) return std::unexpected(std::move(bytes.error()));

  auto result = run_reader(format->reader, path, *bytes, title, engine, cancel);
  // Frees the buffer, up to 96 MiB, before normalisation runs; clear() would keep the capacity.
  // The reader's result must therefore hold no view into the bytes.
  std::vector<std::uint8_t>().swap(*bytes);
  if (!result) return result;
  // Comes after the reader's own failure, so a reader error wins over a cancel set meanwhile.
  if (auto c = check_canceled(cancel); !c) return std::unexpected(std::move(c.error()));

  auto chart = model::Chart::normalize(std::move(result->chart));
  if (!chart) return std::unexpected(std::move(chart.error()));
  result->chart = std::move(*chart);
  detail::remove_repeated(result->warnings);
  return result;
}

}  // namespace import
