// Reading and writing one chart file.
//
// A chart file is one line of compact chart JSON of a normalised chart. It is
// read under the 96 MiB chart cap and written through `atomic_write` under
// 16 MiB, or 96 MiB when the chart carries an imported source, so a file that
// reads may still be refused on its next save. Callers writing inside the
// library hold the library lock themselves. Both may run on any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "model/chart.h"

namespace storage {

// "Could not open chart: {path}: {why}" when the file does not open or is
// not a regular file (a FIFO is refused, not waited on), the limited reader's
// messages, else the chart reader's result (normalised).
std::expected<model::Chart, std::string> import_chart(const std::filesystem::path& path);

// Writes a normalised copy of `chart`; the normaliser's message, unchanged,
// when it fails, and then nothing is written.
std::expected<void, std::string> export_chart(const std::filesystem::path& path, const model::Chart& chart);

// The write cap of a normalised chart: whether it carries an imported source.
std::uint64_t chart_write_cap(const model::Chart& chart);

}  // namespace storage
